/*
 * Classifies open targets: links by a regex built once and searched from the start of the text,
 * local files by an exact match in SavedPaths, and everything else as refused.
 */
#include "services/link_rule.h"

#include <regex>
#include <string>

namespace tolvane::shell::services {

bool is_openable_link(std::string_view target) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(std::string(target), rule);
}

OpenTarget classify_open_target(std::string_view target, const SavedPaths& saved) {
  if (is_openable_link(target)) return OpenTarget::link;
  if (saved.allows(target)) return OpenTarget::saved_file;
  return OpenTarget::refused;
}

}  // namespace tolvane::shell::services
