/*
 * Maps a unit typed by hand to a UN/ECE code. fold first reduces the text to one canonical
 * spelling, and the result is looked up in kUnits. If nothing matches, the lookup runs once more
 * with a final "s" removed. An empty unit, or one still unknown after that, becomes C62.
 */
#include "facturx/units.h"

#include <array>
#include <utility>

namespace tolvane::engine::facturx {

namespace {

// Lower case ASCII, accents of the Latin letters used in French removed,
// superscript ² and ³ turned into digits, spaces and dots dropped.
std::string fold(std::string_view s) {
  // Keys are the UTF-8 byte sequences of the accented letters, so they are matched as prefixes of
  // the remaining bytes. Accented letters not listed here, such as À, pass through as their raw
  // bytes.
  static constexpr std::array<std::pair<std::string_view, char>, 14> accents{{
      {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'}, {"É", 'e'}, {"È", 'e'}, {"à", 'a'},
      {"â", 'a'}, {"î", 'i'}, {"ï", 'i'}, {"ô", 'o'}, {"û", 'u'}, {"ù", 'u'}, {"ç", 'c'}}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::string_view rest = s.substr(i);
    if (rest.starts_with("²")) {
      out += '2';
      i += std::string_view("²").size();
      continue;
    }
    if (rest.starts_with("³")) {
      out += '3';
      i += std::string_view("³").size();
      continue;
    }
    bool matched = false;
    for (const auto& [from, to] : accents) {
      if (rest.starts_with(from)) {
        out += to;
        i += from.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    char c = s[i++];
    // Example: "m. l." folds to "ml" because dots and spaces vanish, and "M²" becomes "m2", which
    // maps to MTK.
    if (c == ' ' || c == '.' || c == '\t') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// A folded spelling paired with its code; both view string literals held in kUnits.
struct Unit {
  std::string_view folded;
  std::string_view code;
};

// The units the application offers first, then common spellings of them.
constexpr std::array<Unit, 52> kUnits{{
    {"u", "C62"},        {"unite", "C62"},     {"unit", "C62"},     {"un", "C62"},
    {"piece", "H87"},    {"pce", "H87"},       {"pc", "H87"},       {"ens", "SET"},
    {"ensemble", "SET"}, {"h", "HUR"},         {"heure", "HUR"},    {"hr", "HUR"},
    {"min", "MIN"},      {"minute", "MIN"},    {"j", "DAY"},        {"jour", "DAY"},
    {"jr", "DAY"},       {"semaine", "WEE"},   {"sem", "WEE"},      {"mois", "MON"},
    {"an", "ANN"},       {"annee", "ANN"},     {"m", "MTR"},        {"ml", "MTR"},
    {"metre", "MTR"},    {"mlineaire", "MTR"}, {"metrelineaire", "MTR"}, {"cm", "CMT"},
    {"mm", "MMT"},       {"km", "KMT"},        {"m2", "MTK"},       {"metrecarre", "MTK"},
    {"m3", "MTQ"},       {"metrecube", "MTQ"}, {"kg", "KGM"},       {"kilo", "KGM"},
    {"g", "GRM"},        {"t", "TNE"},         {"tonne", "TNE"},    {"l", "LTR"},
    {"litre", "LTR"},    {"forfait", "LS"},    {"ft", "LS"},        {"fft", "LS"},
    {"frf", "LS"},       {"lot", "LO"},        {"paire", "PR"},     {"mtk", "MTK"},
    {"mtq", "MTQ"},      {"mtr", "MTR"},       {"c62", "C62"},      {"hur", "HUR"},
}};

}  // namespace

std::string unit_code(std::string_view unite) {
  std::string f = fold(unite);
  // A unit made only of spaces, tabs and dots also folds to empty and gets C62.
  if (f.empty()) return "C62";
  // Example: "Heures" folds to "heures" and misses the table. It drops its "s" to become "heure"
  // and returns HUR on the second pass. A folded unit of two characters, such as "ms", is never
  // stripped.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const auto& u : kUnits)
      if (u.folded == f) return std::string(u.code);
    // "heures", "jours", "forfaits": try once without the plural.
    if (f.size() > 2 && f.back() == 's') f.pop_back();
    else break;
  }
  return "C62";
}

}  // namespace tolvane::engine::facturx
