/*
 * Table-driven checks of redirect_target and form_encode. Each case names an address and the
 * expected target, which is either the address itself or the public origin's "/". Origins are
 * compared exactly on scheme, host and port, with case ignored.
 */
#include "auth/redirects.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::server::auth {
namespace {

TEST(RedirectTarget, OnlyThePublicAndAllowedOriginsAreFollowed) {
  config::Settings s;
  s.public_url = "https://app.exemple.fr/";
  s.allowed_origins = {"tolvane://app", "https://bureau.exemple.fr"};
  const std::string home = "https://app.exemple.fr/";
  struct Case {
    const char* redirect_to;
    std::string expected;
  };
  // Lookalike hosts, user info, another scheme or port, backslashes, CR/LF and a "javascript:"
  // address all fall back to home.
  const std::vector<Case> cases = {
      {"https://app.exemple.fr/devis?id=3", "https://app.exemple.fr/devis?id=3"},
      {"https://APP.exemple.fr", "https://APP.exemple.fr"},
      {"https://app.exemple.fr/#old=fragment", "https://app.exemple.fr/"},
      {"tolvane://app/bienvenue", "tolvane://app/bienvenue"},
      {"https://bureau.exemple.fr/", "https://bureau.exemple.fr/"},
      {"", home},
      {"/relative", home},
      {"https://evil.example/", home},
      {"https://app.exemple.fr.evil.example/", home},
      {"https://app.exemple.fr@evil.example/", home},
      {"https://evil.example/https://app.exemple.fr/", home},
      {"http://app.exemple.fr/", home},
      {"https://app.exemple.fr:8443/", home},
      {"https://app.exemple.fr\\@evil.example/", home},
      {"https://app.exemple.fr/\r\nSet-Cookie: x=1", home},
      {"javascript:alert(1)//https://app.exemple.fr", home},
  };
  for (const auto& c : cases) EXPECT_EQ(redirect_target(c.redirect_to, s), c.expected) << c.redirect_to;

  config::Settings local;  // no public URL: the listen address
  EXPECT_EQ(redirect_target("http://127.0.0.1:8080/app", local), "http://127.0.0.1:8080/app");
  EXPECT_EQ(redirect_target("http://localhost:8080/app", local), "http://127.0.0.1:8080/");
}

TEST(FormEncode, KeepsOnlyUnreservedCharacters) {
  // A space becomes "%20", not '+'.
  EXPECT_EQ(form_encode("a b&c=d/é~_.-"), "a%20b%26c%3Dd%2F%C3%A9~_.-");
}

}  // namespace
}  // namespace tolvane::server::auth
