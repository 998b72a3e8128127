// The account e-mails: confirming a new account, resetting a password,
// confirming an address change (from the new address and from the current
// one), each with a single-use link to /verify; the code asked before a
// password change; and the notices telling the owner that the password or
// the address of the account changed.
// Sending happens on a thread of its own, so that the answer to the request
// neither waits for the mail server nor tells, by its timing, whether an
// address has an account.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "config/settings.h"

namespace tolvane::server::auth {

// email_change goes to the new address, email_change_current to the
// address the account has now; both are opened as type "email_change".
enum class LinkKind { signup, recovery, email_change, email_change_current };

enum class Notice { password_changed, email_changed };

// "signup", "recovery", "email_change": the type of the link and of /verify.
const char* link_type(LinkKind kind);

// The address of the link: /auth/v1/verify on the public origin, with the
// token, its type and where to go back to.
std::string verify_link(const config::Settings& settings, LinkKind kind, const std::string& token,
                        const std::string& redirect_to);

class AccountMailer {
 public:
  explicit AccountMailer(const config::Settings& settings);
  ~AccountMailer();
  AccountMailer(const AccountMailer&) = delete;
  AccountMailer& operator=(const AccountMailer&) = delete;

  bool enabled() const;
  // Queues the message; false when it cannot be (no sending configured, or
  // too many messages already waiting).
  bool send(LinkKind kind, const std::string& to, const std::string& link);
  // The six-digit code that lets a signed-in user change the password.
  bool send_code(const std::string& to, const std::string& code);
  // Tells `to` of a change; `detail` is the new address for email_changed.
  bool send_notice(Notice notice, const std::string& to, const std::string& detail = {});

 private:
  struct Pending {
    std::string to, mime, message_id;
  };
  bool queue(const std::string& to, const std::string& subject, const std::string& html_body);
  void work();

  static constexpr std::size_t kMaxWaiting = 500;
  const config::Settings& settings_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tolvane::server::auth
