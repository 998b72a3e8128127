/*
 * Tests the policy builder, the nonce, the origin filter and the page serving that uses them. A
 * brotli helper compresses bytes so a small pack can be built in memory. A directive helper cuts
 * one directive's value out of a policy string, so tests can compare it exactly.
 */
#include "serving/policy.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <regex>
#include <string>
#include <vector>

#include "serving/page.h"

namespace tolvane::shell::serving {
namespace {

// Returns the text after "name " up to the next ';' or the end. For "default-src 'self';
// script-src 'self' X; ..." and "script-src" it gives "'self' X", and it is empty when the
// directive is missing.
std::string directive(const std::string& policy, const std::string& name) {
  auto at = policy.find(name + " ");
  if (at == std::string::npos) return {};
  auto end = policy.find(';', at);
  return policy.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
}

TEST(PolicyTest, HoldsTheDirectivesInOrderWithTheScriptsAllowed) {
  std::vector<std::string_view> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
  std::string policy = content_security_policy({hashes, "NONCE1", {"https://api.example.fr"}});
  const char* order[] = {"default-src", "script-src", "style-src", "img-src", "font-src", "connect-src",
                         "frame-src",   "object-src", "base-uri",  "form-action"};
  // Each directive must be found at or after the previous one, which checks the order the builder
  // writes them in.
  std::size_t last = 0;
  for (const char* name : order) {
    auto at = policy.find(std::string(name) + " ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GE(at, last) << name;
    last = at;
  }
  // Hashes follow the fixed sources in the order given, and the nonce comes last, quoted as
  // 'nonce-...'.
  EXPECT_EQ(directive(policy, "script-src"), "'self' 'wasm-unsafe-eval' 'sha256-AAAA' 'sha256-BBBB' 'nonce-NONCE1'");
  EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(directive(policy, "img-src"), "'self' data: blob: https:");
  EXPECT_EQ(directive(policy, "object-src"), "'none'");
  std::string connect = directive(policy, "connect-src");
  // Every fixed origin checked here and the one passed in must appear in connect-src.
  for (const char* source : {"'self'", "https://*.supabase.co", "wss://*.supabase.co", "https://api.piste.gouv.fr",
                             "https://sandbox-api.piste.gouv.fr", "http://127.0.0.1:*", "ws://localhost:*",
                             "https://api.example.fr"})
    EXPECT_NE(connect.find(source), std::string::npos) << source;
  // The first match of "unsafe-eval'" must sit 5 characters (the length of "wasm-") into
  // "wasm-unsafe-eval'", so no plain 'unsafe-eval' comes before it.
  EXPECT_EQ(policy.find("unsafe-eval'"), policy.find("wasm-unsafe-eval'") + 5);
}

TEST(PolicyTest, DrawsAFreshNonceEachTime) {
  std::string a = new_nonce(), b = new_nonce();
  // 16 bytes encode to 24 Base64 characters: 15 bytes give 20, and the last byte gives 2
  // characters plus "==" padding, hence the 22-character pattern.
  EXPECT_EQ(a.size(), 24u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(a, std::regex("[A-Za-z0-9+/]{22}==")));
}

TEST(PolicyTest, KeepsOnlyTheOriginOfAnAddress) {
  struct Case {
    const char* url;
    bool websocket;
    const char* origin;
  } cases[] = {
      {"https://api.example.fr/rest/v1", false, "https://api.example.fr"},
      {"https://api.example.fr", true, "wss://api.example.fr"},
      {"http://192.168.1.5:8080/", false, "http://192.168.1.5:8080"},
      {"http://192.168.1.5:8080", true, "ws://192.168.1.5:8080"},
      {"ftp://example.fr", false, ""},
      {"https://", false, ""},
      {"https://evil.fr; script-src *", false, ""},
      {"https://a.fr'unsafe-inline'", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.url, c.websocket), c.origin) << c.url;
}

TEST(PageTest, PutsTheShellHeadFirstInTheHead) {
  struct Case {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<html><head><script src=a.js></script></head></html>", "<html><head>X<script src=a.js></script></head></html>"},
      {"<HTML><HEAD lang=\"fr\"><title>t</title></HEAD>", "<HTML><HEAD lang=\"fr\">X<title>t</title></HEAD>"},
      {"<header>no head</header>", "X<header>no head</header>"},
      {"", "X"},
  };
  // The match ignores case and keeps the attributes before the insertion point; "<header>" is not
  // a head tag, and with no head at all the fragment goes first.
  for (const auto& c : cases) EXPECT_EQ(insert_into_head(c.html, "X"), c.expected) << c.html;
}

// Quality-5 brotli into a buffer sized by the encoder's worst case plus slack; size comes back as
// the number of bytes actually written.
std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(PageTest, ServesPagesWithTheBridgeUnderThePolicyAndOtherFilesAsTheyAre) {
  std::string index = "<!doctype html><html><head><script type=\"module\" src=\"/assets/app.js\"></script></head></html>";
  std::string script = "console.log('é')";
  std::string packed_index = brotli(index), packed_script = brotli(script);
  std::vector<pack::PackedFile> files = {{"/assets/app.js", packed_script, script.size()},
                                         {"/index.html", packed_index, index.size()}};
  std::vector<std::string_view> hashes = {"'sha256-APP'"};
  pack::Pack pack(files, hashes);
  PageSettings settings{"http://127.0.0.1:4321", "anon\"key", "k<y0123456789abcdefg", {}};

  // A path with no file of its own, such as "/factures", is answered with the index page, as its
  // HTML content type and nonce show.
  Served page = serve_path(pack, "/factures", settings);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  std::smatch nonce;
  ASSERT_TRUE(std::regex_search(page.body, nonce, std::regex("<script nonce=\"([^\"]+)\">")));
  // The nonce found in the body must be the one the policy grants, right after the pack's script
  // hash.
  EXPECT_NE(page.policy.find("'sha256-APP' 'nonce-" + nonce[1].str() + "'"), std::string::npos);
  // The shell's head comes before the interface's own script.
  EXPECT_LT(page.body.find("nonce="), page.body.find("/assets/app.js"));
  EXPECT_NE(page.body.find("<meta name=\"tolvane-backend-url\" content=\"http://127.0.0.1:4321\">"), std::string::npos);
  EXPECT_NE(page.body.find("content=\"anon&quot;key\""), std::string::npos);
  // The bridge key reaches the page with '<' written as \x3c, and the raw "k<y" must not appear
  // anywhere in the body.
  EXPECT_NE(page.body.find("'k\\x3cy0123456789abcdefg'"), std::string::npos);
  EXPECT_EQ(page.body.find("k<y"), std::string::npos);

  Served again = serve_path(pack, "/", settings);
  std::smatch second;
  ASSERT_TRUE(std::regex_search(again.body, second, std::regex("<script nonce=\"([^\"]+)\">")));
  // A second load of a page draws a different nonce.
  EXPECT_NE(nonce[1].str(), second[1].str());

  Served js = serve_path(pack, "/assets/app.js", settings);
  EXPECT_EQ(js.body, script);
  EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
  // Non-HTML files come back byte for byte after decompression, with no policy.
  EXPECT_TRUE(js.policy.empty());
}

}  // namespace
}  // namespace tolvane::shell::serving
