/*
 * Runs the browser side of sign-in through an external OpenID provider. authorize stores a flow
 * holding the target, our PKCE verifier, a nonce and the client's own challenge, then sends the
 * browser to the provider. callback spends that flow by its state, exchanges the code, verifies
 * the ID token and e-mail, then in one store write links or creates the account and either opens a
 * session or issues a one-time code. After the flow is found, every callback failure returns to
 * the flow's target as an error fragment; before that, it returns to the public origin.
 */
#include "auth/external_sign_in.h"

#include <boost/json.hpp>

#include <cstdio>

#include "auth/credentials.h"
#include "auth/id_token.h"
#include "auth/mailbox.h"
#include "auth/oidc_flows.h"
#include "auth/redirects.h"
#include "auth/sessions.h"
#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "http/query.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// Sent as the single scope parameter of the authorization request.
const char* const kScopes = "openid email profile";

// A failure of the return trip, shown by the interface from the fragment.
struct CallbackError {
  std::string error;       // OAuth error
  std::string code;        // error_code
  std::string description; // French, for the user
};

// Used whenever consume_flow finds no usable flow. The error then goes to the public origin, since
// only a found flow knows its target.
const CallbackError kBadState{"invalid_request", "bad_oauth_state",
                              "La demande de connexion est inconnue, expirée ou déjà utilisée. Recommencez la connexion."};

// One stderr line per refused sign-in, made of the current ISO time, the provider name and the
// caller's reason.
void log_failure(const std::string& provider, const std::string& what) {
  std::fprintf(stderr, "%s connexion externe %s refusée : %s\n", now_iso().c_str(), provider.c_str(), what.c_str());
}

// Every redirect here goes through this helper, so none is cached. authorize uses 302 toward the
// provider, and callback uses 303 back to the interface.
http::Response redirect(int status, const std::string& location) {
  http::Response res = http::Response::empty(status);
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
  // The address may carry a code or tokens: keep it out of Referer headers.
  res.set_header("Referrer-Policy", "no-referrer");
  return res;
}

// The error travels in the fragment, which browsers do not send to the target's server. For
// example, {"access_denied","bad_id_token",…} gives
// target#error=access_denied&error_code=bad_id_token&error_description=….
http::Response back_with_error(const std::string& target, const CallbackError& e) {
  return redirect(303, target + "#error=" + form_encode(e.error) + "&error_code=" + form_encode(e.code) +
                           "&error_description=" + form_encode(e.description));
}

