/*
 * Talks to one OpenID provider: it fetches and checks the discovery document, caches that document
 * and the key set, and posts authorization codes to the token endpoint. keys() first calls
 * metadata() for the key-set address and only then takes the mutex, since both methods lock the
 * same non-recursive std::mutex. When a refetch fails, either cache keeps its old copy for one
 * more minute and the error is dropped. ProviderUnavailable reaches the caller only when no copy
 * exists yet. exchange_code puts the client secret in the form or hands it to http_post_form
 * separately, as discovery allows.
 */
#include "auth/oidc_provider.h"

#include <boost/json.hpp>

#include "auth/outbound_http.h"

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

constexpr std::chrono::hours kCacheLife{1};
// After a failed refresh the old copy serves a little longer.
constexpr std::chrono::minutes kRetryAfterFailure{1};
// The minimum gap between two key fetches, even when a caller asks for a refresh.
constexpr std::chrono::minutes kMinKeyRefetch{1};

// Strips every trailing slash, so an issuer ending in "//" equals the same issuer without slashes.
std::string without_trailing_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string text(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A status other than 200, a parse error or a non-object body each become ProviderUnavailable;
// max_depth 16 bounds the nesting of the answer.
json::value parse_json(const OutboundReply& reply, const std::string& what) {
  if (reply.status != 200) throw ProviderUnavailable(what + " answered HTTP " + std::to_string(reply.status));
  boost::system::error_code ec;
  json::parse_options options;
  options.max_depth = 16;
  json::value v = json::parse(reply.body, ec, {}, options);
  if (ec || !v.is_object()) throw ProviderUnavailable(what + " is not a JSON object");
  return v;
}

// Requires an https prefix (or http when allowed) and no whitespace or '#' anywhere; an empty
// string fails the prefix test, so a missing endpoint is refused.
bool acceptable_url(const std::string& url, bool allow_http) {
  return (url.rfind("https://", 0) == 0 || (allow_http && url.rfind("http://", 0) == 0)) &&
         url.find_first_of(" \t\r\n#") == std::string::npos;
}

}  // namespace

ProviderMetadata parse_discovery(const json::value& doc, const std::string& configured_issuer, bool allow_http) {
  const json::object* o = doc.if_object();
  if (!o) throw ProviderUnavailable("discovery document is not a JSON object");
  ProviderMetadata m;
  m.issuer = text(*o, "issuer");
  // A document that names another issuer was not meant for this setting.
  if (m.issuer.empty() || without_trailing_slash(m.issuer) != without_trailing_slash(configured_issuer))
    throw ProviderUnavailable("discovery document names another issuer");
  m.authorization_endpoint = text(*o, "authorization_endpoint");
  m.token_endpoint = text(*o, "token_endpoint");
  m.jwks_uri = text(*o, "jwks_uri");
  for (const std::string* url : {&m.authorization_endpoint, &m.token_endpoint, &m.jwks_uri})
    if (!acceptable_url(*url, allow_http))
      throw ProviderUnavailable("discovery document lacks an endpoint, or one is not https");
  // The discovery default is client_secret_basic.
  m.secret_in_body = false;
  // Basic remains unless the list names client_secret_post; a missing or non-array list keeps
  // basic.
  if (const json::value* methods = o->if_contains("token_endpoint_auth_methods_supported");
      methods && methods->is_array())
    for (const auto& v : methods->get_array())
      m.secret_in_body = m.secret_in_body || (v.is_string() && v.get_string() == "client_secret_post");
  return m;
}

OidcProvider::OidcProvider(std::string name, config::OidcClient client, bool allow_http)
    : name_(std::move(name)), client_(std::move(client)), allow_http_(allow_http) {}

