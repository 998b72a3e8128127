/*
 * Serves the account endpoints behind one dispatcher, handle. These cover sign-up, the password,
 * refresh-token and PKCE grants, reading and changing the signed-in user, reauthentication codes,
 * sign-out, link verification and resending, password recovery, external-provider sign-in and a
 * settings summary. Each handler checks its input, throws Refusal for any rejection and does its
 * database work in ctx_.store read or write transactions; handle turns Refusal and store errors
 * into JSON error answers. Password hashes run on a bounded pool, several SignInLimiter instances
 * throttle attempts, sessions_ is told of ended sessions, and mailer_ sends links and notices
 * after the write returns.
 */
#include "auth/auth_service.h"

#include <sodium.h>
#include <strings.h>

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <stdexcept>
#include <utility>
#include <vector>

#include "auth/client_address.h"
#include "auth/credentials.h"
#include "auth/external_sign_in.h"
#include "auth/mailbox.h"
#include "auth/jwt.h"
#include "auth/link_tokens.h"
#include "auth/oidc_flows.h"
#include "auth/passwords.h"
#include "auth/reauthentication.h"
#include "auth/redirects.h"
#include "auth/sessions.h"
#include "auth/tokens.h"
#include "common/clock.h"
#include "common/ids.h"
#include "http/query.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// The 64 KiB cap is checked before parsing, and the depth cap bounds how deeply nested a body the
// parser accepts.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kMaxJsonDepth = 16;
// Longer refresh tokens or link secrets are answered as unknown without a database lookup.
constexpr std::size_t kMaxOpaqueTokenBytes = 512;
// E-mail links are short-lived and single-use; only their digest is kept.
constexpr std::int64_t kLinkLifeMillis = 3600LL * 1000;

// A refusal answered in the auth server's error shape. Thrown by the
// handlers outside transactions, or inside one that must roll back.
struct Refusal {
  int status;
  std::string code;
  std::string msg;
  // Merged into the top level of the error body, for example the weak_password reasons; headers
  // carry values such as Retry-After.
  json::object extra = {};
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// The body holds code (the HTTP status), error_code and msg. Keys in extra are assigned
// afterwards, so they could replace those three. Example: kBusy gives status 429 with the header
// Retry-After: 2.
http::Response error_response(const Refusal& r) {
  json::object body{{"code", r.status}, {"error_code", r.code}, {"msg", r.msg}};
  for (const auto& [k, v] : r.extra) body[k] = v;
  http::Response res = http::Response::json(r.status, json::serialize(body));
  for (const auto& [name, value] : r.headers) res.set_header(name, value);
  return res;
}

// Answers that carry tokens or account data must not be kept by caches.
http::Response private_json(int status, const json::object& body) {
  http::Response res = http::Response::json(status, json::serialize(body));
  res.set_header("Cache-Control", "no-store");
  return res;
}

// Checks in this order: size, emptiness, JSON syntax and depth, then that the top level is an
// object. Each failure throws a Refusal.
json::object parse_object(const http::Request& req) {
  if (req.body.size() > kMaxBodyBytes)
    throw Refusal{413, "request_too_large", "Le corps de la requête dépasse la taille maximale de 64 Kio."};
  if (req.body.empty()) throw Refusal{400, "bad_json", "Le corps de la requête est vide : un objet JSON est attendu."};
  json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  boost::system::error_code ec;
  json::value v = json::parse(req.body, ec, {}, options);
  if (ec) throw Refusal{400, "bad_json", "Le corps de la requête n'est pas un JSON valide."};
  if (!v.is_object()) throw Refusal{400, "bad_json", "Le corps de la requête doit être un objet JSON."};
  return std::move(v.as_object());
}

// A text field of the body; absent or null gives nothing.
std::optional<std::string> text_field(const json::object& body, const char* name) {
  // A field of any other type, such as the number 5, is refused with 400 rather than converted.
  const json::value* v = body.if_contains(name);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    throw Refusal{400, "validation_failed", std::string("Le champ « ") + name + " » doit être une chaîne de caractères."};
  return std::string(v->get_string());
}

// The first matching key wins. An absent parameter and an empty one both give "".
std::string query_param(const http::Request& req, std::string_view name) {
  for (auto& [k, v] : http::parse_query(req.query))
    if (k == name) return v;
  return {};
}

// Absent, null or non-string values all read as an empty string.
std::string text_of(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Builds a one-value filter on column; end_sessions shows how its op is switched to neq.
store::Filter eq(std::string column, std::string_view value) {
  store::Filter f;
  f.column = std::move(column);
  f.values.emplace_back(json::string_view(value.data(), value.size()));
  return f;
}

store::Select select_where(std::string table, std::vector<store::Filter> filters) {
  store::Select q;
  q.table = std::move(table);
  q.filters = std::move(filters);
  return q;
}

store::Update update_where(std::string table, store::Row values, std::vector<store::Filter> filters) {
  store::Update q;
  q.table = std::move(table);
  q.values = std::move(values);
  q.filters = std::move(filters);
  return q;
}

store::Delete delete_where(std::string table, std::vector<store::Filter> filters) {
  store::Delete q;
  q.table = std::move(table);
  q.filters = std::move(filters);
  return q;
}

std::string wait_text(std::chrono::seconds wait) {
  // Rounds up to whole minutes: 61 s gives "2 minutes", 30 s gives "1 minute", and 0 s gives
  // (0+59)/60 = 0, also shown as "1 minute".
  auto minutes = (wait.count() + 59) / 60;
  return minutes <= 1 ? "1 minute" : std::to_string(minutes) + " minutes";
}

// Provider names are shown back to the user: keep letters, digits, '-' and '_'.
std::string sanitize_provider(std::string_view raw) {
  // Lowercases ASCII letters, drops every other character and stops after 40 kept characters.
  // Example: "Google!" becomes "google".
  std::string out;
  for (char c : raw) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out.push_back(c);
    if (out.size() == 40) break;
  }
  return out;
}

std::optional<std::string> bearer_token(const http::Request& req) {
  std::string h = req.header("authorization");
  const std::string prefix = "bearer ";
  // The scheme is matched without regard to case. The header must be longer than "bearer ", so a
  // bare "Bearer " is refused.
  if (h.size() <= prefix.size() || strncasecmp(h.c_str(), prefix.c_str(), prefix.size()) != 0) return std::nullopt;
  std::string token = h.substr(prefix.size());
  // Only leading spaces are stripped: "Bearer   abc" gives "abc". A header of "Bearer" plus spaces
  // only gives an empty token rather than nullopt.
  token.erase(0, token.find_first_not_of(' '));
  return token;
}

// An address as typed, checked before it reaches a query or a limiter key.
std::string checked_email(const json::object& body) {
  // An absent field becomes "" and is refused as missing. Otherwise the address is normalised
  // before the format check.
  std::string email = normalize_email(text_field(body, "email").value_or(""));
  if (email.empty()) throw Refusal{400, "validation_failed", "L'adresse e-mail est obligatoire."};
  if (!is_valid_email(email))
    throw Refusal{400, "email_address_invalid", "L'adresse e-mail n'est pas valide (une seule @, sans espace ni caractère spécial)."};
  return email;
}

void check_new_password(const std::optional<std::string>& password) {
  // Checked in this order: missing or empty (400), too many bytes (422), then too few characters
  // as counted by utf8_length (422 weak_password with a "length" reason).
  if (!password || password->empty()) throw Refusal{400, "validation_failed", "Le mot de passe est obligatoire."};
  if (password->size() > kMaxPasswordBytes)
    throw Refusal{422, "validation_failed", "Le mot de passe ne doit pas dépasser 1024 octets."};
  if (utf8_length(*password) < kMinPasswordChars)
    throw Refusal{422, "weak_password", "Le mot de passe doit contenir au moins 6 caractères.",
                  json::object{{"weak_password", json::object{{"reasons", json::array{"length"}}}}}};
}

bool is_set(const store::Row& row, const char* key) {
  const json::value* v = row.if_contains(key);
  // Absent keys and JSON null count as unset; any other value, even an empty string, counts as
  // set.
  return v && !v->is_null();
}

// Ends sessions of `user_id` (all, or all but `keep`); returns their ids.
std::vector<std::string> end_sessions(store::Transaction& tx, const std::string& user_id, const std::string& keep = {}) {
  // returning is set so that the ended ids come back. Callers pass them to sessions_.ended after
  // the transaction, which stops those sessions' access tokens.
  store::Delete q = delete_where("auth_sessions", {eq("user_id", user_id)});
  if (!keep.empty()) {
    store::Filter not_kept = eq("id", keep);
    not_kept.op = store::Op::neq;
    q.filters.push_back(std::move(not_kept));
  }
  q.returning = true;
  std::vector<std::string> ids;
  // Refresh tokens go with their session (ON DELETE CASCADE).
  for (const auto& row : tx.remove(q)) ids.push_back(text_of(row, "id"));
  return ids;
}

// Thrown when the hash pool refuses work; clients are told to retry after 2 seconds.
const Refusal kBusy{429, "over_request_rate_limit",
                    "Trop de demandes en cours : le serveur est très sollicité, réessayez dans un instant.",
                    {},
                    {{"Retry-After", "2"}}};

// Runs in a read transaction of its own, so its result can be stale by the time a later write
// runs. password_grant re-checks through the stored hash, and signup relies on the unique index.
std::optional<store::Row> find_user_by_email(store::Store& store, const std::string& email) {
  std::optional<store::Row> found;
  store.read([&](store::Transaction& tx) {
    auto rows = tx.select(select_where("auth_users", {eq("email", email)}));
    if (!rows.empty()) found = std::move(rows.front());
  });
  return found;
}

// The same answer for an unknown address and for a wrong password.
const Refusal kInvalidCredentials{400, "invalid_credentials", "Invalid login credentials"};
const Refusal kLinkExpired{403, "otp_expired", "Email link is invalid or has expired"};

}  // namespace

