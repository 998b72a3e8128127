/*
 * Maps a document's colour setting to a PDF colour. A palette id is looked up in the fixed table,
 * and "custom:" followed by a hex colour is parsed. Anything else, including an unparsable custom
 * value, gives the default colour. Ids are matched exactly, byte for byte.
 */
#include "documents/palette.h"

#include <string>

namespace tolvane::engine::documents {

namespace {

struct Entry {
  std::string_view id;
  std::string_view shade500;
};

// Entries are scanned in order and the first exact id match wins, so the comparison is
// case-sensitive and an earlier duplicate would hide a later one.
constexpr Entry kPalettes[] = {
    {"bleu", "#2563eb"},    {"indigo", "#4f46e5"},   {"violet", "#7c3aed"},   {"fuchsia", "#a21caf"},
    {"rose", "#e11d48"},    {"orange", "#ea580c"},   {"ambre", "#d97706"},    {"vert", "#16a34a"},
    {"emeraude", "#059669"}, {"teal", "#0f766e"},    {"cyan", "#0891b2"},     {"ciel", "#0284c7"},
    {"ardoise", "#475569"}, {"zinc", "#52525b"},     {"noir", "#171717"},     {"rouge", "#dc2626"},
    {"corail", "#f43f5e"},  {"bordeaux", "#881337"}, {"brique", "#c2410c"},   {"jaune", "#ca8a04"},
    {"lime", "#65a30d"},    {"sauge", "#4d7c0f"},    {"foret", "#166534"},    {"olive", "#713f12"},
    {"marine", "#1e3a8a"},  {"petrole", "#134e4a"},  {"lavande", "#7e22ce"},  {"mauve", "#be185d"},
    {"caramel", "#92400e"}, {"taupe", "#78716c"},    {"graphite", "#374151"},
};

constexpr std::string_view kDefault = "#2563eb";

// Strips only spaces, tabs, CR and LF, and returns a view into the caller's string.
std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

pdf::Color main_color(std::string_view value) {
  for (const auto& p : kPalettes)
    if (p.id == value) return pdf::hex(p.shade500);
  constexpr std::string_view prefix = "custom:";
  // In "custom: #RRGGBB", the blank is trimmed and a single leading '#' is dropped before
  // `parse_hex_color`. If parsing fails, the code falls through to the default.
  if (value.substr(0, prefix.size()) == prefix) {
    std::string_view c = trim(value.substr(prefix.size()));
    if (!c.empty() && c.front() == '#') c.remove_prefix(1);
    if (auto color = pdf::parse_hex_color(c)) return *color;
  }
  return pdf::hex(kDefault);
}

}  // namespace tolvane::engine::documents