ProviderMetadata OidcProvider::metadata() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  // A hit returns under the lock; a miss fetches while still holding it.
  if (metadata_ && now < metadata_until_) return *metadata_;
  try {
    OutboundOptions options;
    options.allow_http = allow_http_;
    std::string url = without_trailing_slash(client_.issuer) + "/.well-known/openid-configuration";
    metadata_ = parse_discovery(parse_json(http_get(url, options), "discovery document"), client_.issuer, allow_http_);
    metadata_until_ = now + kCacheLife;
  } catch (const std::exception& e) {
    // A failing first fetch throws; a later failure keeps the old document and allows another try
    // after one minute.
    if (!metadata_) throw ProviderUnavailable(e.what());
    metadata_until_ = now + kRetryAfterFailure;
  }
  return *metadata_;
}

json::value OidcProvider::keys(bool refresh) {
  ProviderMetadata m = metadata();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  // True when no key set is held yet, or the last successful fetch is at least a minute old.
  const bool may_refetch = !keys_ || now - keys_fetched_ >= kMinKeyRefetch;
  // Example: keys fetched 30 s ago and refresh asked gives may_refetch false, so this returns the
  // cache.
  if (keys_ && now < keys_until_ && !(refresh && may_refetch)) return *keys_;
  // Stale, but fetched successfully less than a minute ago: the old keys are returned without a
  // request.
  if (keys_ && !may_refetch) return *keys_;
  try {
    OutboundOptions options;
    options.allow_http = allow_http_;
    json::value set = parse_json(http_get(m.jwks_uri, options), "key set");
    // as_object does not throw here, because parse_json has already required an object.
    const json::value* list = set.as_object().if_contains("keys");
    if (!list || !list->is_array()) throw ProviderUnavailable("key set has no \"keys\" list");
    keys_ = std::move(set);
    // keys_fetched_ moves only on success, so after failures may_refetch stays true and each
    // one-minute grace ends in a new try.
    keys_fetched_ = now;
    keys_until_ = now + kCacheLife;
  } catch (const std::exception& e) {
    if (!keys_) throw ProviderUnavailable(e.what());
    keys_until_ = now + kRetryAfterFailure;
  }
  return *keys_;
}

CodeExchange OidcProvider::exchange_code(const std::string& code, const std::string& redirect_uri,
                                         const std::string& code_verifier) {
  ProviderMetadata m = metadata();
  FormFields form = {{"grant_type", "authorization_code"},
                     {"code", code},
                     {"redirect_uri", redirect_uri},
                     {"client_id", client_.client_id},
                     {"code_verifier", code_verifier}};
  if (m.secret_in_body) form.emplace_back("client_secret", client_.client_secret);
  OutboundOptions options;
  options.allow_http = allow_http_;
  OutboundReply reply;
  try {
    // With post, the secret is only in the form and empty credentials are passed; otherwise client
    // id and secret go to http_post_form as separate arguments.
    reply = m.secret_in_body ? http_post_form(m.token_endpoint, form, "", "", options)
                             : http_post_form(m.token_endpoint, form, client_.client_id, client_.client_secret, options);
  } catch (const OutboundError& e) {
    throw ProviderUnavailable(std::string("token endpoint: ") + e.what());
  }
  if (reply.status != 200) {
    // Only the error code of the answer: its other fields may echo what we sent.
    std::string error;
    boost::system::error_code ec;
    json::value v = json::parse(reply.body, ec);
    if (!ec && v.is_object())
      for (char c : text(v.as_object(), "error").substr(0, 64))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') error.push_back(c);
    throw ProviderUnavailable("token endpoint answered HTTP " + std::to_string(reply.status) +
                              (error.empty() ? "" : " (" + error + ")"));
  }
  // The status is 200 here, so parse_json only checks the body.
  json::value v = parse_json(reply, "token answer");
  CodeExchange out;
  out.id_token = text(v.as_object(), "id_token");
  out.access_token = text(v.as_object(), "access_token");
  // access_token may be empty; an answer without id_token is refused.
  if (out.id_token.empty()) throw ProviderUnavailable("token answer has no id_token");
  return out;
}

}  // namespace tolvane::server::auth
