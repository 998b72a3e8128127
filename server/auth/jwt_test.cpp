/*
 * Round-trips sign_jwt through verify_jwt and feeds verify_jwt hand-built tokens that each break
 * one rule. forge signs any header and payload with the real secret, so the header, format and
 * expiry cases are refused for that reason rather than for a bad MAC. The first test shows that
 * forge's output verifies when nothing is wrong.
 */
#include "auth/jwt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace tolvane::server::auth {
namespace {

const std::string kSecret = "a-test-secret-of-reasonable-length-0123456789";
constexpr std::int64_t kNow = 1'800'000'000;

// The same HMAC-SHA256 as the code under test, written separately so the forged tokens do not
// depend on it.
std::string hmac(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// A token assembled by hand, signed with HMAC-SHA256 whatever its header says.
std::string forge(const std::string& header, const std::string& payload, const std::string& key = kSecret) {
  std::string input = base64url_encode(header) + "." + base64url_encode(payload);
  return input + "." + base64url_encode(hmac(key, input));
}

// Expires at kNow + 3600; the expiry cases below are measured against that.
const std::string kPayload =
    R"({"sub":"7d0c3b8e-5f4a-4e1b-9c7d-2a6b8e9f0a1b","email":"a@b.fr","role":"authenticated",)"
    R"("session_id":"1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b","iat":1800000000,"exp":1800003600})";

TEST(JwtTest, SignedTokenVerifiesWithItsClaims) {
  Claims c{"7d0c3b8e-5f4a-4e1b-9c7d-2a6b8e9f0a1b", "a@b.fr", "authenticated", "1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b",
           kNow, kNow + 3600};
  auto back = verify_jwt(sign_jwt(c, kSecret), kSecret, kNow + 10);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->sub, c.sub);
  EXPECT_EQ(back->email, c.email);
  EXPECT_EQ(back->role, c.role);
  EXPECT_EQ(back->session_id, c.session_id);
  EXPECT_EQ(back->exp, c.exp);
  // The same token handcrafted verifies too: the test's forging is faithful.
  EXPECT_TRUE(verify_jwt(forge(R"({"alg":"HS256","typ":"JWT"})", kPayload), kSecret, kNow).has_value());
}

TEST(JwtTest, ForgedExpiredAndUnsignedTokensAreRefused) {
  const std::string good = forge(R"({"alg":"HS256","typ":"JWT"})", kPayload);
  std::string tampered = good;
  {
    // Same signature, payload naming someone else.
    std::string other = kPayload;
    // Changes the first eight characters of sub to zeros while keeping the signature of the
    // original payload.
    other.replace(other.find("7d0c3b8e"), 8, "00000000");
    tampered = base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(other) +
               good.substr(good.rfind('.'));
  }
  const std::string unsigned_none =
      base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + base64url_encode(kPayload) + ".";
  struct Case {
    const char* name;
    std::string token;
    std::int64_t now;
  };
  // "expired" uses a now equal to exp, refused because verify_jwt requires exp > now. "alg none,
  // valid MAC" and "alg HS512 announced" carry correct MACs, so only the header check refuses
  // them. "bad base64" uses '!', which is outside the alphabet, and "empty" has no dot at all.
  std::vector<Case> cases = {
      {"payload changed", tampered, kNow},
      {"other secret", forge(R"({"alg":"HS256"})", kPayload, "another-secret"), kNow},
      {"expired", good, kNow + 3600},
      {"expired long ago", good, kNow + 86400},
      {"alg none, no signature", unsigned_none, kNow},
      {"alg none, valid MAC", forge(R"({"alg":"none"})", kPayload), kNow},
      {"alg HS512 announced", forge(R"({"alg":"HS512"})", kPayload), kNow},
      {"no alg", forge(R"({"typ":"JWT"})", kPayload), kNow},
      {"no sub", forge(R"({"alg":"HS256"})", R"({"role":"authenticated","exp":1800003600})"), kNow},
      {"payload not JSON", forge(R"({"alg":"HS256"})", "not json"), kNow},
      {"two segments", good.substr(0, good.rfind('.')), kNow},
      {"four segments", good + ".x", kNow},
      {"bad base64", good.substr(0, good.rfind('.') + 1) + "!!!", kNow},
      {"empty", "", kNow},
  };
  for (const auto& c : cases) EXPECT_FALSE(verify_jwt(c.token, kSecret, c.now).has_value()) << c.name;
}

}  // namespace
}  // namespace tolvane::server::auth
