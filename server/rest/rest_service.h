// The table and function API, /rest/v1: PostgREST's grammar on the store,
// with every row scoped to the signed-in account.
#pragma once

#include <memory>
#include <string_view>

#include "context.h"
#include "http/message.h"
#include "rest/rpc.h"

namespace tolvane::server::rest {

class RestService {
 public:
  explicit RestService(const Context& ctx);
  // `path` is what follows "/rest/v1", e.g. "/clients" or "/rpc/next_numero".
  http::Response handle(const http::Request& req, std::string_view path);
  // Database functions, open to later additions.
  RpcRegistry& functions() { return rpc_; }

 private:
  Context ctx_;
  RpcRegistry rpc_;
};

}  // namespace tolvane::server::rest