namespace {

// One or two hashing threads, and never so many waiting hashes that they
// hold every request worker: reads, writes and /health keep some.
int hash_threads() { return std::thread::hardware_concurrency() >= 4 ? 2 : 1; }
// Request workers minus two, but at least one: 8 workers allow 6 waiting hashes, 2 workers allow
// 1.
std::size_t hash_capacity(const config::Settings& s) {
  return static_cast<std::size_t>(std::max(1, s.request_workers() - 2));
}

// Each limit counts per client address and e-mail together, per e-mail
// (a ceiling that stops strangers but not an address that signed in to the
// account before) and per address over all e-mails.
SignInLimits password_limits(const config::Settings& s) {
  // per_address is not set here, so it keeps the default value of SignInLimits.
  SignInLimits l;
  l.per_pair = s.signin_per_client;
  l.per_email = s.signin_per_email;
  l.window = std::chrono::seconds(s.signin_window);
  return l;
}

}  // namespace

// The sign-up, mail and reauthentication limiters use fixed figures; only the password limiter
// reads settings. known_ is built with a 30-day span and the figure 50000.
AuthService::AuthService(const Context& ctx)
    : ctx_(ctx),
      limiter_(password_limits(ctx.settings)),
      signup_limiter_(SignInLimits{.per_email = 10, .per_address = 40, .window = std::chrono::minutes(10), .per_pair = 5}),
      mail_limiter_(SignInLimits{.per_email = 10, .per_address = 20, .window = std::chrono::minutes(15), .per_pair = 5}),
      reauth_limiter_(SignInLimits{.per_email = 5, .per_address = 30, .window = std::chrono::minutes(15), .per_pair = 5}),
      known_(std::chrono::hours(24 * 30), 50000),
      hash_pool_(hash_threads(), hash_capacity(ctx.settings)),
      sessions_(ctx.store, std::chrono::seconds(ctx.settings.access_token_ttl)),
      mailer_(ctx.settings),
      external_(std::make_unique<ExternalSignIn>(ctx)) {
  // libsodium is started before any hash is made. dummy_hash_ hashes a random token that no caller
  // was given, so checks for accounts without a password cost as much as real ones.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  dummy_hash_ = hash_password(new_opaque_token());
}

// Blocks the request thread until the pool has run the hash. An empty result means the pool is
// full, and the request is refused with 429.
std::string AuthService::hash(const std::string& password) {
  auto h = hash_pool_.run<std::string>([&password] { return hash_password(password); });
  if (!h) throw kBusy;
  return std::move(*h);
}

std::string AuthService::limited_address(const http::Request& req) const {
  // The client address takes trusted proxies into account, and limit_key turns it into the key the
  // limiters count under.
  return limit_key(client_address(req, ctx_.settings.trusted_proxies));
}

void AuthService::limit(SignInLimiter& limiter, const std::string& email, const http::Request& req) {
  const std::string address = limited_address(req);
  // Whether this pair is known lets the limiter give a client that has signed in to this account
  // before its own allowance. A refusal carries the wait in whole seconds in Retry-After and
  // rounded to minutes in the text.
  if (auto wait = limiter.begin(email, address, known_.contains(email, address), Clock::now())) {
    throw Refusal{429, "over_request_rate_limit",
                  "Trop de demandes depuis cette adresse ou pour cet e-mail. Réessayez dans " + wait_text(*wait) + ".",
                  {},
                  {{"Retry-After", std::to_string(wait->count())}}};
  }
}

