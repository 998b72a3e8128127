// `tolvane-server admin reset-password EMAIL`: for a host whose users cannot
// receive the recovery mail. Either a single-use recovery link the host hands
// over, or a new password typed by the host; both leave the account with no
// other session.
#pragma once

#include <cstddef>
#include <string>

#include "config/settings.h"
#include "store/store.h"

namespace tolvane::server::hosting {

// A recovery link for the account of `email` (as the one mailed by
// "Mot de passe oublié": one hour, single use; it replaces any earlier one).
// Throws std::runtime_error when no account has that address.
std::string issue_recovery_link(store::Store& db, const config::Settings& settings, const std::string& email);

// Why `password` cannot be used (the sign-up rules), or empty.
std::string password_problem(const std::string& password);

// Sets the password of the account of `email` and ends all its sessions;
// returns how many ended. Throws std::runtime_error for an unknown address
// or a password the rules refuse.
std::size_t set_password(store::Store& db, const std::string& email, const std::string& password);

// A line read from the terminal without echo (from standard input, as
// given, when it is not a terminal). Prompts on standard error.
std::string read_secret(const char* prompt);

}  // namespace tolvane::server::hosting
