#include "rest/rpc.h"

#include <boost/json.hpp>

#include <cctype>

#include "common/ids.h"
#include "rest/api_error.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

std::string text_param(const json::object& params, const char* name) {
  auto* v = params.if_contains(name);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) throw ApiError(400, "22P02", std::string("le parametre ") + name + " doit etre un texte");
  return std::string(v->get_string());
}

// A function that names an account may only name the caller's own.
void check_own_account(const json::object& params, const auth::Caller& caller) {
  std::string user = text_param(params, "p_user_id");
  if (!user.empty() && user != caller.user_id)
    throw ApiError(403, "42501", "Acces refuse : p_user_id ne correspond pas a l'utilisateur connecte.");
}

json::value next_numero(store::Store& store, const auth::Caller& caller, const json::object& params) {
  check_own_account(params, caller);
  std::string key = text_param(params, "p_cle");
  if (key.empty() || key.size() > 100)
    throw ApiError(400, "22023", "p_cle doit etre un texte non vide de 100 caracteres au plus.");
  for (char c : key)
    if (std::iscntrl(static_cast<unsigned char>(c))) throw ApiError(400, "22023", "p_cle contient un caractere invalide.");
  std::int64_t value = 0;
  store.write([&](store::Transaction& tx) {
    store::Increment inc;
    inc.table = "compteurs";
    inc.key = json::object{{"user_id", caller.user_id}, {"cle", key}};
    inc.column = "valeur";
    value = tx.increment(inc);
  });
  return json::value(value);
}

json::value is_admin(store::Store& store, const auth::Caller& caller, const json::object&) {
  if (caller.email.empty()) return json::value(false);
  std::string email = caller.email;
  for (auto& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool admin = false;
  store.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = "admin_users";
    q.columns = {"email"};
    store::Filter by_email{"email", store::Op::eq, false, {json::value(email)}};
    store::Filter active{"actif", store::Op::eq, false, {json::value(true)}};
    q.filters = {by_email, active};
    q.limit = 1;
    admin = !tx.select(q).empty();
  });
  return json::value(admin);
}

}  // namespace

void add_core_functions(RpcRegistry& registry) {
  registry.add("next_numero", next_numero);
  registry.add("is_admin", is_admin);
}

}  // namespace tolvane::server::rest
