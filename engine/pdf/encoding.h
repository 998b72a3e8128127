// UTF-8 text to the single-byte encodings the standard fonts and the
// document information use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::pdf {

// Next code point of UTF-8 text at `pos` (advanced); invalid bytes read as
// U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

// A piece of text for one face: WinAnsi bytes for Helvetica, ZapfDingbats
// codes for the check marks WinAnsi lacks, or UTF-8 for the embedded
// fallback face (every other character it has).
struct EncodedPiece {
  bool dingbats = false;
  bool fallback = false;
  std::string bytes;
};

// Characters no face has (emoji) print as a replacement mark; line feeds are
// kept, other control characters and emoji modifiers dropped, tabs made
// spaces.
std::vector<EncodedPiece> encode_for_fonts(std::string_view utf8);

// WinAnsi bytes only (check marks become "?").
std::string to_winansi(std::string_view utf8);

// PDFDocEncoding, for the document information strings.
std::string to_pdfdoc(std::string_view utf8);

}  // namespace tolvane::engine::pdf
