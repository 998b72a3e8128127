/*
 * Routes each request: CORS preflights first, then /health, then the first service whose prefix
 * owns the path after the publishable-key check, and last the built interface for GET or HEAD.
 * operator() adds the CORS and nosniff headers to whatever dispatch returns, refusals and 404s
 * included. Allowed origins are the configured list plus the public origin, and any http loopback
 * origin with an optional numeric port.
 */
#include "router.h"

#include <openssl/crypto.h>

namespace tolvane::server {

bool path_under(std::string_view path, std::string_view prefix, std::string_view& rest) {
  // "/rest/v1" gives an empty rest, "/rest/v1/x" gives "/x", and "/rest/v1x" is refused by the
  // slash test.
  if (path.rfind(prefix, 0) != 0) return false;
  std::string_view after = path.substr(prefix.size());
  if (!after.empty() && after[0] != '/') return false;
  rest = after;
  return true;
}

namespace {

bool is_loopback_origin(const std::string& origin) {
  for (const char* base : {"http://localhost", "http://127.0.0.1", "http://[::1]"}) {
    std::string b = base;
    if (origin == b) return true;
    if (origin.rfind(b + ":", 0) == 0) {
      std::string port = origin.substr(b.size() + 1);
      if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) return true;
    }
  }
  return false;
}

http::Response api_key_error(const std::string& message) {
  // The message goes into the JSON unescaped; both callers pass fixed text.
  return http::Response::json(401, "{\"message\":\"" + message + "\"}");
}

}  // namespace

Router::Router(const config::Settings& settings, const config::Keys& keys, Routes routes)
    : anon_key_(keys.anon_key), origins_(settings.allowed_origins), routes_(std::move(routes)) {
  // The public origin is allowed even when the configured list leaves it out.
  origins_.push_back(settings.public_origin());
}

bool Router::origin_allowed(const std::string& origin) const {
  if (is_loopback_origin(origin)) return true;
  for (const auto& o : origins_)
    if (o == origin) return true;
  return false;
}

bool Router::key_accepted(const http::Request& req) const {
  std::string key = req.header("apikey");
  // Lengths are compared first, and CRYPTO_memcmp then takes the same time wherever equal-length
  // keys differ.
  return key.size() == anon_key_.size() && CRYPTO_memcmp(key.data(), anon_key_.data(), key.size()) == 0;
}

std::optional<http::Response> Router::key_refusal(const http::Request& req) const {
  std::string_view rest;
  // The same four prefixes as dispatch, so a caller of this public method sees the refusal
  // dispatch would give.
  for (const char* prefix : {"/auth/v1", "/rest/v1", "/storage/v1", "/functions/v1"}) {
    if (!path_under(req.path, prefix, rest)) continue;
    // Browser navigations (sign-in redirects, e-mail links, public files)
    // cannot carry the key.
    bool open = (std::string_view(prefix) == "/auth/v1" &&
                 (rest == "/authorize" || rest == "/callback" || rest == "/verify")) ||
                (std::string_view(prefix) == "/storage/v1" && rest.rfind("/object/public/", 0) == 0 &&
                 (req.method == "GET" || req.method == "HEAD"));
    if (open) return std::nullopt;
    // A missing key and a wrong key get different messages.
    if (req.header("apikey").empty()) return api_key_error("No API key found in request");
    if (!key_accepted(req)) return api_key_error("Invalid API key");
    return std::nullopt;
  }
  // Paths outside the four services need no key.
  return std::nullopt;
}

http::Response Router::operator()(const http::Request& req) const {
  http::Response r = dispatch(req);
  decorate(req, r);
  return r;
}

void Router::decorate(const http::Request& req, http::Response& r) const {
  std::string origin = req.header("origin");
  if (!origin.empty() && origin_allowed(origin)) {
    r.set_header("Access-Control-Allow-Origin", origin);
    r.set_header("Vary", "Origin");
    r.set_header("Access-Control-Expose-Headers", "Content-Range, Content-Disposition, X-Total-Count");
  }
  // A nosniff header already set by a handler is kept as it is.
  if (!r.find_header("X-Content-Type-Options")) r.set_header("X-Content-Type-Options", "nosniff");
}

http::Response Router::dispatch(const http::Request& req) const {
  // An OPTIONS without an origin is routed like any other request; a preflight from a refused
  // origin still gets 204, only without the allow headers.
  if (req.method == "OPTIONS" && !req.header("origin").empty()) {
    http::Response r = http::Response::empty(204);
    if (origin_allowed(req.header("origin"))) {
      r.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS");
      std::string asked = req.header("access-control-request-headers");
      r.set_header("Access-Control-Allow-Headers",
                   asked.empty() ? "authorization, apikey, content-type, prefer, accept, x-client-info, x-upsert" : asked);
      r.set_header("Access-Control-Max-Age", "86400");
    }
    return r;
  }
  if (req.path == "/health") return http::Response::json(200, "{\"status\":\"ok\"}");

  std::string_view rest;
  struct Service {
    const char* prefix;
    const ServiceHandler* handler;
  };
  const Service services[] = {{"/auth/v1", &routes_.auth},
                              {"/rest/v1", &routes_.rest},
                              {"/storage/v1", &routes_.storage},
                              {"/functions/v1", &routes_.functions}};
  for (const auto& s : services) {
    if (!path_under(req.path, s.prefix, rest)) continue;
    // The key is checked before the handler's presence, so even a service that is not served needs
    // the key.
    if (auto refused = key_refusal(req)) return std::move(*refused);
    // An empty std::function means the service is not served here.
    if (!*s.handler) return http::Response::json(404, "{\"message\":\"Service indisponible.\"}");
    return (*s.handler)(req, rest);
  }
  // Any other GET or HEAD goes to the interface when one is served; every other request gets 404.
  if (routes_.ui && (req.method == "GET" || req.method == "HEAD")) return routes_.ui(req);
  return http::Response::json(404, "{\"message\":\"Ressource introuvable.\"}");
}

}  // namespace tolvane::server
