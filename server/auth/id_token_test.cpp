/*
 * Exercises verify_id_token and check_email against tokens minted here. TestKey generates an RSA
 * key with OpenSSL, publishes it as a JWK and signs compact RS256 tokens. The IdTokenTest fixture
 * combines such a key with a header, claims and expectations that pass together. Each failing case
 * changes one thing from that good baseline, so the expected IdTokenError pins down which rule
 * refused it. The two suite keys are created once in SetUpTestSuite and shared by every test of
 * the fixture, while the email checks need no key and run as a plain table test.
 */
#include "auth/id_token.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <boost/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "auth/jwt.h"

namespace tolvane::server::auth {
namespace {

namespace json = boost::json;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A provider's signing key, made here with OpenSSL.
struct TestKey {
  // Owns the OpenSSL key; the EVP_PKEY_free deleter releases it when the TestKey goes away.
  PkeyPtr key{nullptr, EVP_PKEY_free};
  std::string kid;

  // EVP_RSA_gen returns null on failure, which becomes an exception so that no test runs with a
  // missing key. bits defaults to 2048; a 1024-bit key is made below for the too-small case.
  TestKey(std::string id, unsigned bits = 2048) : key(EVP_RSA_gen(bits), EVP_PKEY_free), kid(std::move(id)) {
    if (!key) throw std::runtime_error("RSA key generation failed");
  }

  // Reads one RSA component (modulus or public exponent) as an OpenSSL big number, writes its
  // unsigned big-endian bytes at minimal length, then base64url-encodes them, which is the form
  // JWK n and e take.
  std::string component(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key.get(), name, &bn);
    std::string bytes(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return base64url_encode(bytes);
  }

  // Public half only, marked for signing with RS256 under this key's kid; one test flips use to
  // enc to see the key passed over.
  json::object jwk() const {
    return {{"kty", "RSA"}, {"use", "sig"}, {"alg", "RS256"}, {"kid", kid},
            {"n", component(OSSL_PKEY_PARAM_RSA_N)}, {"e", component(OSSL_PKEY_PARAM_RSA_E)}};
  }

  // Builds the signing input header.payload from the serialized JSON, signs it with SHA-256 under
  // the RSA key (EVP_DigestSign's default RSA padding, PKCS#1 v1.5, which is what RS256 means),
  // and appends the base64url signature as the third segment.
  std::string sign(const json::object& header, const json::object& claims) const {
    std::string input = base64url_encode(json::serialize(header)) + "." + base64url_encode(json::serialize(claims));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t len = 0;
    EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get());
    // The first call, with a null buffer, only reports the largest signature size; the second
    // writes the signature, and resize trims to the length actually written.
    EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string sig(len, '\0');
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    sig.resize(len);
    return input + "." + base64url_encode(sig);
  }
};

// Fixed clock in seconds, so the expiry and issue-time cases do not depend on when the test runs;
// expect() passes it to the verifier as now.
constexpr std::int64_t kNow = 1'800'000'000;
const char* const kIssuer = "https://idp.exemple.fr";
const char* const kClient = "brelane-client";
const char* const kNonce = "nonce-de-cette-demande";

class IdTokenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = std::make_unique<TestKey>("k1");
    // Same kid "k1" as key_, so the kid alone cannot tell them apart: a token it signs must fail
    // on the signature itself, not on key lookup.
    other_ = std::make_unique<TestKey>("k1");  // same id, another key: a forger
  }
  static void TearDownTestSuite() {
    key_.reset();
    other_.reset();
  }

  // Baseline claims that verify with expect(): issued 10 s before kNow, expiring an hour after,
  // with the matching issuer, audience and nonce. The mixed-case email checks that the address
  // comes back unchanged.
  static json::object claims() {
    return {{"iss", kIssuer},     {"aud", kClient},        {"sub", "1098765"},        {"email", "Ana@Exemple.fr"},
            {"email_verified", true}, {"nonce", kNonce},   {"iat", kNow - 10},        {"exp", kNow + 3600},
            {"name", "Ana Lopez"}, {"picture", "https://idp.exemple.fr/ana.png"}};
  }
  // An empty kid leaves the field out entirely, for the case where the verifier must pick a key
  // without one.
  static json::object header(const std::string& kid = "k1") {
    json::object h{{"alg", "RS256"}, {"typ", "JWT"}};
    if (!kid.empty()) h["kid"] = kid;
    return h;
  }
  static json::value jwks() { return json::object{{"keys", json::array{key_->jwk()}}}; }
  // Aggregate order is issuer, issuer_alias (empty here), client_id, nonce, now; leeway keeps its
  // default of 60 s.
  static IdTokenExpectations expect() { return {kIssuer, "", kClient, kNonce, kNow}; }

  static std::unique_ptr<TestKey> key_, other_;
};

