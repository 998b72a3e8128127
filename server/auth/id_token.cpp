/*
 * Verifies an RS256 ID token against a provider's key set and the expectations of one flow.
 * verify_id_token checks size and shape, decodes header and claims, picks candidate keys by kid
 * and checks the signature with OpenSSL. It then checks issuer, audience, times, nonce and
 * subject, stopping at the first failure with its claims cleared. describe gives each error's
 * French message, and check_email judges the returned address.
 */
#include "auth/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <boost/json.hpp>

#include <memory>
#include <vector>

#include "auth/credentials.h"
#include "auth/jwt.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// Provider keys below this size are refused outright.
constexpr int kMinRsaBits = 2048;
// Longer tokens are refused as malformed before any decoding.
constexpr std::size_t kMaxTokenBytes = 16 * 1024;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Each part must be base64url JSON whose top level is an object. The parser refuses nesting deeper
// than 16.
std::optional<json::object> decode_part(std::string_view part) {
  auto raw = base64url_decode(part);
  if (!raw) return std::nullopt;
  boost::system::error_code ec;
  json::parse_options options;
  options.max_depth = 16;
  json::value v = json::parse(*raw, ec, {}, options);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.as_object());
}

std::string text(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A NumericDate; JSON numbers may come as integers or doubles.
std::optional<std::int64_t> seconds(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  if (v->is_double()) return static_cast<std::int64_t>(v->get_double());
  return std::nullopt;
}

// Booleans sometimes arrive as the strings "true" / "false".
std::optional<bool> flag(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_bool()) return v->get_bool();
  if (v->is_string()) {
    if (v->get_string() == "true") return true;
    if (v->get_string() == "false") return false;
  }
  return false;  // anything else proves nothing
}

// n and e are read as big-endian unsigned integers. A key under 2048 bits, or any OpenSSL failure,
// gives null, which signature_matches counts as no match.
Pkey rsa_public_key(const std::string& n, const std::string& e) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_n(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_e(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr), BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!bn_n || !bn_e || !bld) return nullptr;
  if (!OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
  Pkey key(raw);
  if (EVP_PKEY_get_bits(key.get()) < kMinRsaBits) return nullptr;
  return key;
}

// The RSA signing keys of the set that may have signed a token with `kid`:
// the one of that id, or, for a token without one, the only key there is.
std::vector<const json::object*> candidate_keys(const json::value& jwks, const std::string& kid) {
  std::vector<const json::object*> rsa;
  const json::object* set = jwks.if_object();
  const json::value* keys = set ? set->if_contains("keys") : nullptr;
  if (!keys || !keys->is_array()) return {};
  for (const auto& k : keys->get_array()) {
    const json::object* key = k.if_object();
    if (!key || text(*key, "kty") != "RSA") continue;
    std::string use = text(*key, "use"), alg = text(*key, "alg");
    if ((!use.empty() && use != "sig") || (!alg.empty() && alg != "RS256")) continue;
    rsa.push_back(key);
  }
  if (kid.empty()) return rsa.size() == 1 ? rsa : std::vector<const json::object*>{};
  std::vector<const json::object*> out;
  for (const auto* key : rsa)
    if (text(*key, "kid") == kid) out.push_back(key);
  return out;
}

bool signature_matches(const json::object& jwk, std::string_view signed_part, const std::string& signature) {
  auto n = base64url_decode(text(jwk, "n"));
  auto e = base64url_decode(text(jwk, "e"));
  if (!n || !e || n->empty() || e->empty()) return false;
  Pkey key = rsa_public_key(*n, *e);
  // The signature must be exactly the modulus length: 256 bytes for a 2048-bit key.
  if (!key || signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key.get()))) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

// aud may be a string or an array, but must contain our client id. If azp is present, it must
// equal our id; without it, only a single audience passes. For example, aud ["a","ours"] with no
// azp is refused.
bool audience_holds(const json::object& claims, const std::string& client_id) {
  const json::value* aud = claims.if_contains("aud");
  if (!aud) return false;
  std::size_t count = 0;
  bool ours = false;
  if (aud->is_string()) {
    count = 1;
    ours = aud->get_string() == client_id;
  } else if (aud->is_array()) {
    for (const auto& a : aud->get_array()) {
      ++count;
      ours = ours || (a.is_string() && a.get_string() == client_id);
    }
  }
  if (!ours) return false;
  // A token meant for several parties must say it was issued to us.
  const json::value* azp = claims.if_contains("azp");
  if (azp) return azp->is_string() && azp->get_string() == client_id;
  return count == 1;
}

}  // namespace

