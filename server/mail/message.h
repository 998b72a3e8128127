// An e-mail, with one attachment or none, as MIME text ready for a mail server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::server::mail {

struct Mail {
  std::string from_name;     // display name, may be empty
  std::string from_address;  // bare address
  std::string reply_to;      // bare address, may be empty
  std::string to;            // bare address
  std::vector<std::string> cc;  // bare addresses, kMaxCopies at most
  std::string subject;
  std::string html_body;
  std::string attachment_name;  // empty with no bytes: no attachment
  std::string attachment_type = "application/pdf";
  std::string attachment;    // bytes
};

// Copies one message may carry besides its recipient.
constexpr std::size_t kMaxCopies = 3;

// A bare address: one '@', no spaces, controls, brackets, quotes or commas.
bool is_plain_address(std::string_view address);
// The address inside "Name <address>", or the text itself.
std::string address_part(std::string_view text);
// A sender name an account chose, made harmless in a From header: control
// characters and anything that could pass for an address ('@', '<', '>',
// quotes, backslashes) become spaces, invisible and direction marks are
// dropped, spaces are collapsed, and the result is cut to 64 bytes on a
// character boundary.
std::string clean_display_name(std::string_view name);
// Why the mail cannot be written safely (a header that would break out of
// its line, a bad address), or nothing.
std::optional<std::string> mail_problem(const Mail& mail);
// The MIME message; `message_id` and `date` (RFC 5322 form) are given so
// that callers and tests control them.
std::string to_mime(const Mail& mail, const std::string& message_id, const std::string& date);
std::string rfc5322_date_now();

}  // namespace tolvane::server::mail
