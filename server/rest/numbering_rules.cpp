/*
 * Validates numbering settings and document numbers before a write. split_pattern cuts a pattern
 * into literal text and known variables. The pattern check then uses those parts to report stray
 * braces, to require exactly one counter and to bound the longest number the pattern can form. The
 * config check walks the devis, factures and avoirs settings and returns the first problem as a
 * French message. check_numbering_values turns such a message, or an over-long document number,
 * into a 400 error.
 */
#include "rest/numbering_rules.h"

#include <boost/json.hpp>

#include <algorithm>
#include <array>

#include "rest/api_error.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Longest value a counter hands out (999999999), so that the longest number
// a pattern forms is known before any document is numbered.
constexpr std::size_t kMaxCounterDigits = 9;

// One known variable: how it is written, the part kind it becomes, the counter's zero padding, and
// how long it can grow when the number's length is bounded.
struct Variable {
  std::string_view name;
  PatternPart::Kind kind;
  int min_digits;
  std::size_t longest;  // characters it becomes at most
};

// Longer variables first, so that {YYYY} is not read as {YY}.
constexpr std::array<Variable, 9> kVariables{{
    {"{PREFIX}", PatternPart::prefix, 0, kMaxPrefixChars},
    {"{YYYY}", PatternPart::year4, 0, 4},
    {"{YY}", PatternPart::year2, 0, 2},
    {"{MM}", PatternPart::month, 0, 2},
    {"{Q}", PatternPart::quarter, 0, 1},
    {"{####}", PatternPart::counter, 4, kMaxCounterDigits},
    {"{###}", PatternPart::counter, 3, kMaxCounterDigits},
    {"{##}", PatternPart::counter, 2, kMaxCounterDigits},
    {"{#}", PatternPart::counter, 1, kMaxCounterDigits},
}};

// Only ASCII controls and DEL are matched; every byte of a multi-byte UTF-8 character is 0x80 or
// above, so accented text passes.
bool is_control(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// Empty text also counts as blank, since all_of holds over nothing.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::string_view(" \t\n\r\f\v").find(c) != std::string_view::npos; });
}

// The first brace that is not part of a known variable, as the message that
// names it.
std::optional<std::string> brace_problem(const std::vector<PatternPart>& parts) {
  // Only literal parts are scanned: any brace there is one that split_pattern did not recognise as
  // a variable.
  for (const auto& part : parts) {
    if (part.kind != PatternPart::literal) continue;
    std::string_view t = part.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
      // A closing brace before any opening one names no variable; the isolated-brace check below
      // reports it.
      if (t[i] == '}') break;
      if (t[i] != '{') continue;
      std::size_t end = t.find_first_of("{}", i + 1);
      // An opening brace closed before any other brace, such as {XX}, is reported as an unknown
      // variable. One followed by another opening brace, or by nothing, falls through to the
      // isolated-brace message.
      if (end != std::string_view::npos && t[end] == '}')
        return "Variable inconnue " + std::string(t.substr(i, end - i + 1)) +
               " : utilisez {PREFIX}, {YYYY}, {YY}, {MM}, {Q} et {#}, {##}, {###} ou {####}.";
      break;
    }
    if (t.find_first_of("{}") != std::string_view::npos)
      return std::string("Accolade isolée dans le format du numéro : les accolades entourent seulement les variables, comme {YY} ou {#}.");
  }
  return std::nullopt;
}

// Any kind other than devis or factures gets the credit-note title; numbering_config_problem lets
// only the three kinds reach here.
const char* kind_title(std::string_view kind) {
  return kind == "devis" ? "Devis" : kind == "factures" ? "Factures" : "Avoirs";
}

// A name taken from the request, short enough to be shown back.
std::string shown(std::string_view name) {
  // Code points are counted by skipping UTF-8 continuation bytes (10xxxxxx). The text is cut
  // before the lead byte of the 41st character, so a character is never split, and control bytes
  // become '?'.
  std::string out;
  std::size_t chars = 0;
  for (char c : name) {
    bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_char && ++chars > 40) break;
    out.push_back(is_control(c) ? '?' : c);
  }
  return out;
}

// Fields other than prefix, pattern and period are refused, and a null field passes unchecked. A
// field's own message is prefixed with the kind's title, as in "Factures : Le préfixe est trop
// long…".
std::optional<std::string> kind_problem(std::string_view kind, const json::value& settings) {
  std::string where = std::string("numbering_config.") + std::string(kind);
  if (!settings.is_object()) return where + " doit être un objet (prefix, pattern, period).";
  for (const auto& [key, value] : settings.get_object()) {
    std::string_view field = key;
    if (field != "prefix" && field != "pattern" && field != "period")
      return where + " : champ inconnu « " + shown(field) + " » (prefix, pattern ou period).";
    if (value.is_null()) continue;
    if (!value.is_string()) return where + "." + std::string(field) + " doit être un texte.";
    std::string_view text = value.get_string();
    std::optional<std::string> problem = field == "prefix"    ? numbering_prefix_problem(text)
                                         : field == "pattern" ? numbering_pattern_problem(text)
                                                              : numbering_period_problem(text);
    if (problem) return std::string(kind_title(kind)) + " : " + *problem;
  }
  return std::nullopt;
}

}  // namespace

