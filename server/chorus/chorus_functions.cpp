/*
 * Registers the two Chorus Pro functions. Each handler reads the body through read_input (size
 * cap, JSON object, PISTE credentials, sandbox flag), then checks its own fields. It builds a
 * Client, obtains a token with the caller's credentials and makes one Chorus Pro call, returning a
 * small JSON answer. Any ChorusError from those steps becomes an error response through failure,
 * which masks the credentials in its message. The registered lambdas keep a reference to ctx, so
 * the Context must outlive the service.
 */
#include "chorus/chorus_functions.h"

#include <boost/json.hpp>

#include <optional>

#include "chorus/chorus_pro.h"

namespace tolvane::server::chorus {

namespace json = boost::json;
using functions::Call;
using functions::FunctionsService;

namespace {

// 8 MiB; the size is checked before the body is parsed.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

std::string text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Only the form is checked: exactly 14 ASCII digits, with no checksum.
bool is_siret(const std::string& s) {
  if (s.size() != 14) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// What both functions read first: the body and the PISTE credentials.
struct Input {
  json::object body;
  TokenForm credentials;
  bool sandbox = false;
};

std::optional<http::Response> read_input(const Call& call, Input& in) {
  if (call.request.body.size() > kMaxBody) return FunctionsService::error(413, "Requete trop volumineuse.");
  boost::system::error_code ec;
  json::value v = json::parse(call.request.body, ec);
  if (ec || !v.is_object()) return FunctionsService::error(400, "Corps JSON invalide.");
  in.body = std::move(v.get_object());
  in.credentials = {text(in.body, "clientId"), text(in.body, "clientSecret")};
  auto* sandbox = in.body.if_contains("sandbox");
  // Only a JSON true selects the sandbox; a string "true" or a 1 means production.
  in.sandbox = sandbox && sandbox->is_bool() && sandbox->get_bool();
  // Both credentials are required; a missing one is a 400 before any remote call.
  if (in.credentials.client_id.empty() || in.credentials.client_secret.empty())
    return FunctionsService::error(400, "Renseignez les credentials PISTE.");
  return std::nullopt;
}

// Whatever reaches the user must not carry the caller's credentials back.
http::Response failure(const ChorusError& e, const TokenForm& credentials) {
  std::string message = e.what();
  // The secret is masked before the client id, so an id contained in the secret cannot split the
  // secret into parts left unmasked. The empty check stops the loop, since find of an empty string
  // always succeeds.
  for (const std::string* secret : {&credentials.client_secret, &credentials.client_id})
    for (auto at = message.find(*secret); !secret->empty() && at != std::string::npos; at = message.find(*secret))
      message.replace(at, secret->size(), "***");
  return FunctionsService::error(e.status, message);
}

http::Response submit(const Context& ctx, const Call& call) {
  Input in;
  if (auto bad = read_input(call, in)) return *bad;
  std::string xml = text(in.body, "xmlBase64");
  std::string numero = text(in.body, "numeroDossier");
  std::string emetteur = text(in.body, "siretEmetteur");
  std::string destinataire = text(in.body, "siretDestinataire");
  if (!is_siret(emetteur)) return FunctionsService::error(400, "Le SIRET est requis pour Chorus Pro (14 chiffres).");
  // The recipient is optional, but when it is given it must have the SIRET form.
  if (!destinataire.empty() && !is_siret(destinataire))
    return FunctionsService::error(400, "SIRET du destinataire invalide (14 chiffres attendus).");
  if (numero.empty()) return FunctionsService::error(400, "Numero de facture manquant.");
  // is_base64 checks only the alphabet, length and padding; the XML itself is not decoded here.
  if (!is_base64(xml)) return FunctionsService::error(400, "XML Factur-X manquant ou mal encode (Base64 attendu).");
  try {
    // The constructor itself throws a ChorusError (503) for a bad PISTE address, which is caught
    // below like any other failure.
    Client client(ctx.settings, in.sandbox);
    std::string token = client.token(in.credentials);
    Deposit d = client.deposit(token, xml, numero);
    return http::Response::json(200, json::serialize(json::object{{"idDepot", d.id_depot}, {"dateDepot", d.date_depot}}));
  } catch (const ChorusError& e) {
    return failure(e, in.credentials);
  }
}

http::Response status(const Context& ctx, const Call& call) {
  Input in;
  if (auto bad = read_input(call, in)) return *bad;
  std::string id = text(in.body, "idDepot");
  // An id longer than 100 characters is refused as if missing, before any remote call.
  if (id.empty() || id.size() > 100) return FunctionsService::error(400, "Identifiant de depot manquant.");
  try {
    Client client(ctx.settings, in.sandbox);
    std::string token = client.token(in.credentials);
    Report r = client.report(token, id);
    json::object out{{"statut", r.statut}};
    // An empty comment is sent as null.
    out["commentaire"] = r.commentaire.empty() ? json::value(nullptr) : json::value(r.commentaire);
    return http::Response::json(200, json::serialize(out));
  } catch (const ChorusError& e) {
    return failure(e, in.credentials);
  }
}

}  // namespace

void register_chorus_pro_submit(functions::FunctionsService& service, const Context& ctx) {
  // ctx is captured by reference.
  service.add("chorus-pro-submit", [&ctx](const Call& call) { return submit(ctx, call); });
}

void register_chorus_pro_status(functions::FunctionsService& service, const Context& ctx) {
  service.add("chorus-pro-status", [&ctx](const Call& call) { return status(ctx, call); });
}

}  // namespace tolvane::server::chorus
