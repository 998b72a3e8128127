/*
 * Derives the secret of a sign-up or recovery e-mail link as an HMAC-SHA-256 over a fixed label,
 * the link type, the account id and a text snapshot of stored account fields. renew_link picks the
 * token and date columns with columns_of and builds the snapshot with state_of. It passes both to
 * derived_link_token and stores only the SHA-256 digest of the result. Since the token depends
 * only on key, kind, id and snapshot, renewing while nothing changed writes the same digest again.
 */
#include "auth/link_tokens.h"

#include <sodium.h>

#include <boost/json.hpp>

#include <array>
#include <stdexcept>

#include "auth/jwt.h"
#include "auth/tokens.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// Renders a column as text for the snapshot: strings as their content, other JSON values
// serialised, and a missing column as the text null.
std::string field_text(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  if (!v) return "null";
  return v->is_string() ? std::string(v->get_string()) : json::serialize(*v);
}

struct Columns {
  const char* token;
  const char* sent_at;
};

// The two e-mail-change kinds leave the switch and reach the throw, so renew_link refuses them
// before it touches the store.
Columns columns_of(LinkKind kind) {
  switch (kind) {
    case LinkKind::signup: return {"confirmation_token", "confirmation_sent_at"};
    case LinkKind::recovery: return {"recovery_token", "recovery_sent_at"};
    case LinkKind::email_change:
    case LinkKind::email_change_current: break;
  }
  throw std::logic_error("renew_link: signup or recovery links only");
}

// What the link acts on, as stored: when any of it changes, so does the link.
std::string state_of(const store::Row& user, LinkKind kind) {
  // A sign-up link depends on the password hash alone; a recovery link also depends on address and
  // last sign-in, joined by newlines, so a later sign-in yields another token.
  std::string state = field_text(user, "encrypted_password");
  if (kind == LinkKind::recovery)
    state += '\n' + field_text(user, "email") + '\n' + field_text(user, "last_sign_in_at");
  return state;
}

}  // namespace

std::string derived_link_token(const std::string& key, LinkKind kind, std::string_view user_id, std::string_view state) {
  crypto_auth_hmacsha256_state h;
  crypto_auth_hmacsha256_init(&h, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  // Each part is length-prefixed so that no two different inputs run together.
  auto part = [&h](std::string_view s) {
    const std::uint64_t n = s.size();
    std::array<unsigned char, 8> len{};
    // Writes the length little-endian, byte by byte: 300 becomes 2C 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) len[static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    crypto_auth_hmacsha256_update(&h, len.data(), len.size());
    crypto_auth_hmacsha256_update(&h, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  part("tolvane e-mail link");
  part(link_type(kind));
  part(user_id);
  part(state);
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_final(&h, mac.data());
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

std::string renew_link(store::Transaction& tx, const store::Row& user, LinkKind kind, const std::string& key,
                       const std::string& now) {
  const Columns c = columns_of(kind);
  const std::string user_id = field_text(user, "id");
  // The mail carries this token; the row keeps only its hex SHA-256 digest.
  const std::string token = derived_link_token(key, kind, user_id, state_of(user, kind));
  store::Update q;
  q.table = "auth_users";
  // The same digest when the link is already pending: only its date moves.
  q.values = store::Row{{c.token, sha256_hex(token)}, {c.sent_at, now}};
  q.filters.push_back(store::eq("id", json::value(user_id)));
  tx.update(q);
  return token;
}

}  // namespace tolvane::server::auth