// The signed-in caller. Statuses and codes follow the auth server: no token
// 401, a bad or expired one 403 bad_jwt, an ended session 403 session_not_found.
Claims AuthService::authenticate(const http::Request& req) {
  auto token = bearer_token(req);
  if (!token) throw Refusal{401, "no_authorization", "This endpoint requires a valid Bearer token"};
  auto claims = verify_jwt(*token, ctx_.keys.jwt_secret, now_seconds());
  // Role must be "authenticated" and sub a UUID. Then sessions_.open must confirm the session
  // exists and belongs to sub.
  if (!claims || claims->role != "authenticated" || !is_uuid(claims->sub))
    throw Refusal{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, or the token has expired"};
  // A token outside any session could not be revoked at sign-out.
  if (!is_uuid(claims->session_id) || !sessions_.open(claims->session_id, claims->sub))
    throw Refusal{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
  return std::move(*claims);
}

// Used for requests outside this service. It stays silent (nullopt) when there is no token, a
// token that fails verification or a role other than authenticated, leaving those to the caller's
// own checks. It also stays silent when the session is still open. A session lookup that throws
// gives 503; an ended session gives 401 with WWW-Authenticate invalid_token.
std::optional<http::Response> AuthService::refuse_ended_session(const http::Request& req) {
  auto token = bearer_token(req);
  if (!token) return std::nullopt;
  auto claims = verify_jwt(*token, ctx_.keys.jwt_secret, now_seconds());
  if (!claims || claims->role != "authenticated") return std::nullopt;
  try {
    if (is_uuid(claims->session_id) && sessions_.open(claims->session_id, claims->sub)) return std::nullopt;
  } catch (const std::exception&) {
    return http::Response::json(503, "{\"code\":\"PGRST000\",\"message\":\"Le serveur est momentanément occupé, réessayez.\",\"details\":null,\"hint\":null}");
  }
  http::Response res = http::Response::json(
      401, "{\"code\":\"PGRST301\",\"error\":\"session_not_found\",\"message\":\"Session terminée : reconnectez-vous.\",\"details\":null,\"hint\":null}");
  res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  return res;
}

AuthService::~AuthService() = default;

http::Response AuthService::handle(const http::Request& req, std::string_view path) {
  // Drops one trailing slash: "/user/" becomes "/user", while "/" is kept.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // only returns when the method is listed. Otherwise it throws 405 with an Allow header listing
  // the methods, echoing at most 16 characters of the method that was sent.
  auto only = [&](std::initializer_list<const char*> methods) {
    std::string allowed;
    for (const char* m : methods) {
      if (req.method == m) return;
      allowed += (allowed.empty() ? "" : ", ") + std::string(m);
    }
    throw Refusal{405, "method_not_allowed", "Méthode " + req.method.substr(0, 16) + " non prise en charge ici.", {},
                  {{"Allow", allowed}}};
  };
  try {
    if (path == "/signup") {
      only({"POST"});
      return signup(req);
    }
    if (path == "/token") {
      only({"POST"});
      return token(req);
    }
    if (path == "/user") {
      only({"GET", "PUT"});
      return req.method == "GET" ? get_user(req) : update_user(req);
    }
    if (path == "/reauthenticate") {
      only({"GET", "POST"});
      return reauthenticate(req);
    }
    if (path == "/logout") {
      only({"POST"});
      return logout(req);
    }
    if (path == "/verify") {
      only({"GET", "POST"});
      return verify(req);
    }
    if (path == "/resend") {
      only({"POST"});
      return resend(req);
    }
    if (path == "/recover") {
      only({"POST"});
      return recover(req);
    }
    if (path == "/authorize") {
      only({"GET"});
      return authorize(req);
    }
    if (path == "/callback") {
      only({"GET"});
      return external_->callback(req);
    }
    if (path == "/settings") {
      only({"GET"});
      return settings();
    }
    throw Refusal{404, "not_found", "Ce point d'accès du service de comptes n'existe pas."};
  } catch (const Refusal& r) {
    return error_response(r);
  } catch (const store::DbError& e) {
    // SQLSTATE 40001 is a serialization failure; it is answered 503 so the client retries, and
    // every other store or internal error gives 500.
    if (e.code == "40001")
      return error_response({503, "request_timeout", "Le serveur est momentanément occupé, réessayez."});
    return error_response({500, "unexpected_failure", "Erreur interne du service de comptes."});
  } catch (const std::exception&) {
    return error_response({500, "unexpected_failure", "Erreur interne du service de comptes."});
  }
}

// Validation and the sign-up rate limit come before any lookup or hash, so a throttled or
// malformed request costs no hashing.
http::Response AuthService::signup(const http::Request& req) {
  json::object body = parse_object(req);
  std::string email = checked_email(body);
  std::optional<std::string> password = text_field(body, "password");
  check_new_password(password);
  json::object metadata;
  if (const json::value* data = body.if_contains("data"); data && !data->is_null()) {
    if (!data->is_object()) throw Refusal{400, "validation_failed", "Le champ « data » doit être un objet JSON."};
    metadata = data->as_object();
  }
  limit(signup_limiter_, email, req);
  const bool confirm = ctx_.settings.confirm_email;
  const std::string redirect_to = query_param(req, "redirect_to");

  const Refusal already{422, "user_already_exists", "User already registered"};
  // Spares the slow hash for a known address; the unique index still decides.
  std::optional<store::Row> existing = find_user_by_email(ctx_.store, email);
  // Without confirmation an existing address is refused at once. With confirmation the answer
  // stays the same as for a new address.
  if (existing && !confirm) throw already;
  // Hashed even for an address that has an account, so that the answer
  // takes as long as for a new one.
  std::string hash_text = hash(*password);

  const std::int64_t now_ms = now_millis();
  const std::string now = iso_from_millis(now_ms);
  std::string link_token;

  if (existing) {
    // Nothing of an existing account changes: whoever signs up again may
    // not be its owner, and a pending account keeps the password its first
    // sign-up chose. A pending one gets its confirmation link mailed again,
    // the same link, so the one already sent keeps working. Answered like a
    // new sign-up, with an id of its own, so that nobody learns which
    // addresses have an account.
    ctx_.store.write([&](store::Transaction& tx) {
      auto rows = tx.select(select_where("auth_users", {eq("id", text_of(*existing, "id"))}));
      // An account already confirmed gets nothing: no mail and no change.
      if (rows.empty() || is_set(rows.front(), "email_confirmed_at")) return;
      link_token = renew_link(tx, rows.front(), LinkKind::signup, ctx_.keys.jwt_secret, now);
    });
    // Sign-ups per address are limited like sign-ups, not like mail requests.
    if (!link_token.empty())
      mailer_.send(LinkKind::signup, email, verify_link(ctx_.settings, LinkKind::signup, link_token, redirect_to));
    // A freshly generated id, so the answer matches a new sign-up and reveals nothing about the
    // stored account.
    json::object fake = user_json(store::Row{{"id", new_uuid()}, {"email", email}, {"confirmation_sent_at", now},
                                             {"raw_user_meta_data", metadata}, {"created_at", now}, {"updated_at", now}});
    return private_json(200, fake);
  }

  store::Row row{{"id", new_uuid()},
                 {"email", email},
                 {"encrypted_password", hash_text},
                 {"raw_app_meta_data", json::object{{"provider", "email"}, {"providers", json::array{"email"}}}},
                 {"raw_user_meta_data", metadata},
                 {"created_at", now},
                 {"updated_at", now}};
  if (confirm) {
    // The link token is derived from the JWT secret, the kind, the user id and the password hash.
    // Only its SHA-256 digest is stored, and verify looks the link up by that digest.
    link_token = derived_link_token(ctx_.keys.jwt_secret, LinkKind::signup, text_of(row, "id"), hash_text);
    row["confirmation_token"] = sha256_hex(link_token);
    row["confirmation_sent_at"] = now;
  } else {
    // Accepted without proof: the account works, but its mailbox is not
    // proven (operator rights wait for that).
    row["email_confirmed_at"] = now;
    row["last_sign_in_at"] = now;
  }

  store::Row user;
  SessionGrant grant;
  try {
    ctx_.store.write([&](store::Transaction& tx) {
      store::Insert insert;
      insert.table = "auth_users";
      insert.rows = {row};
      insert.returning = true;
      user = tx.insert(insert).at(0);
      // Without confirmation the account gets a session and a refresh token in the same
      // transaction as the insert.
      if (!confirm) {
        grant.session_id = open_session(tx, text_of(user, "id"), now);
        grant.refresh_token = issue_refresh_token(tx, text_of(user, "id"), grant.session_id, now);
      }
    });
  } catch (const store::DbError& e) {
    // 23505 is a unique violation. An address taken between the lookup and the insert gets the
    // same refusal as one found by the lookup.
    if (e.code == "23505") throw already;
    throw;
  }
  if (confirm) {
    mailer_.send(LinkKind::signup, email, verify_link(ctx_.settings, LinkKind::signup, link_token, redirect_to));
    return private_json(200, user_json(user));
  }
  // This client address created the account, so it counts as known for later sign-ins.
  known_.remember(email, limited_address(req));
  return private_json(200, session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl,
                                        now_ms / 1000));
}

http::Response AuthService::token(const http::Request& req) {
  // grant_type comes from the query string, not the body.
  std::string grant_type = query_param(req, "grant_type");
  if (grant_type == "password") return password_grant(req);
  if (grant_type == "refresh_token") return refresh_grant(req);
  if (grant_type == "pkce") return pkce_grant(req);
  throw Refusal{400, "unsupported_grant_type",
                "Type d'autorisation non pris en charge : « password », « refresh_token » ou « pkce » attendu."};
}

http::Response AuthService::pkce_grant(const http::Request& req) {
  json::object body = parse_object(req);
  std::string code = text_field(body, "auth_code").value_or("");
  std::string verifier = text_field(body, "code_verifier").value_or("");
  if (code.empty() || verifier.empty())
    throw Refusal{400, "validation_failed", "Le code d'autorisation et le vérificateur PKCE sont obligatoires."};
  const std::int64_t now_ms = now_millis();
  const std::string now = iso_from_millis(now_ms);
  RedeemedCode redeemed;
  store::Row user;
  SessionGrant grant;
  ctx_.store.write([&](store::Transaction& tx) {
    redeemed = redeem_flow_code(tx, code, verifier, now_ms);
    // A spent code stays spent even when the verifier was wrong.
    if (redeemed.status != CodeRedemption::ok) return;
    auto users = tx.select(select_where("auth_users", {eq("id", redeemed.user_id)}));
    if (users.empty()) {
      redeemed.status = CodeRedemption::unknown;
      return;
    }
    user = std::move(users.front());
    grant.session_id = open_session(tx, redeemed.user_id, now);
    grant.refresh_token = issue_refresh_token(tx, redeemed.user_id, grant.session_id, now);
  });
  // Checked after the write so that the code is spent in the database whatever the outcome. A code
  // whose user has gone is answered like an unknown one (404).
  switch (redeemed.status) {
    case CodeRedemption::ok: break;
    case CodeRedemption::unknown:
      throw Refusal{404, "flow_state_not_found", "Code d'autorisation inconnu ou déjà utilisé."};
    case CodeRedemption::expired:
      throw Refusal{400, "flow_state_expired", "Le code d'autorisation a expiré : recommencez la connexion."};
    case CodeRedemption::bad_verifier:
      throw Refusal{400, "bad_code_verifier", "Le vérificateur PKCE ne correspond pas au code d'autorisation."};
  }
  return private_json(200, session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl,
                                        now_ms / 1000));
}

