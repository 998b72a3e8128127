// The short-lived records of an external sign-in: the flow started at
// /authorize and ended at /callback (found again by its `state`), and the
// one-time code a PKCE client exchanges for its session. Both are kept under
// a digest, used once, and expire.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/store.h"

namespace tolvane::server::auth {

constexpr std::int64_t kFlowLifeMillis = 10 * 60 * 1000;
constexpr std::int64_t kFlowCodeLifeMillis = 5 * 60 * 1000;

struct Flow {
  std::string provider;
  std::string redirect_to;    // already checked against the allowed origins
  std::string code_verifier;  // ours, towards the provider
  std::string nonce;
  // The client's own PKCE challenge ("s256" or "plain"); empty for the
  // implicit flow, where the session goes back in the address fragment.
  std::string client_challenge;
  std::string client_challenge_method;
};

// Stores the flow and returns its state, the only copy of which goes to the
// browser. Expired flows are swept on the way.
std::string begin_flow(store::Store& store, const Flow& flow, std::int64_t now_ms);

enum class FlowLookup { found, unknown, expired };

struct ConsumedFlow {
  FlowLookup status = FlowLookup::unknown;
  Flow flow;
};

// Takes the flow out for good: a second call with the same state finds nothing.
ConsumedFlow consume_flow(store::Store& store, std::string_view state, std::int64_t now_ms);

// A one-time code for the PKCE client, bound to the user and its challenge.
std::string issue_flow_code(store::Transaction& tx, const std::string& user_id, const Flow& flow, std::int64_t now_ms);

enum class CodeRedemption { ok, unknown, expired, bad_verifier };

struct RedeemedCode {
  CodeRedemption status = CodeRedemption::unknown;
  std::string user_id;
  std::string provider;
};

// Spends the code whatever the verifier: a wrong guess burns it.
RedeemedCode redeem_flow_code(store::Transaction& tx, std::string_view code, std::string_view verifier,
                              std::int64_t now_ms);

// RFC 7636: 43 to 128 characters of [A-Za-z0-9-._~].
bool is_pkce_value(std::string_view text);
// base64url(SHA-256(verifier)), the S256 challenge.
std::string s256_challenge(std::string_view verifier);

}  // namespace tolvane::server::auth
