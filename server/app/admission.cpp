/*
 * Decides from a request's header and declared length alone whether its body may be read, how
 * large it may be and which account its turn counts against. operator() checks a Bearer token's
 * signature and expiry, names the account after the token's subject or the client address, and
 * answers /health and key refusals at once. For writes under /rest/v1 and /storage/v1, and any
 * call under /functions/v1, it then sets the body limit and a prepared 413 answer, or a 401
 * refusal when a body comes without a valid user. Each prepared answer goes through the router's
 * decorate before it is returned.
 */
#include "app/admission.h"

#include <boost/json.hpp>

#include <strings.h>

#include <algorithm>
#include <string_view>

#include "auth/client_address.h"
#include "auth/jwt.h"
#include "common/clock.h"
#include "rest/api_error.h"
#include "rest/write_budget.h"
#include "router.h"
#include "storage/buckets.h"

namespace tolvane::server {

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// The largest function body (a Chorus Pro deposit carries its PDF).
constexpr std::size_t kFunctionBodyBytes = 8 * kMiB;
// Functions open to anyone (a client's page) take small forms only.
constexpr std::size_t kAnonymousFunctionBytes = 256 * 1024;
// The most of a refused body read (and dropped) for a signed-in user.
constexpr std::size_t kDiscardBytes = 32 * kMiB;
// A file's multipart envelope around its bytes.
constexpr std::size_t kEnvelopeBytes = 64 * 1024;

// Storage errors carry statusCode as a string, e.g. {"statusCode":"413","error":"Payload too
// large","message":"..."}.
http::Response storage_reply(int status, std::string_view error, const std::string& message) {
  boost::json::object o{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}};
  return http::Response::json(status, boost::json::serialize(o));
}

http::Response function_reply(int status, const std::string& message) {
  return http::Response::json(status, boost::json::serialize(boost::json::object{{"error", message}}));
}

// Whole mebibytes are shown in "Mo", anything else in kibibytes rounded down: 8 MiB gives "8 Mo",
// 1500 bytes give "1 Ko".
std::string size_text(std::size_t bytes) {
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " Mo";
  return std::to_string(bytes / 1024) + " Ko";
}

// The bucket a storage write names (/object/{bucket}/...), if any.
const storage::Bucket* bucket_of(std::string_view rest) {
  // rfind at position 0 tests the prefix; "/object/b/x.png" gives bucket "b", and a rest with no
  // further slash is taken whole as the name.
  if (rest.rfind("/object/", 0) != 0) return nullptr;
  rest.remove_prefix(8);
  return storage::find_bucket(rest.substr(0, rest.find('/')));
}

}  // namespace

Admission::Admission(const config::Settings& settings, const config::Keys& keys, const Router& router)
    : settings_(settings), keys_(keys), router_(router) {}

http::Admission Admission::operator()(const http::Request& head, std::optional<std::uint64_t> content_length) const {
  http::Admission a;
  // Kept for every request no branch below changes, reads included.
  a.body_limit = kAnonymousBodyBytes;

  // Only the signature and expiry: cheap, and enough to know whose turn it is.
  const std::string authorization = head.header("authorization");
  // The publishable key sent as a bearer counts as no token at all.
  const bool has_token = authorization.size() > 7 && strncasecmp(authorization.c_str(), "Bearer ", 7) == 0 &&
                         authorization.compare(7, std::string::npos, keys_.anon_key) != 0;
  std::optional<auth::Claims> claims;
  if (has_token) {
    claims = auth::verify_jwt(std::string_view(authorization).substr(7), keys_.jwt_secret, now_seconds());
    // A valid token whose role is not "authenticated" gives no user, yet has_token stays true, so
    // routes answer as for a bad token.
    if (claims && claims->role != "authenticated") claims.reset();
  }
  // "user:<sub>" for a signed-in user, otherwise "address:" with the client address found with the
  // trusted proxies in mind.
  a.account = claims ? "user:" + claims->sub : "address:" + auth::client_address(head, settings_.trusted_proxies);

  // A preflight goes on with the default limit and no answer.
  if (head.method == "OPTIONS") return a;
  // Monitoring never queues behind a busy client.
  if (head.path == "/health" && (head.method == "GET" || head.method == "HEAD")) {
    a.answer = http::Response::json(200, "{\"status\":\"ok\"}");
    router_.decorate(head, *a.answer);
    return a;
  }
  if (auto refused = router_.key_refusal(head)) {
    router_.decorate(head, *refused);
    a.answer = std::move(*refused);
    return a;
  }

  const bool reading = head.method == "GET" || head.method == "HEAD";
  // A body is assumed when Content-Length is above 0, or when there is no length but some
  // Transfer-Encoding header.
  const bool body = content_length.value_or(head.header("transfer-encoding").empty() ? 0 : 1) > 0;
  std::string_view rest;
  std::optional<http::Response> refusal;
  if (path_under(head.path, "/rest/v1", rest) && !reading) {
    if (!claims) {
      // A bodyless write without a user is not refused here; it reaches the service.
      if (body)
        refusal = rest::error_response(401, has_token ? "PGRST301" : "42501",
                                       has_token ? "Jeton d'accès invalide ou expiré. Reconnectez-vous."
                                                 : "Authentification requise : connectez-vous pour accéder aux données.");
    } else {
      a.body_limit = settings_.limits.max_write_bytes;
      a.too_large = rest::error_response(rest::write_too_large(a.body_limit));
    }
  } else if (path_under(head.path, "/storage/v1", rest) && !reading) {
    if (!claims) {
      if (body) refusal = storage_reply(401, "Unauthorized", "Connexion requise : jeton d'accès absent, invalide ou expiré.");
    } else {
      // A path naming no known bucket gets the largest bucket's limit; with a 5 MiB bucket the
      // limit is 5 MiB plus the 64 KiB envelope, and the message says "5 Mo".
      const storage::Bucket* bucket = bucket_of(rest);
      std::size_t largest = 0;
      for (const auto& b : storage::buckets()) largest = std::max(largest, b.max_bytes);
      std::size_t file = bucket ? bucket->max_bytes : largest;
      a.body_limit = file + kEnvelopeBytes;
      a.too_large = storage_reply(413, "Payload too large",
                                  "Fichier trop volumineux : " + size_text(file) + " au plus par fichier.");
    }
  } else if (path_under(head.path, "/functions/v1", rest)) {
    // Functions admit callers without a token, on the smaller limit; only a token that is present
    // but fails verification is refused.
    if (has_token && !claims) {
      if (body) refusal = function_reply(401, "Connexion requise : jeton d'accès absent, invalide ou expiré.");
    } else {
      a.body_limit = claims ? kFunctionBodyBytes : kAnonymousFunctionBytes;
      a.too_large = function_reply(413, "Requête trop volumineuse (" + size_text(a.body_limit) + " au plus).");
    }
  }
  if (refusal) {
    router_.decorate(head, *refusal);
    a.answer = std::move(refusal);
    return a;
  }
  // Decorated now because it is sent later, once the body exceeds the limit.
  if (a.too_large) router_.decorate(head, *a.too_large);
  // A signed-in user's oversized body is read through, so that the browser
  // shows the reason; a stranger's never is.
  if (claims) a.discard_limit = kDiscardBytes;
  return a;
}

}  // namespace tolvane::server