http::Response AuthService::password_grant(const http::Request& req) {
  json::object body = parse_object(req);
  std::string email = normalize_email(text_field(body, "email").value_or(""));
  std::optional<std::string> password = text_field(body, "password");
  if (email.empty() || !password || password->empty())
    throw Refusal{400, "validation_failed", "L'adresse e-mail et le mot de passe sont obligatoires."};
  // A malformed address or an over-long password gets the generic refusal before the limiter, so
  // it is not counted as an attempt.
  if (!is_valid_email(email) || password->size() > kMaxPasswordBytes) throw kInvalidCredentials;
  const std::string address = limited_address(req);

  // Counted before any password check, so that parallel guesses cannot all
  // pass, and refused before it, so that a locked account costs nothing.
  const Clock::time_point attempt = Clock::now();
  if (auto wait = limiter_.begin(email, address, known_.contains(email, address), attempt)) {
    throw Refusal{429, "over_request_rate_limit",
                  "Trop de tentatives de connexion échouées. Réessayez dans " + wait_text(*wait) + ".",
                  {},
                  {{"Retry-After", std::to_string(wait->count())}}};
  }
  // Until a password has been checked, the attempt is given back whatever
  // stops it (a busy pool, a database failure): neither failure nor success.
  bool checked = false;
  // The destructor runs on every exit from password_grant. Until checked turns true, the attempt
  // is handed back with not_tried. After that it stays counted, unless succeeded records a match.
  struct GiveBack {
    SignInLimiter& limiter;
    const std::string& email;
    const std::string& address;
    Clock::time_point at;
    const bool& checked;
    ~GiveBack() {
      if (!checked) limiter.not_tried(email, address, at);
    }
  } give_back{limiter_, email, address, attempt, checked};

  std::optional<store::Row> found = find_user_by_email(ctx_.store, email);
  std::string stored_hash = found ? text_of(*found, "encrypted_password") : std::string();
  // An unknown address is checked against dummy_hash_, so it takes as long as a wrong password.
  const std::string& checked_hash = stored_hash.empty() ? dummy_hash_ : stored_hash;
  auto check = hash_pool_.run<PasswordCheck>([&] { return verify_password(checked_hash, *password); });
  if (!check) throw kBusy;
  checked = true;
  if (stored_hash.empty() || *check == PasswordCheck::mismatch) throw kInvalidCredentials;
  limiter_.succeeded(email, address, attempt);
  known_.remember(email, address);

  // Checked only after a correct password, so only someone who knows the password learns the
  // address is unconfirmed.
  if (!is_set(*found, "email_confirmed_at"))
    throw Refusal{400, "email_not_confirmed",
                  "Adresse e-mail non confirmée : ouvrez le lien reçu par e-mail, ou demandez-en un nouveau."};

  // The rehash runs outside the transaction and may still throw kBusy after the success has been
  // recorded.
  std::string rehashed = *check == PasswordCheck::match_needs_rehash ? hash(*password) : std::string();
  const std::int64_t now_ms = now_millis();
  const std::string now = iso_from_millis(now_ms);
  const std::string user_id = text_of(*found, "id");
  store::Row user;
  SessionGrant grant;
  ctx_.store.write([&](store::Transaction& tx) {
    store::Row changes{{"last_sign_in_at", now}, {"updated_at", now}};
    if (!rehashed.empty()) changes["encrypted_password"] = rehashed;
    // Matching on the hash that was checked makes the update fail if the password changed since it
    // was read.
    store::Update update =
        update_where("auth_users", changes, {eq("id", user_id), eq("encrypted_password", stored_hash)});
    update.returning = true;
    auto rows = tx.update(update);
    // Deleted, or its password changed, since it was read.
    if (rows.empty()) throw kInvalidCredentials;
    user = std::move(rows.front());
    grant.session_id = open_session(tx, user_id, now);
    grant.refresh_token = issue_refresh_token(tx, user_id, grant.session_id, now);
  });
  return private_json(200, session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl,
                                        now_ms / 1000));
}

