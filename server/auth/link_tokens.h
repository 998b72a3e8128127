// The secrets of e-mail links that confirm a new account or reset a
// password. Each is derived from the server's signing key, the account and
// the state the link acts on: the password a sign-up link confirms; the
// address, password and last sign-in a reset link replaces. Asking again
// while that state holds mails the same link, dated anew, so that no
// request (the owner's or a stranger's) voids a link already sent; once the
// state has changed, an older link can never come back.
#pragma once

#include <string>
#include <string_view>

#include "auth/account_mail.h"
#include "store/store.h"

namespace tolvane::server::auth {

// 32 bytes, base64url without padding, like new_opaque_token().
std::string derived_link_token(const std::string& key, LinkKind kind, std::string_view user_id, std::string_view state);

// Inside a write transaction: makes the link of `kind` (signup or recovery)
// pending for `user` (a row of auth_users as read in `tx`), valid for an
// hour from `now`, and returns its token for the mail.
std::string renew_link(store::Transaction& tx, const store::Row& user, LinkKind kind, const std::string& key,
                       const std::string& now);

}  // namespace tolvane::server::auth
