// Sign-in through an external OpenID provider (authorization-code flow with
// PKCE): /authorize sends the browser to the provider, /callback verifies
// what comes back, creates or links the account and returns the browser to
// the interface with its session (or a one-time code for a PKCE client).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "auth/oidc_provider.h"
#include "context.h"
#include "http/message.h"

namespace tolvane::server::auth {

struct AuthorizeRequest {
  std::string provider;  // configured
  std::string redirect_to;
  std::string client_challenge;         // empty: implicit flow
  std::string client_challenge_method;  // "s256" or "plain"
};

class ExternalSignIn {
 public:
  explicit ExternalSignIn(const Context& ctx);
  ~ExternalSignIn();

  bool configured(const std::string& provider) const;
  http::Response authorize(const AuthorizeRequest& request);
  http::Response callback(const http::Request& req);

 private:
  Context ctx_;
  std::map<std::string, std::unique_ptr<OidcProvider>> providers_;
};

}  // namespace tolvane::server::auth
