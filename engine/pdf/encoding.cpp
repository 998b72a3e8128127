/*
 * Decodes UTF-8 and re-encodes it for the PDF faces. encode_for_fonts splits text into runs for
 * Helvetica (WinAnsi bytes), ZapfDingbats (check marks) or the DejaVu fallback face (UTF-8),
 * asking FallbackFace which characters it has. to_winansi and to_pdfdoc are flat single-byte
 * conversions for callers that need just one encoding. Each converter reads its input through
 * next_code_point.
 */
#include "pdf/encoding.h"

#include "pdf/fallback_font.h"

namespace tolvane::engine::pdf {

// The lead byte's top bits give how many continuation bytes follow: 110xxxxx one, 1110xxxx two,
// 11110xxx three. A stray continuation byte, an unknown lead, a sequence running past the end or a
// bad continuation yields U+FFFD and skips only that one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || pos + extra >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte (0x1F for two-byte sequences). "é" as C3 A9 gives
  // 0x03<<6 | 0x29 = 0xE9.
  char32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char cc = byte(pos + i);
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Code points of WinAnsi bytes 0x80..0x9F (0 where the byte is unused).
constexpr char32_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Kept apart from -1 so callers can tell characters to drop from characters that need another
// face.
constexpr int kNoPlace = -2;

// -1: drop; kNoPlace: not in WinAnsi; otherwise the byte.
int winansi_place(char32_t cp) {
  // Tabs print as spaces.
  if (cp == '\t') return ' ';
  if (cp == '\n') return '\n';  // kept for the layout's line breaks
  // Other C0 controls and DEL are dropped.
  if (cp < 0x20 || cp == 0x7F) return -1;
  if (cp < 0x80) return static_cast<int>(cp);
  // Latin-1's upper half has the same byte values in WinAnsi. 0x80..0x9F are not accepted here;
  // they are looked up in the table below by code point.
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  // The euro sign U+20AC sits at index 0 and so becomes byte 0x80. The zero entries cannot match,
  // because U+0000 has already been dropped above.
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] == cp) return 0x80 + i;
  switch (cp) {
    case 0x200B: case 0x200C: case 0x200D: case 0xFEFF: return -1;
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2008: case 0x2009: case 0x200A: case 0x205F: return ' ';
    case 0x2007: case 0x202F: return 0xA0;  // non-breaking, as typed
    case 0x2010: case 0x2011: case 0x2012: case 0x2212: return '-';
    // The horizontal bar borrows WinAnsi's em dash byte.
    case 0x2015: return 0x97;
    // Emoji presentation selectors, joiners' companions and skin tones.
    case 0xFE0E: case 0xFE0F: case 0x20E3: return -1;
    // The skin-tone modifiers U+1F3FB..U+1F3FF are dropped; anything else not placed so far needs
    // another face.
    default: return cp >= 0x1F3FB && cp <= 0x1F3FF ? -1 : kNoPlace;
  }
}

// Characters WinAnsi lacks become '?'. Drops keep -1 so to_winansi can skip them.
int winansi_byte(char32_t cp) {
  int b = winansi_place(cp);
  return b == kNoPlace ? '?' : b;
}

// ZapfDingbats codes of the check marks.
int dingbat_code(char32_t cp) {
  switch (cp) {
    case 0x2713: return 0x33;
    case 0x2714: return 0x34;
    case 0x2717: return 0x37;
    case 0x2718: return 0x38;
    default: return -1;
  }
}

}  // namespace

// Check marks are tested first, since WinAnsi has none. For any other character outside WinAnsi, a
// fallback face lacking it swaps in kReplacementMark, which goes out as UTF-8 if the face has that
// mark. Otherwise it prints as '?' in a WinAnsi run, which is also the case when no face is
// installed.
std::vector<EncodedPiece> encode_for_fonts(std::string_view utf8) {
  std::vector<EncodedPiece> out;
  const FallbackFace* fallback = FallbackFace::get(false);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = next_code_point(utf8, pos);
    int d = dingbat_code(cp);
    bool dingbats = d >= 0, other = false;
    int b = dingbats ? d : winansi_place(cp);
    if (b == -1) continue;
    std::string bytes;
    if (b == kNoPlace) {
      if (fallback && !fallback->has(cp)) cp = kReplacementMark;
      if (fallback && fallback->has(cp)) {
        other = true;
        append_utf8(bytes, cp);
      } else {
        bytes = "?";  // no fallback face installed
      }
    } else {
      bytes = static_cast<char>(b);
    }
    // A new piece starts only when the face changes, so "a✓b" gives three pieces and plain text
    // gives one.
    if (out.empty() || out.back().dingbats != dingbats || out.back().fallback != other)
      out.push_back({dingbats, other, {}});
    out.back().bytes += bytes;
  }
  return out;
}

// Check marks go through winansi_place, not dingbat_code, so they become '?'.
std::string to_winansi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    int b = winansi_byte(next_code_point(utf8, pos));
    if (b >= 0) out += static_cast<char>(b);
  }
  return out;
}

// Every control character is dropped here, including line feeds. ASCII and Latin-1 from 0xA1 pass
// as is. A few punctuation marks and the euro take PDFDocEncoding's own bytes, non-breaking spaces
// become plain spaces, and anything else becomes '?'.
std::string to_pdfdoc(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = next_code_point(utf8, pos);
    if (cp < 0x20) continue;
    if (cp < 0x7F || (cp >= 0xA1 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    switch (cp) {
      case 0x2022: out += '\x80'; break;
      case 0x2014: out += '\x84'; break;
      case 0x2013: out += '\x85'; break;
      case 0x2019: out += '\x90'; break;
      case 0x0152: out += '\x96'; break;
      case 0x0153: out += '\x9C'; break;
      case 0x20AC: out += '\xA0'; break;
      case 0xA0: case 0x202F: out += ' '; break;
      default: out += '?';
    }
  }
  return out;
}

}  // namespace tolvane::engine::pdf