std::unique_ptr<TestKey> IdTokenTest::key_;
std::unique_ptr<TestKey> IdTokenTest::other_;

TEST_F(IdTokenTest, AGoodTokenGivesItsClaims) {
  IdTokenResult r = verify_id_token(key_->sign(header(), claims()), jwks(), expect());
  ASSERT_EQ(r.error, IdTokenError::none);
  EXPECT_EQ(r.claims.subject, "1098765");
  EXPECT_EQ(r.claims.issuer, kIssuer);
  EXPECT_EQ(r.claims.email, "Ana@Exemple.fr");
  EXPECT_EQ(r.claims.email_verified, std::optional<bool>(true));
  EXPECT_EQ(r.claims.name, "Ana Lopez");

  // Without a kid, the only key of the set is the one.
  EXPECT_EQ(verify_id_token(key_->sign(header(""), claims()), jwks(), expect()).error, IdTokenError::none);
  // Within the allowed clock skew.
  IdTokenExpectations late = expect();
  // Expiry is kNow + 3600, so this now is 30 s past it; with 60 s of leeway the token must still
  // pass.
  late.now = kNow + 3600 + 30;
  EXPECT_EQ(verify_id_token(key_->sign(header(), claims()), jwks(), late).error, IdTokenError::none);
}

TEST_F(IdTokenTest, EachBrokenRuleIsRefused) {
  struct Case {
    const char* what;
    std::string token;
    IdTokenError expected;
  };
  auto with = [](const char* key, json::value v) {
    json::object c = claims();
    c[key] = std::move(v);
    return c;
  };
  auto without = [](const char* key) {
    json::object c = claims();
    c.erase(key);
    return c;
  };
  const std::string good = key_->sign(header(), claims());
  std::string tampered = good;
  {
    // Same signature over another payload.
    auto dot1 = good.find('.'), dot2 = good.rfind('.');
    // Keeps the original header segment with its dot (up to dot1 + 1) and the original dot and
    // signature (from dot2), swapping only the payload, so only the signature check can catch it.
    tampered = good.substr(0, dot1 + 1) + base64url_encode(json::serialize(with("sub", "someone-else"))) +
               good.substr(dot2);
  }
  json::object none_header{{"alg", "none"}, {"kid", "k1"}};
  json::object hs_header{{"alg", "HS256"}, {"kid", "k1"}};
  // Timing cases sit just past the 60 s leeway: exp at kNow - 61 is one second too old. The alg
  // none token has an empty signature segment yet is expected to fail as unsupported_algorithm,
  // not bad_signature, while a cut-off signature under an RS256 header is bad_signature, not
  // malformed. "not base64" prepends a segment of '@', outside the base64url alphabet.
  const std::vector<Case> cases = {
      {"signed by another key", other_->sign(header(), claims()), IdTokenError::bad_signature},
      {"payload changed after signing", tampered, IdTokenError::bad_signature},
      {"signature cut off", good.substr(0, good.rfind('.') + 1), IdTokenError::bad_signature},
      {"alg none", base64url_encode(json::serialize(none_header)) + "." +
                       base64url_encode(json::serialize(claims())) + ".",
       IdTokenError::unsupported_algorithm},
      {"alg HS256", key_->sign(hs_header, claims()), IdTokenError::unsupported_algorithm},
      {"unknown kid", key_->sign(header("k2"), claims()), IdTokenError::unknown_key},
      {"wrong issuer", key_->sign(header(), with("iss", "https://idp.ailleurs.fr")), IdTokenError::wrong_issuer},
      {"wrong audience", key_->sign(header(), with("aud", "another-client")), IdTokenError::wrong_audience},
      {"audience list without azp", key_->sign(header(), with("aud", json::array{kClient, "another-client"})),
       IdTokenError::wrong_audience},
      {"azp of another client", key_->sign(header(), with("azp", "another-client")), IdTokenError::wrong_audience},
      {"expired", key_->sign(header(), with("exp", kNow - 61)), IdTokenError::expired},
      {"no expiry", key_->sign(header(), without("exp")), IdTokenError::expired},
      {"issued in the future", key_->sign(header(), with("iat", kNow + 600)), IdTokenError::not_yet_valid},
      {"wrong nonce", key_->sign(header(), with("nonce", "nonce-d-une-autre-demande")), IdTokenError::wrong_nonce},
      {"no nonce", key_->sign(header(), without("nonce")), IdTokenError::wrong_nonce},
      {"no subject", key_->sign(header(), without("sub")), IdTokenError::no_subject},
      {"two parts", good.substr(0, good.rfind('.')), IdTokenError::malformed},
      {"not base64", "@@@." + good, IdTokenError::malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(verify_id_token(c.token, jwks(), expect()).error, c.expected) << c.what;

  // A documented second spelling of the issuer, and only that one.
  IdTokenExpectations aliased = expect();
  // The alias is matched as a second exact string; the same token without the alias configured
  // must still be refused.
  aliased.issuer_alias = "idp.exemple.fr";
  EXPECT_EQ(verify_id_token(key_->sign(header(), with("iss", "idp.exemple.fr")), jwks(), aliased).error,
            IdTokenError::none);
  EXPECT_EQ(verify_id_token(key_->sign(header(), with("iss", "idp.exemple.fr")), jwks(), expect()).error,
            IdTokenError::wrong_issuer);

  // The audience list is accepted when azp names us.
  json::object shared = with("aud", json::array{kClient, "another-client"});
  // An aud array naming us and another client passes only with azp equal to our client_id; the
  // case list above refuses the same array without azp.
  shared["azp"] = kClient;
  EXPECT_EQ(verify_id_token(key_->sign(header(), shared), jwks(), expect()).error, IdTokenError::none);
}

TEST_F(IdTokenTest, KeysOfTheWrongKindOrSizeAreNotUsed) {
  const std::string token = key_->sign(header(), claims());
  json::object enc = key_->jwk();
  // Same key material, but with use set to enc: the test expects it to be skipped, leaving no
  // usable key, hence unknown_key rather than bad_signature.
  enc["use"] = "enc";
  EXPECT_EQ(verify_id_token(token, json::object{{"keys", json::array{enc}}}, expect()).error,
            IdTokenError::unknown_key);
  // A JWKS object without a keys member offers no key at all, which also counts as unknown_key.
  EXPECT_EQ(verify_id_token(token, json::object{{"nokeys", 1}}, expect()).error, IdTokenError::unknown_key);
  // A correctly signed token whose 1024-bit key is in the set is expected to fail as
  // bad_signature, so a key below the size the verifier accepts is treated as not verifying.
  TestKey small("k1", 1024);
  EXPECT_EQ(verify_id_token(small.sign(header(), claims()), json::object{{"keys", json::array{small.jwk()}}}, expect())
                .error,
            IdTokenError::bad_signature);
  // The right key among several of that id still verifies.
  json::value both = json::object{{"keys", json::array{other_->jwk(), key_->jwk()}}};
  // other_ comes first and shares kid k1 with key_; success means the verifier tries each matching
  // key rather than stopping at the first.
  EXPECT_EQ(verify_id_token(token, both, expect()).error, IdTokenError::none);
}

TEST(EmailCheck, OnlyAProvenAddressIsAccepted) {
  struct Case {
    const char* what;
    std::string email;
    std::optional<bool> verified;
    std::optional<bool> edov;
    bool trust_unstated;
    EmailCheck expected;
  };
  // Rows read: email, email_verified, xms_edov, trust_unstated, expected. trust_unstated helps
  // only when email_verified is absent: a stated false stays unverified, and an edov of false
  // refuses even a trusted issuer. An empty address is missing and a string not in address form is
  // invalid, whatever the flags say.
  const std::vector<Case> cases = {
      {"verified", "ana@exemple.fr", true, std::nullopt, false, EmailCheck::verified},
      {"stated unverified", "ana@exemple.fr", false, std::nullopt, false, EmailCheck::unverified},
      {"stated unverified, trusted issuer", "ana@exemple.fr", false, std::nullopt, true, EmailCheck::unverified},
      {"unstated, untrusted", "ana@exemple.fr", std::nullopt, std::nullopt, false, EmailCheck::unverified},
      {"unstated, trusted issuer", "ana@exemple.fr", std::nullopt, std::nullopt, true, EmailCheck::verified},
      {"domain owner not verified", "ana@exemple.fr", std::nullopt, false, true, EmailCheck::unverified},
      {"no address", "", true, std::nullopt, true, EmailCheck::missing},
      {"not an address", "ana at exemple", true, std::nullopt, true, EmailCheck::invalid},
  };
  for (const auto& c : cases) {
    // Fresh claims for each row, so no field carries over from the previous case.
    IdentityClaims claims;
    claims.email = c.email;
    claims.email_verified = c.verified;
    claims.email_domain_owner_verified = c.edov;
    EXPECT_EQ(check_email(claims, c.trust_unstated), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::server::auth
