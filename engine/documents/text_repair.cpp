#include "documents/text_repair.h"

#include <array>
#include <utility>

#include "pdf/encoding.h"

namespace tolvane::engine::documents {

namespace {

// What Windows-1252 makes of each byte of 0x80..0x9F (undefined bytes keep
// their value, as decoders do).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string misread(char32_t cp) {
  std::string utf8, out;
  pdf::append_utf8(utf8, cp);
  for (unsigned char b : utf8) pdf::append_utf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
  return out;
}

using Pair = std::pair<std::string, std::string>;

// In the order they are applied.
std::array<Pair, 20> make_table() {
  auto same = [](char32_t cp) {
    std::string s;
    pdf::append_utf8(s, cp);
    return Pair{misread(cp), s};
  };
  return {same(U'É'),  same(U'ê'), same(U'è'), same(U'é'), same(U'à'),       same(U'â'),       same(U'ô'),
          same(U'ç'),  same(U'î'), same(U'ï'), same(U'ù'), same(U'û'),       same(U'°'),       same(U'·'),
          {misread(0xA0), " "},    {misread(0x2014), "-"}, {misread(0x2013), "-"}, same(U'€'), same(U'✓'),
          same(U'œ')};
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string repair_text(std::string_view text) {
  std::string s(text);
  // Every damaged sequence starts with Ã, Â, â or Å, all encoded from byte C3.
  if (s.find('\xC3') == std::string::npos) return s;
  static const std::array<Pair, 20> table = make_table();
  for (const auto& [from, to] : table) replace_all(s, from, to);
  return s;
}

}  // namespace tolvane::engine::documents
