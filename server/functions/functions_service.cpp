#include "functions/functions_service.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <stdexcept>

namespace tolvane::server::functions {

namespace {

constexpr std::size_t kMaxNameShown = 64;

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// The asked name as it may be echoed back: letters, digits, '-' and '_'
// only (anything else becomes '_'), and bounded.
std::string shown_name(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, kMaxNameShown)) {
    bool upper = c >= 'A' && c <= 'Z';
    out.push_back(name_char(c) || upper ? c : '_');
  }
  if (name.size() > kMaxNameShown) out += "…";
  return out;
}

}  // namespace

FunctionsService::FunctionsService(const Context& ctx) : ctx_(ctx) {}

void FunctionsService::add(std::string name, Function fn) {
  if (name.empty() || name.size() > kMaxNameShown) throw std::invalid_argument("function name: bad length");
  for (char c : name) {
    if (!name_char(c)) throw std::invalid_argument("function name: bad character in " + name);
  }
  if (!fn) throw std::invalid_argument("function " + name + ": no handler");
  if (!functions_.emplace(std::move(name), std::move(fn)).second) {
    throw std::invalid_argument("function registered twice");
  }
}

http::Response FunctionsService::error(int status, std::string_view message) {
  boost::json::object o;
  o["error"] = message;
  return http::Response::json(status, boost::json::serialize(o));
}

http::Response FunctionsService::handle(const http::Request& req, std::string_view path) {
  // Who calls comes first: an anonymous caller learns nothing, not even
  // which functions exist.
  auto caller = auth::caller_of(req, ctx_.keys.jwt_secret);
  if (!caller) return error(401, "Connexion requise : jeton d'accès absent, invalide ou expiré.");

  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto slash = path.find('/');
  std::string_view name = path.substr(0, slash);
  std::string_view subpath = slash == std::string_view::npos ? std::string_view() : path.substr(slash);

  auto it = functions_.find(name);
  if (it == functions_.end()) return error(404, "Fonction serveur inconnue : " + shown_name(name));
  try {
    return it->second(Call{req, *caller, subpath});
  } catch (const std::exception&) {
    // The cause may hold internal details; the reply names only the function.
    return error(500, "Erreur interne de la fonction serveur " + it->first + ".");
  }
}

}  // namespace tolvane::server::functions
