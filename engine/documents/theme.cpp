/*
 * Turns a TextStyle into layout paragraphs. paragraph() copies the style's metrics, and
 * append_text() repairs the UTF-8, splits it by the font each piece needs and adds the pieces as
 * runs. text_node and lines_node wrap one block into a text node, and upper() upper-cases Latin-1
 * letters plus ÿ and œ.
 */
#include "documents/theme.h"

#include "documents/text_repair.h"
#include "pdf/encoding.h"

namespace tolvane::engine::documents {

layout::Font face(bool bold, bool italic) {
  using layout::Font;
  if (bold) return italic ? Font::BoldOblique : Font::Bold;
  return italic ? Font::Oblique : Font::Regular;
}

Paragraph paragraph(const TextStyle& s) {
  Paragraph p;
  p.size = s.size;
  p.color = s.color;
  p.line_height = s.line_height;
  p.align = s.align;
  p.char_space = s.char_space;
  p.highlight_color = colors::highlight;
  return p;
}

void append_text(Paragraph& p, std::string_view utf8, const TextStyle& s, const StyledRun& extra) {
  // Emphasis from the style and from the extra run are ORed, so an extra run can add bold or
  // italic but never take them away.
  layout::Font font = face(s.bold || extra.bold, s.italic || extra.italic);
  bool underline = s.underline || extra.underline, highlight = s.highlight || extra.highlight;
  for (auto& piece : pdf::encode_for_fonts(repair_text(utf8))) {
    layout::Font f = piece.dingbats ? layout::Font::Dingbats : font;
    if (piece.fallback) f = s.bold || extra.bold ? layout::Font::FallbackBold : layout::Font::Fallback;
    // A piece joins the last run when its font, underline and highlight all match, so repeated
    // appends in one style make one run rather than one per piece.
    if (!p.runs.empty() && p.runs.back().font == f && p.runs.back().underline == underline &&
        p.runs.back().highlight == highlight) {
      p.runs.back().bytes += piece.bytes;
    } else {
      p.runs.push_back({std::move(piece.bytes), f, underline, highlight});
    }
  }
}

Node text_node(std::string_view utf8, const TextStyle& s) {
  Paragraph p = paragraph(s);
  append_text(p, utf8, s);
  return layout::text(std::move(p));
}

Node lines_node(const std::vector<std::string>& lines, const TextStyle& s) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return text_node(joined, s);
}

std::string upper(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = pdf::next_code_point(utf8, pos);
    // Example: é 0xE9 minus 32 is É 0xC9. ÷ 0xF7 has no capital and is skipped. ÿ and œ have
    // capitals outside that block and are mapped by hand.
    if (c >= 'a' && c <= 'z') c -= 32;
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
    else if (c == 0xFF) c = 0x178;
    else if (c == 0x153) c = 0x152;
    pdf::append_utf8(out, c);
  }
  return out;
}

}  // namespace tolvane::engine::documents
