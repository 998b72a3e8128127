// /functions/v1/{name}: server functions called through functions-js
// invoke(). Each function is registered by name; every call needs a
// signed-in user, and a failure answers {"error": "..."}, which is where the
// client looks for the reason.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "auth/caller.h"
#include "context.h"
#include "http/message.h"

namespace tolvane::server::functions {

struct Call {
  const http::Request& request;
  const auth::Caller& caller;
  std::string_view subpath;  // what follows the name ("" or "/...")
};

using Function = std::function<http::Response(const Call&)>;

class FunctionsService {
 public:
  explicit FunctionsService(const Context& ctx);

  // Makes `name` callable. Throws std::invalid_argument for a name that is
  // not [a-z0-9_-]+ or already registered.
  void add(std::string name, Function fn);

  // `path` is what follows "/functions/v1", e.g. "/document-pdf".
  http::Response handle(const http::Request& req, std::string_view path);

  // {"error": message} with the given status, the shape every function answers its failures in.
  static http::Response error(int status, std::string_view message);

 private:
  Context ctx_;
  std::map<std::string, Function, std::less<>> functions_;
};

}  // namespace tolvane::server::functions
