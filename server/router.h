// Front door of the server: CORS, the publishable-key check, the health
// check, then the service that owns the path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/keys.h"
#include "config/settings.h"
#include "http/message.h"

namespace tolvane::server {

// The path after `prefix` when `path` is `prefix` or below it.
bool path_under(std::string_view path, std::string_view prefix, std::string_view& rest);

using ServiceHandler = std::function<http::Response(const http::Request&, std::string_view)>;

struct Routes {
  ServiceHandler auth, rest, storage, functions;
  http::Handler ui;  // the built interface; empty when none is served
};

class Router {
 public:
  Router(const config::Settings& settings, const config::Keys& keys, Routes routes);
  http::Response operator()(const http::Request& req) const;
  // The refusal of a request to a service without the publishable key it
  // needs; nothing when it may go on. Needs only the request's header.
  std::optional<http::Response> key_refusal(const http::Request& req) const;
  // The headers every answer carries (CORS for allowed origins, nosniff).
  void decorate(const http::Request& req, http::Response& r) const;

 private:
  http::Response dispatch(const http::Request& req) const;
  bool origin_allowed(const std::string& origin) const;
  bool key_accepted(const http::Request& req) const;

  std::string anon_key_;
  std::vector<std::string> origins_;
  Routes routes_;
};

}  // namespace tolvane::server
