/*
 * Keeps the two short-lived secrets of an external sign-in, the flow state and the one-time PKCE
 * code, as rows keyed by the secret's SHA-256 digest. Each begin or issue call first sweeps rows
 * whose expires_at has passed, then inserts. Each consume or redeem deletes the matching row and
 * gets it back in one step (take), so a secret serves at most once. Expiry, and for codes the
 * verifier, are checked only after that delete, so a late or wrongly verified secret is spent as
 * well.
 */
#include "auth/oidc_flows.h"

#include <openssl/crypto.h>
#include <sodium.h>

#include <array>

#include "auth/jwt.h"
#include "auth/tokens.h"
#include "common/clock.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// Upper bound on the secret that take hashes; an empty or longer secret is treated as unknown
// without a query.
constexpr std::size_t kMaxSecretBytes = 512;

store::Filter where(std::string column, store::Op op, std::string_view value) {
  store::Filter f;
  f.column = std::move(column);
  f.op = op;
  f.values.emplace_back(json::string_view(value.data(), value.size()));
  return f;
}

std::string text_of(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Timestamps are stored normalised, so text order is time order.
void sweep(store::Transaction& tx, const char* table, std::int64_t now_ms) {
  store::Delete d;
  d.table = table;
  // A strict lt on normalised ISO text: a row expiring exactly now survives the sweep.
  d.filters = {where("expires_at", store::Op::lt, iso_from_millis(now_ms))};
  tx.remove(d);
}

// The row of `table` whose `key_column` holds the digest of `secret`, removed
// in the same transaction.
std::optional<store::Row> take(store::Transaction& tx, const char* table, const char* key_column,
                               std::string_view secret) {
  if (secret.empty() || secret.size() > kMaxSecretBytes) return std::nullopt;
  store::Delete d;
  d.table = table;
  d.filters = {where(key_column, store::Op::eq, sha256_hex(secret))};
  // With returning, the delete yields the removed rows, so lookup and removal are one statement
  // and a second call with the same secret finds nothing.
  d.returning = true;
  auto rows = tx.remove(d);
  // No row means an unknown or already spent secret; callers keep their default unknown status.
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

std::string begin_flow(store::Store& store, const Flow& flow, std::int64_t now_ms) {
  // Only the digest is inserted; the raw state is returned to go to the browser.
  std::string state = new_opaque_token();
  store.write([&](store::Transaction& tx) {
    // Sweeping before the insert keeps the table to unexpired flows plus this one.
    sweep(tx, "auth_flow_states", now_ms);
    store::Insert q;
    q.table = "auth_flow_states";
    q.rows = {store::Row{{"state_hash", sha256_hex(state)},
                         {"provider", flow.provider},
                         {"redirect_to", flow.redirect_to},
                         {"code_verifier", flow.code_verifier},
                         {"nonce", flow.nonce},
                         {"client_challenge", flow.client_challenge},
                         {"client_challenge_method", flow.client_challenge_method},
                         {"created_at", iso_from_millis(now_ms)},
                         {"expires_at", iso_from_millis(now_ms + kFlowLifeMillis)}}};
    tx.insert(q);
  });
  return state;
}

ConsumedFlow consume_flow(store::Store& store, std::string_view state, std::int64_t now_ms) {
  ConsumedFlow out;
  store.write([&](store::Transaction& tx) {
    auto row = take(tx, "auth_flow_states", "state_hash", state);
    // Nothing taken: out keeps status unknown and an empty flow.
    if (!row) return;
    // Text comparison of ISO times: expires_at ending in .000Z against a now one millisecond later
    // (.001Z) gives expired. The flow fields are still filled in either case.
    out.status = text_of(*row, "expires_at") < iso_from_millis(now_ms) ? FlowLookup::expired : FlowLookup::found;
    out.flow.provider = text_of(*row, "provider");
    out.flow.redirect_to = text_of(*row, "redirect_to");
    out.flow.code_verifier = text_of(*row, "code_verifier");
    out.flow.nonce = text_of(*row, "nonce");
    out.flow.client_challenge = text_of(*row, "client_challenge");
    out.flow.client_challenge_method = text_of(*row, "client_challenge_method");
  });
  return out;
}

std::string issue_flow_code(store::Transaction& tx, const std::string& user_id, const Flow& flow, std::int64_t now_ms) {
  sweep(tx, "auth_flow_codes", now_ms);
  std::string code = new_opaque_token();
  store::Insert q;
  q.table = "auth_flow_codes";
  q.rows = {store::Row{{"code_hash", sha256_hex(code)},
                       {"user_id", user_id},
                       {"provider", flow.provider},
                       {"code_challenge", flow.client_challenge},
                       {"code_challenge_method", flow.client_challenge_method},
                       {"created_at", iso_from_millis(now_ms)},
                       {"expires_at", iso_from_millis(now_ms + kFlowCodeLifeMillis)}}};
  tx.insert(q);
  return code;
}

RedeemedCode redeem_flow_code(store::Transaction& tx, std::string_view code, std::string_view verifier,
                              std::int64_t now_ms) {
  RedeemedCode out;
  auto row = take(tx, "auth_flow_codes", "code_hash", code);
  if (!row) return out;
  // The row is already deleted, so an expired code cannot be retried.
  if (text_of(*row, "expires_at") < iso_from_millis(now_ms)) {
    out.status = CodeRedemption::expired;
    return out;
  }
  const std::string challenge = text_of(*row, "code_challenge");
  const std::string expected =
      text_of(*row, "code_challenge_method") == "plain" ? std::string(verifier) : s256_challenge(verifier);
  // The shape and length checks run first because CRYPTO_memcmp needs equal lengths; it compares
  // in time independent of where the bytes differ.
  if (!is_pkce_value(verifier) || expected.size() != challenge.size() ||
      CRYPTO_memcmp(expected.data(), challenge.data(), expected.size()) != 0) {
    out.status = CodeRedemption::bad_verifier;
    return out;
  }
  out.status = CodeRedemption::ok;
  out.user_id = text_of(*row, "user_id");
  out.provider = text_of(*row, "provider");
  return out;
}

bool is_pkce_value(std::string_view text) {
  // Length is checked before the scan: 42 characters fail here, and 43 characters with a '+' fail
  // in the loop.
  if (text.size() < 43 || text.size() > 128) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~'))
      return false;
  return true;
}

std::string s256_challenge(std::string_view verifier) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  // Hashes the verifier bytes as given; base64url of the 32-byte digest is 43 characters.
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace tolvane::server::auth
