// DejaVu Sans (Debian's fonts-dejavu-core) for the characters the standard
// faces' WinAnsi encoding lacks: its metrics for the layout, and subsets of it
// holding only the glyphs a document prints, embedded as CID fonts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tolvane::engine::pdf {

struct FallbackSubset {
  std::string font_file;                 // TrueType program of the subset
  std::map<char32_t, std::uint16_t> gid;  // character -> glyph in the subset
  std::map<std::uint16_t, int> widths;    // glyph -> advance, 1/1000 em
};

class FallbackFace {
 public:
  // The regular or the bold face, read once; nullptr when the font file is
  // not installed.
  static const FallbackFace* get(bool bold);
  ~FallbackFace();

  bool has(char32_t cp) const;
  double advance(char32_t cp) const;  // 1/1000 of the size
  const std::string& postscript_name() const { return name_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int cap_height() const { return cap_height_; }
  const int* bbox() const { return bbox_; }

  // Throws std::runtime_error when HarfBuzz cannot subset the face.
  FallbackSubset subset(const std::set<char32_t>& cps) const;

  struct Hb;

 private:
  explicit FallbackFace(const char* path);
  std::unique_ptr<Hb> hb_;
  std::string name_;
  int ascent_ = 0, descent_ = 0, cap_height_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  unsigned upem_ = 1000;
};

// What prints in place of a character no face has (an emoji): a visible
// replacement mark rather than a question mark.
inline constexpr char32_t kReplacementMark = 0xFFFD;

}  // namespace tolvane::engine::pdf
