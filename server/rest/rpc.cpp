/*
 * Registers the core RPC functions, each called with the store, the caller and the request's named
 * parameters. next_numero checks that any named account is the caller's, validates the counter
 * key, refuses a counter at its bound, and hands out the next number, all inside one write
 * transaction. is_admin reports whether the caller is an operator from a read transaction. Bad
 * input is reported by throwing ApiError with an HTTP status and a SQLSTATE-style code.
 */
#include "rest/rpc.h"

#include <boost/json.hpp>

#include <cctype>

#include "common/ids.h"
#include "rest/admin/admin.h"
#include "rest/api_error.h"
#include "rest/document_rules.h"
#include "rest/issued_numbers.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Absent and null both give an empty string, so optional parameters treat them alike; any
// non-string value, such as a number, is a 400 with 22P02.
std::string text_param(const json::object& params, const char* name) {
  auto* v = params.if_contains(name);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) throw ApiError(400, "22P02", std::string("le parametre ") + name + " doit etre un texte");
  return std::string(v->get_string());
}

// A function that names an account may only name the caller's own.
void check_own_account(const json::object& params, const auth::Caller& caller) {
  // An empty p_user_id passes, and the function then acts on the caller's account anyway.
  std::string user = text_param(params, "p_user_id");
  if (!user.empty() && user != caller.user_id)
    throw ApiError(403, "42501", "Acces refuse : p_user_id ne correspond pas a l'utilisateur connecte.");
}

// Whole UTF-8 sequences only: a key is stored and later shown as text.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or any other lead gives 0 and fails. For lead 0xC3, n is 2 and the next
    // byte must be 10xxxxxx.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

json::value next_numero(store::Store& store, const auth::Caller& caller, const json::object& params) {
  check_own_account(params, caller);
  std::string key = text_param(params, "p_cle");
  // The bound is on bytes, so 100 counts bytes of UTF-8 rather than characters.
  if (key.empty() || key.size() > 100)
    throw ApiError(400, "22023", "p_cle doit etre un texte non vide de 100 caracteres au plus.");
  // Bytes are cast to unsigned char because iscntrl is undefined for negative values other than
  // EOF.
  for (char c : key)
    if (std::iscntrl(static_cast<unsigned char>(c))) throw ApiError(400, "22023", "p_cle contient un caractere invalide.");
  if (!valid_utf8(key)) throw ApiError(400, "22023", "p_cle contient un caractere invalide.");
  std::int64_t value = 0;
  // Reading the bound and handing out the number share one write transaction, so the value checked
  // is the one that is then advanced.
  store.write([&](store::Transaction& tx) {
    store::Row key_row{{"user_id", caller.user_id}, {"cle", key}};
    store::Select current;
    current.table = "compteurs";
    current.columns = {"valeur"};
    current.filters = {store::eq("user_id", key_row.at("user_id")), store::eq("cle", key_row.at("cle"))};
    store::Rows found = tx.select(current);
    // A counter at its bound (or written out of bounds before bounds existed)
    // gives no further number rather than a wrapped or failed one.
    if (!found.empty()) {
      const json::value& v = found[0].at("valeur");
      // A stored value that is not an int64, is negative, or has reached kMaxCounterValue is
      // refused with 409; a key with no counter row yet goes straight to hand_out_number, which
      // the tests show starts at 1.
      if (!v.is_int64() || v.get_int64() >= kMaxCounterValue || v.get_int64() < 0)
        throw ApiError(409, "22003", "Le compteur " + key + " a atteint sa limite (999999999) : aucun numero suivant.",
                       {}, "Changez le format ou la periode de numerotation dans les parametres.");
    }
    value = hand_out_number(tx, caller.user_id, key);
  });
  // The result is a bare JSON number, so the response body is for example 1.
  return json::value(value);
}

json::value is_admin(store::Store& store, const auth::Caller& caller, const json::object&) {
  bool admin = false;
  // True only when operator_of finds an operator record for the caller.
  store.read([&](store::Transaction& tx) { admin = admin::operator_of(tx, caller).has_value(); });
  return json::value(admin);
}

}  // namespace

// RpcRegistry::add assigns into its map, so registering a name again replaces the earlier
// function.
void add_core_functions(RpcRegistry& registry) {
  registry.add("next_numero", next_numero);
  registry.add("is_admin", is_admin);
}

}  // namespace tolvane::server::rest