// Gives "" when the column is absent, null or not a string, so callers compare and filter on ""
// instead of failing.
std::string text_of(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

store::Filter eq(std::string column, std::string_view value) {
  store::Filter f;
  f.column = std::move(column);
  f.values.emplace_back(json::string_view(value.data(), value.size()));
  return f;
}

// Returns the first updated row. An empty result throws, which aborts the surrounding write, and
// callback reports it as unexpected_failure.
store::Row update_returning(store::Transaction& tx, const char* table, store::Row values, std::vector<store::Filter> f) {
  store::Update q;
  q.table = table;
  q.values = std::move(values);
  q.filters = std::move(f);
  q.returning = true;
  auto rows = tx.update(q);
  if (rows.empty()) throw std::runtime_error(std::string("row of ") + table + " vanished");
  return std::move(rows.front());
}

// Some values are stored under two keys each: sub/provider_id, name/full_name and
// picture/avatar_url. email_verified is written as true because callback only gets here after
// check_email returned verified. An empty name or picture is left out rather than stored as "".
json::object identity_data(const IdentityClaims& c, const std::string& email) {
  json::object d{{"sub", c.subject}, {"provider_id", c.subject}, {"iss", c.issuer}, {"email", email},
                 {"email_verified", true}};
  if (!c.name.empty()) {
    d["name"] = c.name;
    d["full_name"] = c.name;
  }
  if (!c.picture.empty()) {
    d["picture"] = c.picture;
    d["avatar_url"] = c.picture;
  }
  return d;
}

// The account behind this identity: the one it is already linked to, else
// the one of the same e-mail (now linked), else a new one without password.
store::Row link_or_create(store::Transaction& tx, const std::string& provider, const IdentityClaims& claims,
                          const std::string& email, const std::string& now) {
  const json::object data = identity_data(claims, email);
  store::Select by_subject;
  by_subject.table = "auth_identities";
  by_subject.filters = {eq("provider", provider), eq("provider_id", claims.subject)};
  // A link found by provider and subject wins over any e-mail match, so a provider account keeps
  // its user even if an address changed. The identity gets the new email and data, but the user
  // row only gets new times. The user's own email is therefore left unchanged, which callback
  // checks afterwards.
  auto identities = tx.select(by_subject);
  if (!identities.empty()) {
    const std::string user_id = text_of(identities.front(), "user_id");
    update_returning(tx, "auth_identities",
                     {{"email", email}, {"identity_data", data}, {"last_sign_in_at", now}, {"updated_at", now}},
                     {eq("id", text_of(identities.front(), "id"))});
    // Returns early, so no second identity row is inserted for an existing link.
    return update_returning(tx, "auth_users", {{"last_sign_in_at", now}, {"updated_at", now}}, {eq("id", user_id)});
  }

  store::Select by_email;
  by_email.table = "auth_users";
  by_email.filters = {eq("email", email)};
  // The caller passes the normalised address. A match links this provider to that existing
  // account.
  auto users = tx.select(by_email);
  store::Row user;
  if (!users.empty()) {
    const store::Row& existing = users.front();
    json::object app;
    // The metadata is copied, defaulting to an empty object when absent or not an object. An
    // account with no provider entry is marked "email".
    if (const json::value* a = existing.if_contains("raw_app_meta_data"); a && a->is_object()) app = a->as_object();
    if (!app.contains("provider")) app["provider"] = "email";
    json::array providers;
    if (const json::value* p = app.if_contains("providers"); p && p->is_array()) providers = p->as_array();
    bool listed = false;
    // The provider is appended only if missing: ["email"] becomes ["email","google"], and a list
    // that already names it is left as it is.
    for (const auto& p : providers) listed = listed || (p.is_string() && p.get_string() == provider);
    if (!listed) providers.emplace_back(provider);
    app["providers"] = std::move(providers);
    store::Row changes{{"raw_app_meta_data", app}, {"last_sign_in_at", now}, {"updated_at", now}};
    const json::value* confirmed = existing.if_contains("email_confirmed_at");
    // An absent or null email_confirmed_at both count as unconfirmed.
    if (!confirmed || confirmed->is_null()) {
      // The provider has just proved the mailbox, which the pending sign-up
      // never did: its password may be someone else's, so it goes.
      changes["email_confirmed_at"] = now;
      // In the same transaction, the password and pending confirmation token are cleared and every
      // session of the account is deleted. Nothing gained through the unproven sign-up survives.
      changes["encrypted_password"] = nullptr;
      changes["confirmation_token"] = nullptr;
      store::Delete sessions;
      sessions.table = "auth_sessions";
      sessions.filters = {eq("user_id", text_of(existing, "id"))};
      tx.remove(sessions);
    }
    user = update_returning(tx, "auth_users", std::move(changes), {eq("id", text_of(existing, "id"))});
  } else {
    // A new account has no password and is confirmed now. Its user metadata is the identity data,
    // and its providers list holds only this provider.
    json::object meta = data;
    store::Insert q;
    q.table = "auth_users";
    q.rows = {store::Row{{"id", new_uuid()},
                         {"email", email},
                         {"encrypted_password", nullptr},
                         {"email_confirmed_at", now},
                         {"last_sign_in_at", now},
                         {"raw_app_meta_data",
                          json::object{{"provider", provider}, {"providers", json::array{json::value(provider)}}}},
                         {"raw_user_meta_data", meta},
                         {"created_at", now},
                         {"updated_at", now}}};
    q.returning = true;
    // at(0) throws if the insert returns no row, aborting the write as update_returning does.
    user = tx.insert(q).at(0);
  }
  // Reached both after an e-mail match and for a new account, so each gets one link for this
  // provider and subject.
  store::Insert link;
  link.table = "auth_identities";
  link.rows = {store::Row{{"id", new_uuid()},
                          {"user_id", text_of(user, "id")},
                          {"provider", provider},
                          {"provider_id", claims.subject},
                          {"email", email},
                          {"identity_data", data},
                          {"last_sign_in_at", now},
                          {"created_at", now},
                          {"updated_at", now}}};
  tx.insert(link);
  return user;
}

// Returns the first value of name, or "" when absent. Callers treat an empty value as missing, so
// "?code=" and no code behave alike.
std::string param(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name) {
  for (const auto& [k, v] : params)
    if (k == name) return v;
  return {};
}

}  // namespace

