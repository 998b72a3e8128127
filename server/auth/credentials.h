// Checks on what people type: e-mail addresses and passwords.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::server::auth {

constexpr std::size_t kMinPasswordChars = 6;
// Far above any real password; keeps hashing requests bounded.
constexpr std::size_t kMaxPasswordBytes = 1024;

// Surrounding white space removed and ASCII letters lower-cased, so that one
// mailbox is one account whatever the typing.
std::string normalize_email(std::string_view raw);
// A plain ASCII address "local@domain.tld", as mail servers accept it.
bool is_valid_email(std::string_view normalized);
// Characters (code points) of UTF-8 text; each invalid byte counts as one.
std::size_t utf8_length(std::string_view text);

}  // namespace tolvane::server::auth
