// The content-security policy of every page the window serves.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::shell::serving {

struct PolicySources {
  std::span<const std::string_view> script_hashes;  // the packed scripts
  std::string script_nonce;                          // the shell's own script in this page
  // Origins the interface may call besides the fixed ones (a configured
  // remote backend).
  std::vector<std::string> connect;
};

std::string content_security_policy(const PolicySources& sources);

// A fresh nonce: 16 random bytes as Base64.
std::string new_nonce();

// "http://host:port" for "http://host:port/path"; empty when the address is
// not http(s). With `websocket`, the ws/wss form of the same origin.
std::string origin_of(std::string_view url, bool websocket = false);

}  // namespace tolvane::shell::serving