// Only "google" and "azure" are looked up. One without settings gets no entry: configured() is
// false for it, and callback answers provider_disabled for any flow naming it.
ExternalSignIn::ExternalSignIn(const Context& ctx) : ctx_(ctx) {
  for (const char* name : {"google", "azure"})
    if (const config::OidcClient* c = ctx_.settings.oidc(name))
      providers_[name] = std::make_unique<OidcProvider>(name, *c, ctx_.settings.oidc_allow_http);
}

ExternalSignIn::~ExternalSignIn() = default;

bool ExternalSignIn::configured(const std::string& provider) const { return providers_.count(provider) > 0; }

http::Response ExternalSignIn::authorize(const AuthorizeRequest& request) {
  // at() throws for an unconfigured provider, so callers must check configured() first.
  OidcProvider& provider = *providers_.at(request.provider);
  Flow flow;
  flow.provider = request.provider;
  // The target is resolved before anything can fail, so even the unavailable-provider error
  // returns to it.
  flow.redirect_to = redirect_target(request.redirect_to, ctx_.settings);
  // Verifier and nonce stay in the stored flow. Only the verifier's S256 challenge and the nonce
  // go to the provider. The client's challenge is kept for issuing the one-time code in callback.
  flow.code_verifier = new_opaque_token();
  flow.nonce = new_opaque_token();
  flow.client_challenge = request.client_challenge;
  flow.client_challenge_method = request.client_challenge_method;

  ProviderMetadata m;
  try {
    // Metadata is fetched before begin_flow, so an unreachable provider leaves no stored flow
    // behind.
    m = provider.metadata();
  } catch (const ProviderUnavailable& e) {
    log_failure(request.provider, e.what());
    return back_with_error(flow.redirect_to, {"temporarily_unavailable", "provider_unavailable",
                                              "Le fournisseur d'identité est injoignable pour le moment. "
                                              "Réessayez plus tard."});
  }
  // The returned state is the only link between the browser's return and this flow. callback
  // spends it through consume_flow.
  const std::string state = begin_flow(ctx_.store, flow, now_millis());
  const auto& client = provider.client();
  std::string location = m.authorization_endpoint;
  // The endpoint may already carry a query, in which case our parameters are joined with "&".
  location += location.find('?') == std::string::npos ? '?' : '&';
  // redirect_uri must equal the one callback passes to exchange_code, which is built the same way.
  location += "response_type=code&client_id=" + form_encode(client.client_id) +
              "&redirect_uri=" + form_encode(ctx_.settings.public_origin() + "/auth/v1/callback") +
              "&scope=" + form_encode(kScopes) + "&state=" + form_encode(state) + "&nonce=" + form_encode(flow.nonce) +
              "&code_challenge=" + s256_challenge(flow.code_verifier) + "&code_challenge_method=S256";
  return redirect(302, location);
}

