// Hands a MIME message to the configured mail server (SMTP through libcurl)
// or, for local use and tests, writes it to an outbox folder as .eml.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"

namespace tolvane::server::mail {

struct Envelope {
  std::string from;  // bare address
  std::string to;    // bare address
  std::vector<std::string> copies{};  // bare addresses
};

// True when a mail server or an outbox folder is configured.
bool sending_configured(const config::Settings& settings);
// Throws std::runtime_error with a French message when the message was not
// accepted; returns only once the server (or the outbox) has taken it.
void send_mime(const config::Settings& settings, const Envelope& envelope, const std::string& mime,
               const std::string& message_id);

}  // namespace tolvane::server::mail