// Each '{' is tried against the table in order, and everything between recognised variables
// becomes literal parts. Example: "{PREFIX}-{YY}{###}" gives prefix, literal "-", year2, then a
// counter with 3 minimum digits. The parts view into `pattern`, which must outlive them.
std::vector<PatternPart> split_pattern(std::string_view pattern) {
  std::vector<PatternPart> parts;
  std::size_t text_start = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const Variable* found = nullptr;
    if (pattern[i] == '{')
      for (const auto& v : kVariables)
        if (pattern.substr(i, v.name.size()) == v.name) {
          found = &v;
          break;
        }
    if (!found) {
      ++i;
      continue;
    }
    if (i > text_start) parts.push_back({PatternPart::literal, pattern.substr(text_start, i - text_start), 0});
    parts.push_back({found->kind, pattern.substr(i, found->name.size()), found->min_digits});
    i += found->name.size();
    text_start = i;
  }
  if (text_start < pattern.size()) parts.push_back({PatternPart::literal, pattern.substr(text_start), 0});
  return parts;
}

// Example: "Numéro" is 7 bytes but counts as 6 characters.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::optional<std::string> numbering_pattern_problem(std::string_view pattern) {
  if (blank(pattern)) return std::string("Le format du numéro est vide. Exemple : {PREFIX}{YY}{#}.");
  // The length limit is in characters, so an accented pattern may hold more than 50 bytes.
  if (char_count(pattern) > kMaxPatternChars)
    return "Le format du numéro est trop long (" + std::to_string(kMaxPatternChars) + " caractères au plus).";
  if (std::any_of(pattern.begin(), pattern.end(), is_control))
    return std::string("Le format du numéro contient un caractère de contrôle (retour à la ligne, tabulation…).");
  std::vector<PatternPart> parts = split_pattern(pattern);
  if (auto problem = brace_problem(parts)) return problem;
  auto counters = std::count_if(parts.begin(), parts.end(), [](const PatternPart& p) { return p.kind == PatternPart::counter; });
  if (counters == 0)
    return std::string(
        "Le format doit contenir le compteur {#} (ou {##}, {###}, {####}) : sans lui, tous les documents auraient le même numéro.");
  if (counters > 1) return std::string("Le format contient plusieurs compteurs : gardez un seul {#}, {##}, {###} ou {####}.");
  // Each variable adds its longest expansion to the literal characters. Example: "{PREFIX}{YY}{#}"
  // can reach 10 + 2 + 9 = 21 characters, within the 64 allowed.
  std::size_t longest = 0;
  for (const auto& part : parts) {
    if (part.kind == PatternPart::literal) {
      longest += char_count(part.text);
      continue;
    }
    // Every non-literal part was cut from the table's own spelling, so exactly one entry matches
    // it.
    for (const auto& v : kVariables)
      if (v.name == part.text) longest += v.longest;
  }
  if (longest > kMaxNumeroChars)
    return "Le format donnerait des numéros de plus de " + std::to_string(kMaxNumeroChars) +
           " caractères : raccourcissez-le.";
  return std::nullopt;
}

std::optional<std::string> numbering_prefix_problem(std::string_view prefix) {
  // An empty prefix passes; only its length and its characters are checked.
  if (char_count(prefix) > kMaxPrefixChars)
    return "Le préfixe est trop long (" + std::to_string(kMaxPrefixChars) + " caractères au plus).";
  if (std::any_of(prefix.begin(), prefix.end(), [](char c) { return is_control(c) || c == '{' || c == '}'; }))
    return std::string("Le préfixe contient une accolade ou un caractère de contrôle : gardez des lettres et des chiffres.");
  return std::nullopt;
}

std::optional<std::string> numbering_period_problem(std::string_view period) {
  // Only these four exact, lower-case words are accepted.
  if (period == "yearly" || period == "quarterly" || period == "monthly" || period == "continuous") return std::nullopt;
  return std::string(
      "Remise à zéro inconnue : yearly (tous les ans), quarterly (tous les trimestres), monthly (tous les mois) ou "
      "continuous (jamais).");
}

std::optional<std::string> numbering_config_problem(const json::value& config) {
  // Config members are checked in object order, and the first problem found is the one returned.
  if (config.is_null()) return std::nullopt;
  if (!config.is_object()) return std::string("numbering_config doit être un objet : devis, factures et avoirs.");
  for (const auto& [key, settings] : config.get_object()) {
    std::string_view kind = key;
    if (kind != "devis" && kind != "factures" && kind != "avoirs")
      return "numbering_config : membre inconnu « " + shown(kind) + " » (devis, factures ou avoirs).";
    if (auto problem = kind_problem(kind, settings)) return problem;
  }
  return std::nullopt;
}

void check_numbering_values(const store::Table& table, const store::Row& values) {
  // For profils only a numbering_config present among the written values is checked; a problem is
  // reported as a check violation (23514) with a hint pointing to the settings screen.
  if (table.name == "profils") {
    if (auto* config = values.if_contains("numbering_config"))
      if (auto problem = numbering_config_problem(*config))
        throw ApiError(400, "23514", *problem, {}, "Réglez la numérotation dans Paramètres > Numérotation.");
    return;
  }
  if (table.name != "devis" && table.name != "factures") return;
  // On devis and factures, numero and devis_numero are capped at 64 characters (22001); a column
  // that is absent or not a string is passed over here.
  for (const char* column : {"numero", "devis_numero"}) {
    auto* v = values.if_contains(column);
    if (!v || !v->is_string() || char_count(v->get_string()) <= kMaxNumeroChars) continue;
    throw ApiError(400, "22001",
                   std::string(column == std::string_view("numero") ? "Le numéro du document" : "Le numéro du devis rappelé") +
                       " est trop long (" + std::to_string(kMaxNumeroChars) + " caractères au plus).");
  }
}

}  // namespace tolvane::server::rest