http::Response ExternalSignIn::callback(const http::Request& req) {
  const auto params = http::parse_query(req.query);
  const std::string fallback = ctx_.settings.public_origin() + "/";
  // The state is spent before anything else is checked, so each state serves one return trip
  // whatever its outcome.
  ConsumedFlow consumed = consume_flow(ctx_.store, param(params, "state"), now_millis());
  if (consumed.status != FlowLookup::found) return back_with_error(fallback, kBadState);
  const Flow& flow = consumed.flow;
  const std::string& target = flow.redirect_to;

  // Any non-empty error from the provider is reported as access_denied, whatever its value.
  if (!param(params, "error").empty())
    return back_with_error(target, {"access_denied", "bad_oauth_callback",
                                    "La connexion a été refusée ou annulée chez le fournisseur d'identité."});
  const std::string code = param(params, "code");
  if (code.empty())
    return back_with_error(target, {"invalid_request", "bad_oauth_callback",
                                    "Le fournisseur d'identité n'a renvoyé aucun code d'autorisation."});
  // The provider is looked up again, since it may have lost its settings after authorize stored
  // the flow.
  auto found = providers_.find(flow.provider);
  if (found == providers_.end())
    return back_with_error(target, {"invalid_request", "provider_disabled",
                                    "Ce fournisseur de connexion n'est plus configuré sur ce serveur."});
  OidcProvider& provider = *found->second;

  IdTokenResult verified;
  CodeExchange exchange;
  try {
    // This verifier is the one whose challenge went out in authorize, which ties the code to this
    // flow.
    exchange = provider.exchange_code(code, ctx_.settings.public_origin() + "/auth/v1/callback", flow.code_verifier);
    const std::string issuer = provider.metadata().issuer;
    // Google documents both spellings of its issuer in ID tokens.
    const std::string alias = issuer == "https://accounts.google.com" ? "accounts.google.com" : "";
    IdTokenExpectations expect{issuer, alias, provider.client().client_id, flow.nonce, now_seconds()};
    verified = verify_id_token(exchange.id_token, provider.keys(), expect);
    // The provider may have rotated its keys since we fetched them.
    if (verified.error == IdTokenError::unknown_key)
      verified = verify_id_token(exchange.id_token, provider.keys(true), expect);
  } catch (const ProviderUnavailable& e) {
    log_failure(flow.provider, e.what());
    return back_with_error(target, {"server_error", "bad_oauth_callback",
                                    "La connexion auprès du fournisseur d'identité n'a pas abouti. Réessayez."});
  }
  if (verified.error != IdTokenError::none) {
    log_failure(flow.provider, describe(verified.error));
    return back_with_error(target, {"access_denied", "bad_id_token", describe(verified.error)});
  }
  // Microsoft does not state email_verified; its tokens are trusted for the
  // address only because their issuer is the one configured (checked above).
  EmailCheck email_check = check_email(verified.claims, flow.provider == "azure");
  if (email_check != EmailCheck::verified)
    return back_with_error(
        target, {"access_denied", "email_not_verified",
                 email_check == EmailCheck::unverified
                     ? "L'adresse e-mail de ce compte n'est pas vérifiée chez le fournisseur d'identité."
                     : "Le fournisseur d'identité n'a pas communiqué d'adresse e-mail valide."});
  // The address is normalised only after the check, so lookups and storage use the trimmed,
  // lower-cased form.
  const std::string email = normalize_email(verified.claims.email);

  // A client challenge given at authorize selects the one-time-code path.
  const bool pkce = !flow.client_challenge.empty();
  const std::int64_t now_ms = now_millis();
  // One timestamp serves every row written and the access token's expiry base.
  const std::string now = iso_from_millis(now_ms);
  store::Row user;
  SessionGrant grant;
  std::string flow_code;
  // The lambda fills user, grant and flow_code by reference. A retried write overwrites them, so
  // the last attempt's values are used.
  auto sign_in = [&](store::Transaction& tx) {
    user = link_or_create(tx, flow.provider, verified.claims, email, now);
    const std::string user_id = text_of(user, "id");
    // The provider vouched for this mailbox; an account that has moved to
    // another address since proves nothing about it.
    if (text_of(user, "email") == email) mailbox_proven(tx, user_id, email, now);
    if (pkce) {
      // No session is opened now. The code is exchanged later at /token.
      flow_code = issue_flow_code(tx, user_id, flow, now_ms);
    } else {
      grant.session_id = open_session(tx, user_id, now);
      grant.refresh_token = issue_refresh_token(tx, user_id, grant.session_id, now);
    }
  };
  try {
    try {
      ctx_.store.write(sign_in);
    } catch (const store::DbError& e) {
      // The same person signing in twice at once: the second finds the first's account.
      if (e.code != "23505") throw;
      ctx_.store.write(sign_in);
    }
  } catch (const std::exception& e) {
    log_failure(flow.provider, std::string("compte : ") + e.what());
    return back_with_error(target, {"server_error", "unexpected_failure",
                                    "Le compte n'a pas pu être ouvert. Réessayez dans un instant."});
  }

  // The one-time code goes in the target's query, joined with "?" or "&". The client exchanges it
  // with its verifier at /token with grant_type=pkce.
  if (pkce) {
    std::string location = target;
    const auto query = location.find('?');
    location += query == std::string::npos ? '?' : '&';
    return redirect(303, location + "code=" + form_encode(flow_code));
  }
  // The access token is signed with jwt_secret for access_token_ttl seconds from now_ms / 1000.
  json::object s = session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl, now_ms / 1000);
  std::string fragment = "access_token=" + form_encode(std::string(s.at("access_token").as_string())) +
                         "&expires_at=" + std::to_string(s.at("expires_at").as_int64()) +
                         "&expires_in=" + std::to_string(ctx_.settings.access_token_ttl);
  // provider_token is added only when the exchange returned an access token.
  if (!exchange.access_token.empty()) fragment += "&provider_token=" + form_encode(exchange.access_token);
  fragment += "&refresh_token=" + form_encode(grant.refresh_token) + "&token_type=bearer";
  // Tokens travel in the fragment, so they are not sent to the target's server.
  return redirect(303, target + "#" + fragment);
}

}  // namespace tolvane::server::auth
