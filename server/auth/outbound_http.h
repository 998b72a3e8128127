// Outgoing HTTP requests to identity providers, through libcurl: bounded in
// time and size, no redirects followed, https only unless told otherwise.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::server::auth {

struct OutboundOptions {
  bool allow_http = false;
  long timeout_seconds = 10;
  std::size_t max_body_bytes = 1024 * 1024;
};

struct OutboundReply {
  long status = 0;
  std::string body;
};

// The transfer itself failed (no connection, timeout, refused scheme, too big).
// The message names the address's host, never a secret.
struct OutboundError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

OutboundReply http_get(const std::string& url, const OutboundOptions& options);
// application/x-www-form-urlencoded POST; `basic_user` non-empty adds HTTP
// Basic authentication with `basic_password`.
OutboundReply http_post_form(const std::string& url, const FormFields& fields, const std::string& basic_user,
                             const std::string& basic_password, const OutboundOptions& options);

}  // namespace tolvane::server::auth