// fail clears the claims, so a failed result never carries any.
IdTokenResult verify_id_token(std::string_view token, const json::value& jwks, const IdTokenExpectations& expect) {
  IdTokenResult r;
  auto fail = [&](IdTokenError e) {
    r.error = e;
    r.claims = {};
    return r;
  };
  if (token.size() > kMaxTokenBytes) return fail(IdTokenError::malformed);
  auto dot1 = token.find('.');
  auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed.
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return fail(IdTokenError::malformed);
  auto header = decode_part(token.substr(0, dot1));
  auto claims = decode_part(token.substr(dot1 + 1, dot2 - dot1 - 1));
  auto signature = base64url_decode(token.substr(dot2 + 1));
  if (!header || !claims || !signature) return fail(IdTokenError::malformed);
  // Only the algorithm we ask for: never "none", never a MAC keyed by a public key.
  if (text(*header, "alg") != "RS256") return fail(IdTokenError::unsupported_algorithm);

  auto keys = candidate_keys(jwks, text(*header, "kid"));
  if (keys.empty()) return fail(IdTokenError::unknown_key);
  // The signature covers header and payload exactly as received, not re-encoded.
  const std::string_view signed_part = token.substr(0, dot2);
  bool good = false;
  // One matching candidate is enough.
  for (const auto* key : keys) good = good || signature_matches(*key, signed_part, *signature);
  if (!good) return fail(IdTokenError::bad_signature);

  const std::string iss = text(*claims, "iss");
  // An empty expected issuer always fails. An alias is accepted only when one is given.
  if (expect.issuer.empty() || (iss != expect.issuer && (expect.issuer_alias.empty() || iss != expect.issuer_alias)))
    return fail(IdTokenError::wrong_issuer);
  if (expect.client_id.empty() || !audience_holds(*claims, expect.client_id)) return fail(IdTokenError::wrong_audience);
  auto exp = seconds(*claims, "exp");
  // The token stays valid while now < exp + leeway: with exp 1000 and leeway 60, it is refused
  // from now 1060 on.
  if (!exp || *exp + expect.leeway <= expect.now) return fail(IdTokenError::expired);
  // iat and nbf are optional, but each may lie at most leeway seconds ahead of now.
  if (auto iat = seconds(*claims, "iat"); iat && *iat > expect.now + expect.leeway)
    return fail(IdTokenError::not_yet_valid);
  if (auto nbf = seconds(*claims, "nbf"); nbf && *nbf > expect.now + expect.leeway)
    return fail(IdTokenError::not_yet_valid);
  // An empty expected nonce always fails.
  if (expect.nonce.empty() || text(*claims, "nonce") != expect.nonce) return fail(IdTokenError::wrong_nonce);
  r.claims.subject = text(*claims, "sub");
  // The subject must be 1 to 255 bytes.
  if (r.claims.subject.empty() || r.claims.subject.size() > 255) return fail(IdTokenError::no_subject);

  // The configured issuer is stored even when the token used the alias spelling.
  r.claims.issuer = expect.issuer;
  r.claims.email = text(*claims, "email");
  r.claims.email_verified = flag(*claims, "email_verified");
  r.claims.email_domain_owner_verified = flag(*claims, "xms_edov");
  r.claims.name = text(*claims, "name");
  r.claims.picture = text(*claims, "picture");
  return r;
}

std::string describe(IdTokenError error) {
  switch (error) {
    case IdTokenError::none: return "Jeton d'identité valide.";
    case IdTokenError::malformed: return "Le jeton d'identité du fournisseur est illisible.";
    case IdTokenError::unsupported_algorithm: return "Le jeton d'identité du fournisseur n'est pas signé en RS256.";
    case IdTokenError::unknown_key: return "Le jeton d'identité est signé par une clé inconnue du fournisseur.";
    case IdTokenError::bad_signature: return "La signature du jeton d'identité est invalide.";
    case IdTokenError::wrong_issuer: return "Le jeton d'identité n'a pas été émis par le fournisseur configuré.";
    case IdTokenError::wrong_audience: return "Le jeton d'identité n'est pas destiné à cette application.";
    case IdTokenError::expired: return "Le jeton d'identité a expiré.";
    case IdTokenError::not_yet_valid: return "Le jeton d'identité n'est pas encore valide.";
    case IdTokenError::wrong_nonce: return "Le jeton d'identité ne correspond pas à cette demande de connexion.";
    case IdTokenError::no_subject: return "Le jeton d'identité ne désigne aucun compte.";
  }
  // Reached only for a value outside the enumerators.
  return "Jeton d'identité refusé.";
}

// The checks run in order: missing address, invalid address, a stated email_verified deciding
// alone, a stated domain-owner "no", then trust_unstated. With trust_unstated, a token with
// neither flag is verified; with xms_edov false, it is unverified.
EmailCheck check_email(const IdentityClaims& claims, bool trust_unstated) {
  if (claims.email.empty()) return EmailCheck::missing;
  if (!is_valid_email(normalize_email(claims.email))) return EmailCheck::invalid;
  if (claims.email_verified) return *claims.email_verified ? EmailCheck::verified : EmailCheck::unverified;
  // Microsoft states domain ownership this way when asked; a "no" is a no.
  if (claims.email_domain_owner_verified == false) return EmailCheck::unverified;
  return trust_unstated ? EmailCheck::verified : EmailCheck::unverified;
}

}  // namespace tolvane::server::auth
