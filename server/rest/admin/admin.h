// Operator (support staff) functions: each checks the caller against the
// administrators table and writes its audit row in the same transaction.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "auth/caller.h"
#include "rest/rpc.h"
#include "store/store.h"

namespace tolvane::server::rest::admin {

struct Operator {
  std::string email;
  std::string role;  // "support" or "owner"
};

// The active operator behind the caller; refuses anyone else (403, 42501).
Operator require_operator(store::Transaction& tx, const auth::Caller& caller);
// The same, or nothing.
std::optional<Operator> operator_of(store::Transaction& tx, const auth::Caller& caller);

struct AuditEntry {
  std::string action;
  std::string cible_table;
  std::string cible_id;
  boost::json::object detail;  // names the account concerned as user_id
};
void write_audit(store::Transaction& tx, const Operator& op, const AuditEntry& entry);

// Runs `work` as an operator in one write transaction: check, work, audit.
using OperatorWork = std::function<boost::json::value(store::Transaction&, const Operator&, AuditEntry&)>;
boost::json::value run_as_operator(store::Store& store, const auth::Caller& caller, const std::string& action,
                                   const OperatorWork& work);

// Parameter readers that refuse with a clear message (400, nothing written).
std::string text_param(const boost::json::object& params, const char* name, bool required = true);
std::string uuid_param(const boost::json::object& params, const char* name);
// A whole number from `min` to `max` (JSON number, or digits as a GET sends
// them); nothing when absent.
std::optional<std::int64_t> int_param(const boost::json::object& params, const char* name, std::int64_t min,
                                      std::int64_t max);
// true or false; nothing when absent.
std::optional<bool> bool_param(const boost::json::object& params, const char* name);
// Refuses a parameter the function does not take.
void only_params(const boost::json::object& params, std::initializer_list<const char*> names);
std::string lower(std::string text);

// Refuses an account id that names no account: an operator's action on it
// would only leave orphan rows.
void require_account(store::Transaction& tx, const std::string& user_id);

// Consultations (lists, sheets, searches): journalled apart from actions,
// a repeated one counted on one row, and left out of the default listing.
bool is_read_action(std::string_view action);

// Adds or reactivates an operator (the command line's add-operator too),
// bound at once to the account that has proven the address, if any.
void upsert_operator(store::Transaction& tx, const std::string& email, const std::string& role);

void add_operator_functions(RpcRegistry& registry);   // admins and audit log
void add_account_functions(RpcRegistry& registry);    // accounts, support sheet, profile
void add_invoice_functions(RpcRegistry& registry);    // search, back to draft
void add_counter_functions(RpcRegistry& registry);    // counter reset

inline void add_admin_functions(RpcRegistry& registry) {
  add_operator_functions(registry);
  add_account_functions(registry);
  add_invoice_functions(registry);
  add_counter_functions(registry);
}

}  // namespace tolvane::server::rest::admin
