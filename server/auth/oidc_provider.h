// One configured OpenID provider: its discovery document and its signing
// keys, fetched on first use and kept for a while, and the exchange of an
// authorization code at its token endpoint.
#pragma once

#include <boost/json/value.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/settings.h"

namespace tolvane::server::auth {

struct ProviderMetadata {
  std::string issuer;  // as the provider names itself; ID tokens must carry it
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string jwks_uri;
  bool secret_in_body = true;  // client_secret_post, else client_secret_basic
};

// The provider cannot be used now (unreachable, or an answer we refuse).
// The message is for the operator's log and carries no secret.
struct ProviderUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CodeExchange {
  std::string id_token;
  std::string access_token;  // the provider's, handed to the client as provider_token
};

class OidcProvider {
 public:
  OidcProvider(std::string name, config::OidcClient client, bool allow_http);

  const std::string& name() const { return name_; }
  const config::OidcClient& client() const { return client_; }
  ProviderMetadata metadata();
  // The key set; `refresh` fetches it again (a token named a key we lack),
  // at most once a minute.
  boost::json::value keys(bool refresh = false);
  CodeExchange exchange_code(const std::string& code, const std::string& redirect_uri,
                             const std::string& code_verifier);

 private:
  using Clock = std::chrono::steady_clock;

  std::string name_;
  config::OidcClient client_;
  bool allow_http_;
  std::mutex mutex_;  // held while fetching: one fetch at a time per provider
  std::optional<ProviderMetadata> metadata_;
  Clock::time_point metadata_until_{};
  std::optional<boost::json::value> keys_;
  Clock::time_point keys_until_{};
  Clock::time_point keys_fetched_{};
};

// Checks a discovery document against the configured issuer; throws
// ProviderUnavailable naming what is wrong.
ProviderMetadata parse_discovery(const boost::json::value& doc, const std::string& configured_issuer,
                                 bool allow_http);

}  // namespace tolvane::server::auth
