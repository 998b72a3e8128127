// Who owns a mailbox. An address typed at sign-up proves nothing; it is
// proven when a link sent to it is opened, or when an identity provider
// vouches for it. Operator rights follow proven mailboxes only.
#pragma once

#include <string>

#include "store/store.h"

namespace tolvane::server::auth {

// Records that `user_id` has just proven `email` (its current address) and
// binds to it the operator entry made for that address, if any; entries of
// another address it held before are released.
void mailbox_proven(store::Transaction& tx, const std::string& user_id, const std::string& email,
                    const std::string& now_iso);

// Binds the operator entry of `email` to the account that has proven that
// address, when there is one (an entry made before its account existed).
void bind_operator_entry(store::Transaction& tx, const std::string& email);

}  // namespace tolvane::server::auth
