// The standard PDF faces the documents use, and their metrics as libharu
// knows them (widths per WinAnsi byte, in 1/1000 of the font size); and the
// embedded fallback faces for the characters WinAnsi lacks, whose runs hold
// UTF-8 text (pdf/fallback_font.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvane::engine::pdf {

enum class Font : std::uint8_t { Regular, Bold, Oblique, BoldOblique, Dingbats, Fallback, FallbackBold };
inline constexpr int kFontCount = 5;  // the standard faces, before the fallback ones

inline bool is_fallback(Font f) { return f == Font::Fallback || f == Font::FallbackBold; }

// PostScript name of the face.
const char* font_name(Font f);
// Encoding libharu is asked for: WinAnsi for text faces, the built-in one for
// ZapfDingbats (nullptr).
const char* font_encoding(Font f);

class FontMetrics {
 public:
  // The metrics of the standard faces, read once from libharu.
  static const FontMetrics& standard();

  // Width in points of encoded bytes at `size`, plus `char_space` after each
  // character.
  double width(Font f, std::string_view bytes, double size, double char_space = 0) const;
  double ascent(Font f) const { return ascent_[is_fallback(f) ? 0 : static_cast<int>(f)]; }
  double descent(Font f) const { return descent_[is_fallback(f) ? 0 : static_cast<int>(f)]; }

 private:
  FontMetrics();
  std::array<std::array<float, 256>, kFontCount> widths_{};
  std::array<double, kFontCount> ascent_{};
  std::array<double, kFontCount> descent_{};
};

}  // namespace tolvane::engine::pdf
