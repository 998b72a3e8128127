// Embeddable Type 1 faces metrically identical to the standard PDF fonts
// (URW base 35 of Debian's fonts-urw-base35): what a PDF/A file uses in
// place of the unembedded Helvetica, Times, Courier, Symbol and ZapfDingbats.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::engine::facturx {

struct FontDirs {
  std::string afm = "/usr/share/fonts/type1/urw-base35";
  std::string pfb = "/usr/share/fonts/X11/Type1";
};

struct Type1Face {
  std::string font_name;           // "NimbusSans-Regular"
  bool symbolic = false;           // uses its own encoding (dingbats, symbols)
  bool italic = false;
  double italic_angle = 0;
  std::array<int, 4> bbox{};
  int ascent = 0, descent = 0, cap_height = 0, stem_v = 80;
  std::array<int, 256> widths{};   // per code: WinAnsi for text faces, built-in for symbolic ones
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

}  // namespace tolvane::engine::facturx
