// The accounts service behind /auth/v1: sign-up, password, refresh-token and
// PKCE-code sign-in, external providers, the current user, sign-out, e-mail
// confirmation, and the public settings, answering as the Supabase auth
// server does for supabase-js.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "auth/account_mail.h"
#include "auth/hash_pool.h"
#include "auth/jwt.h"
#include "auth/known_addresses.h"
#include "auth/rate_limiter.h"
#include "auth/session_guard.h"
#include "context.h"
#include "http/message.h"
#include "store/store.h"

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
  // For the other services: a 401 when the request's access token is valid
  // but its session has ended (signed out, or revoked); nothing otherwise,
  // the service then judges the token itself.
  std::optional<http::Response> refuse_ended_session(const http::Request& req);

 private:
  http::Response signup(const http::Request& req);
  http::Response token(const http::Request& req);
  http::Response password_grant(const http::Request& req);
  http::Response refresh_grant(const http::Request& req);
  http::Response pkce_grant(const http::Request& req);
  http::Response get_user(const http::Request& req);
  http::Response update_user(const http::Request& req);
  http::Response reauthenticate(const http::Request& req);
  http::Response logout(const http::Request& req);
  http::Response verify(const http::Request& req);
  http::Response resend(const http::Request& req);
  http::Response recover(const http::Request& req);
  http::Response authorize(const http::Request& req);
  http::Response settings() const;

  // Throws unless the body carries a proof that the caller is the owner
  // (see the definition); `password_only` admits a recovery session.
  void require_proof(const http::Request& req, const Claims& caller, const store::Row& user,
                     const boost::json::object& body, bool password_only);
  // Checks the bearer token and that its session is still open.
  Claims authenticate(const http::Request& req);
  // Refuses (429) when the address or the e-mail asked too often.
  void limit(SignInLimiter& limiter, const std::string& email, const http::Request& req);
  // The request's client address as the limits count it.
  std::string limited_address(const http::Request& req) const;
  std::string hash(const std::string& password);

  Context ctx_;
  // Verified when the e-mail is unknown, so that the answer takes as long as
  // for a wrong password.
  std::string dummy_hash_;
  SignInLimiter limiter_;          // failed sign-ins
  SignInLimiter signup_limiter_;   // every sign-up
  SignInLimiter mail_limiter_;     // every request that sends a link
  SignInLimiter reauth_limiter_;   // current-password checks, per account
  KnownAddresses known_;           // addresses that proved they hold an account
  HashPool hash_pool_;
  SessionGuard sessions_;
  AccountMailer mailer_;
  std::unique_ptr<ExternalSignIn> external_;
};

}  // namespace tolvane::server::auth
