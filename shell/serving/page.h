// What the window's scheme answers for a path: the packed file, and for a
// page the shell's own head (backend address, bridge) under the policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pack/pack.h"

namespace tolvane::shell::serving {

struct PageSettings {
  std::string backend_url;
  std::string anon_key;
  std::string bridge_key;
  std::vector<std::string> connect;  // origins added to connect-src
};

struct Served {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string policy;  // the content-security policy; set on every page
};

Served serve_path(const pack::Pack& pack, std::string_view path, const PageSettings& settings);

// `extra` right after the opening <head ...> tag (before any script of the
// page), or at the start when there is none.
std::string insert_into_head(std::string_view html, std::string_view extra);

}  // namespace tolvane::shell::serving
