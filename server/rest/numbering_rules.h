// What a numbering setting and a document number may hold, whatever a client
// sends: the settings screen's own rules (ui/core/numbering.ts), checked on
// every write, so that each stored pattern can be matched in linear time.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace tolvane::server::rest {

constexpr std::size_t kMaxNumeroChars = 64;
constexpr std::size_t kMaxPatternChars = 50;
constexpr std::size_t kMaxPrefixChars = 10;

// One piece of a pattern, read left to right: a variable, or the text
// between variables (kept as written, braces included).
struct PatternPart {
  enum Kind { literal, prefix, year4, year2, month, quarter, counter } kind = literal;
  std::string_view text;  // the literal text, or the variable as written
  int min_digits = 0;     // the counter's padding: 1 for {#} to 4 for {####}
};
std::vector<PatternPart> split_pattern(std::string_view pattern);

// Characters as a person counts them (code points of UTF-8 text).
std::size_t char_count(std::string_view text);

// Why a setting cannot number documents, in French, or nothing.
std::optional<std::string> numbering_pattern_problem(std::string_view pattern);
std::optional<std::string> numbering_prefix_problem(std::string_view prefix);
std::optional<std::string> numbering_period_problem(std::string_view period);
// The profile's whole numbering_config (null is fine: the defaults apply).
std::optional<std::string> numbering_config_problem(const boost::json::value& config);

// Refuses (400, PostgREST-shaped) a row or change of `table` whose numbering
// settings or document numbers break the rules above.
void check_numbering_values(const store::Table& table, const store::Row& values);

}  // namespace tolvane::server::rest
