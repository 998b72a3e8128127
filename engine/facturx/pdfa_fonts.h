// Embeddable Type 1 faces metrically identical to the standard PDF fonts
// (URW base 35 of Debian's fonts-urw-base35): what a PDF/A file uses in
// place of the unembedded Helvetica, Times, Courier, Symbol and ZapfDingbats.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvane::engine::facturx {

struct FontDirs {
  std::string afm = "/usr/share/fonts/type1/urw-base35";
  std::string pfb = "/usr/share/fonts/X11/Type1";
  std::string otf = "/usr/share/fonts/opentype/urw-base35";  // the same faces as CFF, for subsets
};

struct Type1Face {
  std::string font_name;           // "NimbusSans-Regular"
  bool symbolic = false;           // uses its own encoding (dingbats, symbols)
  bool italic = false;
  double italic_angle = 0;
  std::array<int, 4> bbox{};
  int ascent = 0, descent = 0, cap_height = 0, stem_v = 80;
  std::array<int, 256> widths{};   // per code: WinAnsi for text faces, built-in for symbolic ones
  std::array<std::string, 256> builtin_names;  // glyph names of the built-in encoding
  std::string program;             // cleartext + binary encrypted part + trailer
  std::size_t length1 = 0, length2 = 0, length3 = 0;
};

// The URW face standing for a standard font name ("Helvetica-Bold" ->
// "NimbusSans-Bold"); empty for any other name.
std::string_view urw_face_for(std::string_view standard_name);

// The glyph name of a WinAnsi code, empty when the code is not used.
std::string_view winansi_glyph(unsigned char code);

// Reads the face's metrics (.afm) and program (.pfb). Throws
// std::runtime_error when the files are missing or unreadable.
Type1Face load_type1_face(std::string_view urw_name, const FontDirs& dirs = {});

// The character of a code: WinAnsi for text faces, the code itself for the
// symbolic ones (their character map is by code); 0 when unused.
char32_t code_character(unsigned char code, bool symbolic);

// A compact font program (CFF, for /FontFile3 /Type1C) of the face holding
// only the glyphs of these characters, their PostScript names kept so that the
// font's encoding still finds them. Throws std::runtime_error when the face
// is missing or HarfBuzz fails.
std::string subset_cff(std::string_view urw_name, const std::set<char32_t>& characters, const FontDirs& dirs = {});

}  // namespace tolvane::engine::facturx
