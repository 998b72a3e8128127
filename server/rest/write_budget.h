// How much one write to the tables API may carry: a write holds every
// other account's writes while it runs, so a large batch goes in as
// several requests.
#pragma once

#include <cstddef>

#include "rest/api_error.h"

namespace tolvane::server::rest {

// 413 for a body past `limit` bytes, telling the client to send smaller batches.
ApiError write_too_large(std::size_t limit);

}  // namespace tolvane::server::rest
