// The accounts service behind /auth/v1: sign-up, password, refresh-token and
// PKCE-code sign-in, external providers, the current user, sign-out, e-mail
// confirmation, and the public settings, answering as the Supabase auth
// server does for supabase-js.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "auth/rate_limiter.h"
#include "context.h"
#include "http/message.h"

namespace tolvane::server::auth {

// Thread-safe: handlers run on several worker threads at once. Password
// hashing happens outside database transactions.
class ExternalSignIn;

class AuthService {
 public:
  explicit AuthService(const Context& ctx);
  ~AuthService();
  // `path` is what follows "/auth/v1", e.g. "/signup", "/token", "/user".
  http::Response handle(const http::Request& req, std::string_view path);

 private:
  http::Response signup(const http::Request& req);
  http::Response token(const http::Request& req);
  http::Response password_grant(const http::Request& req);
  http::Response refresh_grant(const http::Request& req);
  http::Response pkce_grant(const http::Request& req);
  http::Response get_user(const http::Request& req);
  http::Response update_user(const http::Request& req);
  http::Response logout(const http::Request& req);
  http::Response verify(const http::Request& req);
  http::Response authorize(const http::Request& req);
  http::Response settings() const;

  Context ctx_;
  // Verified when the e-mail is unknown, so that the answer takes as long as
  // for a wrong password.
  std::string dummy_hash_;
  SignInLimiter limiter_;
  std::unique_ptr<ExternalSignIn> external_;
};

}  // namespace tolvane::server::auth