// Rotation: the presented token is revoked, the session's updated_at is touched and a new refresh
// token is issued for the same session, all in one transaction.
http::Response AuthService::refresh_grant(const http::Request& req) {
  json::object body = parse_object(req);
  std::string token = text_field(body, "refresh_token").value_or("");
  if (token.empty()) throw Refusal{400, "validation_failed", "Le jeton de rafraîchissement est obligatoire."};
  const Refusal not_found{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
  if (token.size() > kMaxOpaqueTokenBytes) throw not_found;

  const std::string digest = sha256_hex(token);
  const std::int64_t now_ms = now_millis();
  const std::string now = iso_from_millis(now_ms);
  std::string reused_session;
  store::Row user;
  SessionGrant grant;
  ctx_.store.write([&](store::Transaction& tx) {
    auto rows = tx.select(select_where("auth_refresh_tokens", {eq("token_hash", digest)}));
    // Thrown inside the write, so nothing is kept; nothing had changed yet anyway.
    if (rows.empty()) throw not_found;
    const store::Row& stored = rows.front();
    const std::string session_id = text_of(stored, "session_id");
    const std::string user_id = text_of(stored, "user_id");
    const json::value* revoked = stored.if_contains("revoked");
    if (revoked && revoked->is_bool() && revoked->get_bool()) {
      // A rotated token came back: someone holds a copy. End the whole
      // session (its tokens go with it) and keep that change.
      tx.remove(delete_where("auth_sessions", {eq("id", session_id)}));
      reused_session = session_id;
      // Returns normally rather than throwing, so the session deletion is committed; the refusal
      // is thrown after the write.
      return;
    }
    tx.update(update_where("auth_refresh_tokens", {{"revoked", true}, {"updated_at", now}}, {eq("token_hash", digest)}));
    tx.update(update_where("auth_sessions", {{"updated_at", now}}, {eq("id", session_id)}));
    auto users = tx.select(select_where("auth_users", {eq("id", user_id)}));
    // Throwing here rolls back the revocation, so the presented token stays usable.
    if (users.empty()) throw not_found;
    user = std::move(users.front());
    grant.session_id = session_id;
    grant.refresh_token = issue_refresh_token(tx, user_id, session_id, now);
  });
  if (!reused_session.empty()) {
    // Its access tokens stop too, not only its refresh tokens.
    sessions_.ended({reused_session});
    throw Refusal{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
  }
  return private_json(200, session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl,
                                        now_ms / 1000));
}

http::Response AuthService::get_user(const http::Request& req) {
  Claims caller = authenticate(req);
  store::Row user;
  ctx_.store.read([&](store::Transaction& tx) {
    auto users = tx.select(select_where("auth_users", {eq("id", caller.sub)}));
    if (users.empty()) throw Refusal{403, "user_not_found", "User from sub claim in JWT does not exist"};
    user = std::move(users.front());
  });
  return private_json(200, user_json(user));
}

// A change of password, or of address where no link proves the new one,
// needs more than the session: whoever stole an access token must not keep
// the account. Accepted proofs: the current password, the code mailed by
// /reauthenticate, or a session a recovery link opened minutes ago (password
// only). Without a mail server the current password is the only proof.
void AuthService::require_proof(const http::Request& req, const Claims& caller, const store::Row& user,
                                const json::object& body, bool password_only) {
  const std::optional<std::string> nonce = text_field(body, "nonce");
  const std::optional<std::string> current = text_field(body, "current_password");
  const std::int64_t now_ms = now_millis();
  // A session opened by a recovery link counts as proof only for a password-only change, and only
  // when neither a nonce nor a current password is given.
  if (password_only && (!nonce || nonce->empty()) && (!current || current->empty())) {
    bool recovering = false;
    ctx_.store.read([&](store::Transaction& tx) { recovering = in_recovery_window(tx, caller.session_id, now_ms); });
    if (recovering) return;
  }
  // A nonce, when given, decides alone: a wrong one is refused even if a correct current password
  // is also present.
  if (nonce && !nonce->empty()) {
    CodeCheck check = CodeCheck::wrong;
    ctx_.store.write([&](store::Transaction& tx) {
      check = check_reauth_code(tx, ctx_.keys.jwt_secret, caller.sub, *nonce, now_ms);
    });
    if (check == CodeCheck::ok) return;
    throw Refusal{400, "reauthentication_not_valid",
                  check == CodeCheck::expired
                      ? "Ce code n'est plus valable : demandez-en un nouveau."
                      : "Code de confirmation incorrect (au bout de cinq essais, il faut en demander un nouveau)."};
  }
  if (current && !current->empty()) {
    const std::string address = client_address(req, ctx_.settings.trusted_proxies);
    const Clock::time_point began = Clock::now();
    // Counted per user id and raw client address, with known set to false. A busy pool hands the
    // attempt back; a mismatch stays counted.
    if (auto wait = reauth_limiter_.begin(caller.sub, address, false, began))
      throw Refusal{429, "over_request_rate_limit",
                    "Trop d'essais de mot de passe actuel. Réessayez dans " + wait_text(*wait) + ".",
                    {},
                    {{"Retry-After", std::to_string(wait->count())}}};
    const std::string stored = text_of(user, "encrypted_password");
    const std::string& checked = stored.empty() ? dummy_hash_ : stored;
    // An over-long current password counts as a mismatch without using the pool.
    auto check = current->size() > kMaxPasswordBytes
                     ? std::optional<PasswordCheck>(PasswordCheck::mismatch)
                     : hash_pool_.run<PasswordCheck>([&] { return verify_password(checked, *current); });
    if (!check) {
      reauth_limiter_.not_tried(caller.sub, address, began);
      throw kBusy;
    }
    if (stored.empty() || *check == PasswordCheck::mismatch)
      throw Refusal{400, "current_password_mismatch", "Le mot de passe actuel est incorrect."};
    reauth_limiter_.succeeded(caller.sub, address, began);
    return;
  }
  throw Refusal{400, "reauthentication_needed",
                mailer_.enabled()
                    ? "Pour cette modification, saisissez votre mot de passe actuel ou le code reçu par e-mail."
                    : "Pour cette modification, saisissez votre mot de passe actuel."};
}

// Accepts GET or POST. Requests are limited by the account's e-mail address under mail_limiter_.
http::Response AuthService::reauthenticate(const http::Request& req) {
  Claims caller = authenticate(req);
  std::optional<store::Row> user;
  ctx_.store.read([&](store::Transaction& tx) {
    auto rows = tx.select(select_where("auth_users", {eq("id", caller.sub)}));
    if (!rows.empty()) user = std::move(rows.front());
  });
  if (!user) throw Refusal{403, "user_not_found", "User from sub claim in JWT does not exist"};
  if (!mailer_.enabled())
    throw Refusal{400, "email_sending_disabled",
                  "Ce serveur n'envoie pas d'e-mails : confirmez avec votre mot de passe actuel."};
  const std::string email = text_of(*user, "email");
  limit(mail_limiter_, email, req);
  const std::string code = new_reauth_code();
  ctx_.store.write([&](store::Transaction& tx) {
    // Only a digest keyed by the JWT secret and the user id is stored, and it is stored before
    // sending. If sending fails, that code remains stored.
    store_reauth_code(tx, caller.sub, reauth_digest(ctx_.keys.jwt_secret, caller.sub, code), now_iso());
  });
  // false means the mailer refused the message (sending off, a bad message or a full queue), not
  // that delivery failed.
  if (!mailer_.send_code(email, code))
    throw Refusal{503, "email_send_failed", "Le code n'a pas pu être envoyé : réessayez dans un instant."};
  return private_json(200, json::object{});
}

http::Response AuthService::update_user(const http::Request& req) {
  Claims caller = authenticate(req);
  json::object body = parse_object(req);
  std::optional<std::string> password = text_field(body, "password");
  std::optional<std::string> new_email;
  if (body.if_contains("email") && !body.at("email").is_null()) new_email = checked_email(body);
  const json::value* data = body.if_contains("data");
  if (data && !data->is_null() && !data->is_object())
    throw Refusal{400, "validation_failed", "Le champ « data » doit être un objet JSON."};
  // All input is checked before any database read.
  if (password) check_new_password(password);

  std::optional<store::Row> current;
  ctx_.store.read([&](store::Transaction& tx) {
    auto users = tx.select(select_where("auth_users", {eq("id", caller.sub)}));
    if (!users.empty()) current = std::move(users.front());
  });
  if (!current) throw Refusal{403, "user_not_found", "User from sub claim in JWT does not exist"};
  const std::string current_email = text_of(*current, "email");
  // Asking for the current address again counts as no address change.
  if (new_email && *new_email == current_email) new_email.reset();
  // Where accounts confirm their address, a new one is confirmed from both
  // mailboxes; elsewhere it takes effect at once, after a proof.
  const bool by_links = ctx_.settings.confirm_email;
  if (new_email && by_links && !mailer_.enabled())
    throw Refusal{400, "email_sending_disabled",
                  "L'envoi d'e-mails n'est pas configuré sur ce serveur : l'adresse ne peut pas être changée."};
  if (new_email) {
    // Limited on the current address, and refused when another account already holds the new one.
    // The unique index catches the same case if it happens after this check.
    limit(mail_limiter_, current_email, req);
    if (find_user_by_email(ctx_.store, *new_email))
      throw Refusal{422, "email_exists", "Cette adresse e-mail est déjà utilisée par un autre compte."};
  }
  // A proof is needed for a password change or an address change without links. password_only is
  // true only when no address changes, so a recovery window covers only a pure password change.
  if (password || (new_email && !by_links)) require_proof(req, caller, *current, body, password && !new_email);
  // Hashed outside the write transaction so the slow hash does not hold it open.
  const std::string hash_text = password ? hash(*password) : std::string();

  const std::string now = now_iso();
  std::string new_link, current_link;
  std::vector<std::string> ended;
  store::Row user;
  try {
    ctx_.store.write([&](store::Transaction& tx) {
      store::Row changes{{"updated_at", now}};
      if (password) {
        changes["encrypted_password"] = hash_text;
        // Whoever else held the account is signed out; this session stays.
        ended = end_sessions(tx, caller.sub, caller.session_id);
        close_recovery_window(tx, caller.session_id);
      }
      // A shallow merge: {"a":1,"b":2} merged with {"b":3} gives {"a":1,"b":3}; nested objects are
      // replaced whole.
      if (data && data->is_object()) {
        json::object merged;
        if (const json::value* m = current->if_contains("raw_user_meta_data"); m && m->is_object()) merged = m->as_object();
        for (const auto& [k, v] : data->as_object()) merged[k] = v;
        changes["raw_user_meta_data"] = merged;
      }
      if (new_email && by_links) {
        // Changed once both links are opened: the one sent to the new
        // address and the one sent to the current address.
        new_link = new_opaque_token();
        current_link = new_opaque_token();
        changes["email_change"] = *new_email;
        changes["email_change_token"] = sha256_hex(new_link);
        changes["email_change_token_current"] = sha256_hex(current_link);
        changes["email_change_sent_at"] = now;
      } else if (new_email) {
        // Changed without proof of the new mailbox: it is not proven, and
        // operator rights bound to the old address are released.
        changes["email"] = *new_email;
        changes["email_proven_at"] = nullptr;
        // Any admin_users row bound to this user is unbound.
        tx.update(update_where("admin_users", {{"user_id", nullptr}}, {eq("user_id", caller.sub)}));
      }
      store::Update update = update_where("auth_users", changes, {eq("id", caller.sub)});
      update.returning = true;
      auto rows = tx.update(update);
      if (rows.empty()) throw Refusal{403, "user_not_found", "User from sub claim in JWT does not exist"};
      user = std::move(rows.front());
    });
  } catch (const store::DbError& e) {
    // Another account took the new address between the check and this write.
    if (e.code == "23505") throw Refusal{422, "email_exists", "Cette adresse e-mail est déjà utilisée par un autre compte."};
    throw;
  }
  if (!ended.empty()) sessions_.ended(ended);
  const std::string redirect_to = query_param(req, "redirect_to");
  if (!new_link.empty()) {
    mailer_.send(LinkKind::email_change, *new_email,
                 verify_link(ctx_.settings, LinkKind::email_change, new_link, redirect_to));
    mailer_.send(LinkKind::email_change_current, current_email,
                 verify_link(ctx_.settings, LinkKind::email_change_current, current_link, redirect_to));
  }
  // The owner hears of every change at the address the account had.
  if (password) mailer_.send_notice(Notice::password_changed, text_of(user, "email"));
  if (new_email && !by_links) mailer_.send_notice(Notice::email_changed, current_email, *new_email);
  return private_json(200, user_json(user));
}

http::Response AuthService::logout(const http::Request& req) {
  Claims caller = authenticate(req);
  std::string scope = query_param(req, "scope");
  if (scope.empty()) scope = "global";
  // An empty scope means global. local ends only this session, others ends every session but this
  // one, and global ends them all.
  if (scope != "global" && scope != "local" && scope != "others")
    throw Refusal{400, "validation_failed", "Portée de déconnexion inconnue : « global », « local » ou « others » attendu."};
  const std::string& user_id = caller.sub;
  const std::string& session_id = caller.session_id;
  std::vector<std::string> ended;
  ctx_.store.write([&](store::Transaction& tx) {
    // Checked again inside the write, because authenticate's session check ran in a separate
    // transaction.
    if (tx.count("auth_sessions", {eq("id", session_id), eq("user_id", user_id)}) == 0)
      throw Refusal{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
    if (scope == "local") {
      store::Delete q = delete_where("auth_sessions", {eq("id", session_id)});
      tx.remove(q);
      ended = {session_id};
    } else {
      ended = end_sessions(tx, user_id, scope == "others" ? session_id : std::string());
    }
  });
  sessions_.ended(ended);
  return http::Response::empty(204);
}

// The limiter is applied before the lookup, so unknown addresses cost the same as known ones.
http::Response AuthService::resend(const http::Request& req) {
  json::object body = parse_object(req);
  std::string type = text_field(body, "type").value_or("");
  if (type != "signup" && type != "email_change")
    throw Refusal{400, "validation_failed", "Type de renvoi non pris en charge : « signup » ou « email_change » attendu."};
  std::string email = checked_email(body);
  if (!mailer_.enabled())
    throw Refusal{400, "email_sending_disabled", "L'envoi d'e-mails n'est pas configuré sur ce serveur."};
  limit(mail_limiter_, email, req);
  const std::string now = now_iso();
  std::string link_token = new_opaque_token();
  const LinkKind kind = type == "signup" ? LinkKind::signup : LinkKind::email_change;
  std::string to;
  ctx_.store.write([&](store::Transaction& tx) {
    auto users = tx.select(select_where("auth_users", {eq("email", email)}));
    if (users.empty()) return;
    const store::Row& u = users.front();
    if (kind == LinkKind::signup) {
      if (is_set(u, "email_confirmed_at")) return;
      // The link already sent, mailed again: it keeps working.
      link_token = renew_link(tx, u, LinkKind::signup, ctx_.keys.jwt_secret, now);
      to = email;
    } else {
      if (!is_set(u, "email_change")) return;
      // Only the new-address token is replaced. The current-address token and its link stay as
      // they were, and the mail goes to the pending address.
      tx.update(update_where("auth_users", {{"email_change_token", sha256_hex(link_token)}, {"email_change_sent_at", now}},
                             {eq("id", text_of(u, "id"))}));
      to = text_of(u, "email_change");
    }
  });
  // The same answer whether or not anything was sent.
  if (!to.empty()) mailer_.send(kind, to, verify_link(ctx_.settings, kind, link_token, query_param(req, "redirect_to")));
  return private_json(200, json::object{});
}

// Checked and limited before the lookup; an unknown address gets the same empty answer with no
// mail.
http::Response AuthService::recover(const http::Request& req) {
  json::object body = parse_object(req);
  std::string email = checked_email(body);
  if (!mailer_.enabled())
    throw Refusal{400, "email_sending_disabled",
                  "L'envoi d'e-mails n'est pas configuré sur ce serveur : la réinitialisation du mot de passe est impossible."};
  limit(mail_limiter_, email, req);
  const std::string now = now_iso();
  std::string link_token;
  bool known = false;
  ctx_.store.write([&](store::Transaction& tx) {
    auto users = tx.select(select_where("auth_users", {eq("email", email)}));
    if (users.empty()) return;
    // Asked again, the pending link is mailed again rather than replaced, so
    // that no request, the owner's or anyone's, voids a link already sent.
    link_token = renew_link(tx, users.front(), LinkKind::recovery, ctx_.keys.jwt_secret, now);
    known = true;
  });
  // The same answer whether or not the address has an account.
  if (known)
    mailer_.send(LinkKind::recovery, email,
                 verify_link(ctx_.settings, LinkKind::recovery, link_token, query_param(req, "redirect_to")));
  return private_json(200, json::object{});
}

http::Response AuthService::verify(const http::Request& req) {
  // A GET is a link opened from a mailbox, with the raw token in the query. A POST sends
  // token_hash, or token together with email. Either value is then looked up through its SHA-256
  // digest.
  const bool by_link = req.method == "GET";
  std::string type, secret, email, redirect_to;
  if (by_link) {
    type = query_param(req, "type");
    secret = query_param(req, "token");
    redirect_to = query_param(req, "redirect_to");
  } else {
    json::object body = parse_object(req);
    type = text_field(body, "type").value_or("");
    secret = text_field(body, "token_hash").value_or("");
    if (secret.empty()) {
      secret = text_field(body, "token").value_or("");
      email = normalize_email(text_field(body, "email").value_or(""));
      if (!secret.empty() && email.empty())
        throw Refusal{400, "validation_failed", "L'adresse e-mail est obligatoire avec un code de confirmation."};
    }
  }
  // Each kind of link has its own column, so that one cannot pass for another.
  const char* token_column = nullptr;
  const char* sent_column = nullptr;
  // "email" is accepted as another name for signup.
  if (type == "signup" || type == "email") {
    token_column = "confirmation_token", sent_column = "confirmation_sent_at";
  } else if (type == "recovery") {
    token_column = "recovery_token", sent_column = "recovery_sent_at";
  } else if (type == "email_change") {
    token_column = "email_change_token", sent_column = "email_change_sent_at";
  } else {
    throw Refusal{400, "validation_failed",
                  "Type de vérification non pris en charge : « signup », « recovery » ou « email_change » attendu."};
  }
  if (secret.empty()) throw Refusal{400, "validation_failed", "Le jeton de confirmation est obligatoire."};

  const std::int64_t now_ms = now_millis();
  const std::string now = iso_from_millis(now_ms);
  // Links sent before this instant have expired. Example: at 12:00 the cutoff is 11:00, since
  // kLinkLifeMillis is one hour.
  const std::string oldest_valid = iso_from_millis(now_ms - kLinkLifeMillis);
  bool confirmed = false;
  // An address change confirmed from one of its two mailboxes so far.
  bool half_confirmed = false;
  std::string former_email;
  Refusal failure = kLinkExpired;
  store::Row user;
  SessionGrant grant;
  // A secret over the size limit is not looked up and ends in kLinkExpired.
  if (secret.size() <= kMaxOpaqueTokenBytes) {
    try {
      ctx_.store.write([&](store::Transaction& tx) {
        auto rows = tx.select(select_where("auth_users", {eq(token_column, sha256_hex(secret))}));
        const bool email_change = std::string_view(token_column) == "email_change_token";
        const char* other_column = email_change ? "email_change_token_current" : nullptr;
        // After the swap, token_column is the current-address column and other_column the
        // new-address column. is_set(other_column) then asks whether the other link is still
        // unopened.
        if (rows.empty() && email_change) {
          // The link sent to the address the account had.
          std::swap(token_column, other_column);
          rows = tx.select(select_where("auth_users", {eq(token_column, sha256_hex(secret))}));
        }
        if (rows.empty()) return;
        const store::Row& pending = rows.front();
        const std::string user_id = text_of(pending, "id");
        // For a POST carrying an email, a mismatch returns before the token is spent.
        if (!email.empty() && text_of(pending, "email") != email) return;
        // Single use: spent even when it came too late.
        tx.update(update_where("auth_users", {{token_column, nullptr}}, {eq("id", user_id)}));
        // Timestamps are stored normalised, so text order is time order.
        if (text_of(pending, sent_column) < oldest_valid) return;
        // The other link is still pending: this one is spent and the change waits for that one.
        if (email_change && is_set(pending, other_column)) {
          half_confirmed = true;
          return;
        }
        store::Row changes{{"last_sign_in_at", now}, {"updated_at", now}};
        std::string proven_email = text_of(pending, "email");
        if (!is_set(pending, "email_confirmed_at")) changes["email_confirmed_at"] = now;
        if (email_change) {
          former_email = proven_email;
          proven_email = text_of(pending, "email_change");
          // An empty pending address ends the transaction without confirming. This return is
          // normal, so the spent token is still committed.
          if (proven_email.empty()) return;
          changes["email"] = proven_email;
          changes["email_change"] = nullptr;
        }
        store::Update update = update_where("auth_users", changes, {eq("id", user_id)});
        update.returning = true;
        user = tx.update(update).at(0);
        mailbox_proven(tx, user_id, proven_email, now);
        user["email_proven_at"] = now;
        grant.session_id = open_session(tx, user_id, now);
        grant.refresh_token = issue_refresh_token(tx, user_id, grant.session_id, now);
        // Opened from a recovery link: a new password may follow without the old one.
        if (type == "recovery") open_recovery_window(tx, grant.session_id, now_ms);
        confirmed = true;
      });
    } catch (const store::DbError& e) {
      // The DbError leaves the write, so none of its changes are kept, including spending the
      // token. Only the unique violation is turned into a 409.
      if (e.code != "23505") throw;
      // The new address was taken by another account meanwhile.
      failure = Refusal{409, "email_exists", "Cette adresse e-mail est déjà utilisée par un autre compte."};
      confirmed = false;
    }
  }

  // Whoever opened the link holds the mailbox: their address keeps its own
  // allowance of sign-in attempts.
  if (confirmed) known_.remember(text_of(user, "email"), limited_address(req));
  // Sent to the former address only once both links have confirmed an address change.
  if (confirmed && !former_email.empty()) mailer_.send_notice(Notice::email_changed, former_email, text_of(user, "email"));
  const char* const kOtherAddress =
      "Lien accepté. Confirmez aussi depuis l'autre adresse : le changement d'adresse aura lieu une fois les deux "
      "liens ouverts.";
  if (!by_link) {
    // A POST caller gets JSON: the half-confirmed message, the failure refusal or a session.
    if (half_confirmed) return private_json(200, json::object{{"code", 200}, {"msg", kOtherAddress}});
    if (!confirmed) throw failure;
    return private_json(200, session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl,
                                          now_ms / 1000));
  }
  // A link opened from the mailbox: back to the application, with the
  // session (or the error) in the fragment, which never reaches a server.
  const std::string target = redirect_target(redirect_to, ctx_.settings);
  std::string fragment;
  if (confirmed) {
    json::object s = session_json(user, grant, ctx_.keys.jwt_secret, ctx_.settings.access_token_ttl, now_ms / 1000);
    // The fragment carries the same fields as the session answer. type "email" is reported as
    // "signup".
    fragment = "access_token=" + form_encode(std::string(s.at("access_token").as_string())) +
               "&expires_at=" + std::to_string(s.at("expires_at").to_number<std::int64_t>()) +
               "&expires_in=" + std::to_string(ctx_.settings.access_token_ttl) +
               "&refresh_token=" + form_encode(grant.refresh_token) + "&token_type=bearer&type=" +
               form_encode(type == "email" ? std::string("signup") : type);
  } else if (half_confirmed) {
    fragment = "message=" + form_encode(kOtherAddress);
  } else {
    // The failure code and message travel in the fragment as well; the 303 answer itself carries
    // no body.
    fragment = "error=access_denied&error_code=" + failure.code + "&error_description=" + form_encode(failure.msg);
  }
  http::Response res = http::Response::empty(303);
  res.set_header("Location", target + "#" + fragment);
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  return res;
}

http::Response AuthService::authorize(const http::Request& req) {
  // The provider name is sanitised before it is checked or echoed back in an error.
  std::string provider = sanitize_provider(query_param(req, "provider"));
  if (provider.empty()) throw Refusal{400, "validation_failed", "Aucun fournisseur de connexion n'est indiqué."};
  if (!external_->configured(provider))
    throw Refusal{400, "validation_failed",
                  "Le fournisseur de connexion « " + provider + " » n'est pas configuré sur ce serveur."};
  AuthorizeRequest request;
  request.provider = provider;
  request.redirect_to = query_param(req, "redirect_to");
  // supabase-js in its PKCE mode sends its own challenge; the session then
  // comes back as a one-time code for POST /token?grant_type=pkce.
  std::string challenge = query_param(req, "code_challenge");
  std::string method = query_param(req, "code_challenge_method");
  // The method is lowercased, so "S256" is accepted as "s256". A challenge sent without a method
  // is treated as plain.
  for (char& c : method)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!challenge.empty() || !method.empty()) {
    if (!is_pkce_value(challenge))
      throw Refusal{400, "validation_failed", "Le défi PKCE (code_challenge) n'est pas valide."};
    if (method.empty()) method = "plain";
    if (method != "s256" && method != "plain")
      throw Refusal{400, "validation_failed", "Méthode PKCE non prise en charge : « s256 » ou « plain » attendu."};
    request.client_challenge = challenge;
    request.client_challenge_method = method;
  }
  return external_->authorize(request);
}

http::Response AuthService::settings() const {
  // Only google and azure reflect the server's configuration; the other providers are reported as
  // off.
  json::object external{{"email", true},
                        {"phone", false},
                        {"anonymous_users", false},
                        {"google", external_->configured("google")},
                        {"azure", external_->configured("azure")},
                        {"apple", false},
                        {"github", false},
                        {"gitlab", false},
                        {"keycloak", false},
                        {"workos", false}};
  json::object body{{"external", external},
                    {"disable_signup", false},
                    {"mailer_autoconfirm", !ctx_.settings.confirm_email},
                    {"phone_autoconfirm", false},
                    {"sms_provider", ""},
                    {"saml_enabled", false}};
  return http::Response::json(200, json::serialize(body));
}

}  // namespace tolvane::server::auth
