// The address a request comes from, for rate limits. Behind a reverse proxy
// every request arrives from the proxy; only proxies the operator named are
// believed when they tell, in X-Forwarded-For, whom they forward.
#pragma once

#include <string>
#include <vector>

#include "http/message.h"

namespace tolvane::server::auth {

// The first address, from the right of X-Forwarded-For, that is not a
// trusted proxy, when the peer is one; else the peer. Empty when unknown.
std::string client_address(const http::Request& req, const std::vector<std::string>& trusted_proxies);

}  // namespace tolvane::server::auth
