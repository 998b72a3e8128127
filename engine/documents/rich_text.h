// The rich-text descriptions of lines, as the line editor writes them, read
// into runs of text with their emphasis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::documents {

struct StyledRun {
  std::string text;  // UTF-8; "\n" breaks the line
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool highlight = false;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

std::vector<StyledRun> parse_rich_text(std::string_view html);

// Entities (&amp; &nbsp; &#233; &#xE9; …) decoded.
std::string decode_entities(std::string_view s);

}  // namespace tolvane::engine::documents
