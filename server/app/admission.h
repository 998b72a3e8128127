// What a request may send, judged from its header alone, before its body
// is read: the publishable key, a signed-in user for any body beyond a few
// kilobytes (the token's signature and expiry, not yet its session), and a
// length within what its route accepts. Also names whose turn the request
// takes: the user, else the client's address.
#pragma once

#include <cstdint>
#include <optional>

#include "config/keys.h"
#include "config/settings.h"
#include "http/server.h"
#include "router.h"

namespace tolvane::server {

class Admission {
 public:
  Admission(const config::Settings& settings, const config::Keys& keys, const Router& router);
  http::Admission operator()(const http::Request& head, std::optional<std::uint64_t> content_length) const;

  // Bodies of requests without a signed-in user: the accounts API's forms.
  static constexpr std::size_t kAnonymousBodyBytes = 64 * 1024;

 private:
  const config::Settings& settings_;
  const config::Keys& keys_;
  const Router& router_;
};

}  // namespace tolvane::server
