/*
 * Names the standard PDF faces and the encodings libharu should load them with, and caches their
 * metrics. FontMetrics reads a width per byte and the ascent and descent of each standard face
 * from a temporary libharu document, once, through standard(). width uses those tables for WinAnsi
 * or ZapfDingbats bytes, and for the fallback faces it sums FallbackFace advances over UTF-8 code
 * points.
 */
#include "pdf/fonts.h"

#include "pdf/encoding.h"
#include "pdf/fallback_font.h"

#include <hpdf.h>

#include <memory>
#include <stdexcept>

namespace tolvane::engine::pdf {

// The fallback faces fall out of the switch to "Helvetica"; their embedded names come from
// FallbackFace.
const char* font_name(Font f) {
  switch (f) {
    case Font::Regular: return "Helvetica";
    case Font::Bold: return "Helvetica-Bold";
    case Font::Oblique: return "Helvetica-Oblique";
    case Font::BoldOblique: return "Helvetica-BoldOblique";
    case Font::Dingbats: return "ZapfDingbats";
    case Font::Fallback: case Font::FallbackBold: break;
  }
  return "Helvetica";
}

const char* font_encoding(Font f) { return f == Font::Dingbats ? nullptr : "WinAnsiEncoding"; }

FontMetrics::FontMetrics() {
  // The temporary document is freed by the unique_ptr whether the constructor returns or throws.
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(HPDF_New(nullptr, nullptr), &HPDF_Free);
  if (!doc) throw std::runtime_error("libharu: cannot create a document");
  // Only the first kFontCount enumerators are loaded, which relies on the fallback faces being
  // last in Font.
  for (int i = 0; i < kFontCount; ++i) {
    auto f = static_cast<Font>(i);
    HPDF_Font font = HPDF_GetFont(doc.get(), font_name(f), font_encoding(f));
    if (!font) throw std::runtime_error(std::string("libharu: no font ") + font_name(f));
    // Byte 0 is skipped and keeps width 0.
    for (int c = 1; c < 256; ++c) {
      HPDF_BYTE b = static_cast<HPDF_BYTE>(c);
      widths_[i][c] = static_cast<float>(HPDF_Font_TextWidth(font, &b, 1).width);
    }
    // Ascent and descent, given in 1/1000 of the size, are stored as fractions of the size.
    ascent_[i] = HPDF_Font_GetAscent(font) / 1000.0;
    descent_[i] = HPDF_Font_GetDescent(font) / 1000.0;
  }
}

const FontMetrics& FontMetrics::standard() {
  // Built on the first call. If construction throws, the next call tries again.
  static const FontMetrics metrics;
  return metrics;
}

double FontMetrics::width(Font f, std::string_view bytes, double size, double char_space) const {
  if (is_fallback(f)) {
    const FallbackFace* face = FallbackFace::get(f == Font::FallbackBold);
    double units = 0;
    std::size_t count = 0, pos = 0;
    while (pos < bytes.size()) {
      char32_t cp = next_code_point(bytes, pos);
      units += face ? face->advance(cp) : 0;
      ++count;
    }
    // `char_space` is added once per code point, not per byte, so the two-byte "é" adds it once.
    // With no fallback face installed, characters measure as zero width plus that spacing.
    return units * size / 1000.0 + char_space * static_cast<double>(count);
  }
  const auto& w = widths_[static_cast<int>(f)];
  double units = 0;
  for (unsigned char c : bytes) units += w[c];
  // One byte is one character here. A byte 500 units wide at size 12 measures 500*12/1000 = 6
  // points.
  return units * size / 1000.0 + char_space * static_cast<double>(bytes.size());
}

}  // namespace tolvane::engine::pdf
