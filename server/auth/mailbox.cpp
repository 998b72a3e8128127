/*
 * Ties operator entries in admin_users to auth_users accounts by proven address, inside the
 * caller's transaction. mailbox_proven stamps the proof, releases the account's entries for any
 * other address, then binds every entry for the proven address. bind_operator_entry binds an
 * address's entries to an account that proved it, or sets them to null.
 */
#include "auth/mailbox.h"

namespace tolvane::server::auth {

namespace json = boost::json;

void mailbox_proven(store::Transaction& tx, const std::string& user_id, const std::string& email,
                    const std::string& now_iso) {
  store::Update proven;
  proven.table = "auth_users";
  proven.values = {{"email_proven_at", now_iso}};
  proven.filters = {store::eq("id", json::value(user_id))};
  tx.update(proven);

  // An equality filter switched to neq, so the release only touches entries whose address differs
  // from the proven one.
  store::Filter other_address = store::eq("email", json::value(email));
  other_address.op = store::Op::neq;
  store::Update release;
  release.table = "admin_users";
  release.values = {{"user_id", nullptr}};
  release.filters = {store::eq("user_id", json::value(user_id)), std::move(other_address)};
  tx.update(release);

  store::Update bind;
  bind.table = "admin_users";
  bind.values = {{"user_id", user_id}};
  bind.filters = {store::eq("email", json::value(email))};
  tx.update(bind);
}

void bind_operator_entry(store::Transaction& tx, const std::string& email) {
  store::Select owner;
  owner.table = "auth_users";
  owner.columns = {"id"};
  store::Filter proven{"email_proven_at", store::Op::is, true, {json::value(nullptr)}};
  owner.filters = {store::eq("email", json::value(email)), std::move(proven)};
  owner.limit = 1;
  auto rows = tx.select(owner);
  store::Update bind;
  bind.table = "admin_users";
  // With no proven owner, the entries are set to null, which unbinds them.
  bind.values = {{"user_id", rows.empty() ? json::value(nullptr) : rows.front().at("id")}};
  bind.filters = {store::eq("email", json::value(email))};
  tx.update(bind);
}

}  // namespace tolvane::server::auth
