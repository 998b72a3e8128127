// ID tokens of an OpenID provider: an RS256 signature checked against the
// provider's published keys (JWKS), then the claims that bind the token to
// this client and this sign-in (issuer, audience, expiry, nonce).
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::server::auth {

struct IdTokenExpectations {
  std::string issuer;     // exactly as the provider's discovery document names it
  std::string issuer_alias;  // another spelling the provider documents, if any
  std::string client_id;  // our audience
  std::string nonce;      // the one sent with this sign-in
  std::int64_t now = 0;   // seconds
  std::int64_t leeway = 60;  // seconds of clock skew tolerated
};

// What the account is built from.
struct IdentityClaims {
  std::string issuer;
  std::string subject;
  std::string email;
  std::optional<bool> email_verified;  // absent when the provider said nothing
  std::optional<bool> email_domain_owner_verified;  // Microsoft's xms_edov
  std::string name;
  std::string picture;
};

enum class IdTokenError {
  none,
  malformed,
  unsupported_algorithm,
  unknown_key,  // no key of the JWKS fits: the caller may fetch the keys again
  bad_signature,
  wrong_issuer,
  wrong_audience,
  expired,
  not_yet_valid,
  wrong_nonce,
  no_subject,
};

struct IdTokenResult {
  IdTokenError error = IdTokenError::none;
  IdentityClaims claims;  // meaningful only without error
};

IdTokenResult verify_id_token(std::string_view token, const boost::json::value& jwks, const IdTokenExpectations& expect);

// French wording of a failure, for the user.
std::string describe(IdTokenError error);

enum class EmailCheck { verified, missing, invalid, unverified };

// Whether the token proves the e-mail address. `trust_unstated` accepts a
// token that does not state `email_verified` (Microsoft omits it); callers set
// it only for a provider whose issuer, already checked, is the configured one.
EmailCheck check_email(const IdentityClaims& claims, bool trust_unstated);

}  // namespace tolvane::server::auth
