// Where a browser may be sent back after a sign-in: only to the server's own
// public origin or to an origin the operator allowed, so that a crafted link
// cannot hand a session to someone else's site.
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"

namespace tolvane::server::auth {

// "scheme://authority" of an absolute address, lower-cased; empty when it has none.
std::string origin_of(std::string_view url);

// `redirect_to` without its fragment when it is allowed, else the public
// origin followed by "/".
std::string redirect_target(std::string_view redirect_to, const config::Settings& settings);

// Percent-encodes all but the unreserved characters, as URLSearchParams reads them.
std::string form_encode(std::string_view in);

}  // namespace tolvane::server::auth
