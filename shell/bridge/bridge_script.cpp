#include "bridge/bridge_script.h"

#include <string_view>

#include "bridge_js.h"  // generated from bridge.js

namespace tolvane::shell {

std::string bridge_script(const std::string& key) {
  // Z85 has no quote or backslash; "<" is escaped so that the key can never
  // close the script element it sits in.
  std::string literal;
  for (char c : key) {
    if (c == '<') literal += "\\x3c";
    else literal.push_back(c);
  }
  std::string script(kBridgeJs);
  constexpr std::string_view placeholder = "@BRIDGE_KEY@";
  auto at = script.find(placeholder);
  if (at != std::string::npos) script.replace(at, placeholder.size(), literal);
  return script;
}

}  // namespace tolvane::shell
