/*
 * Turns an account's numbering settings into counter keys and formatted numbers, and reads numbers
 * back. numbering_config lays the profile's settings for a kind over the defaults, and counter_key
 * names the counter for a period. format_number fills in the parts that split_pattern yields.
 * counter_value reverses that: it measures the fixed-width parts around the single counter and
 * reads the digits between them.
 */
#include "rest/admin/numbering.h"

#include <boost/json.hpp>

#include <climits>
#include <cstdio>
#include <vector>

#include "rest/numbering_rules.h"

namespace tolvane::server::rest::admin {

namespace json = boost::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters a part other than the counter always takes.
std::size_t fixed_width(const PatternPart& part, const NumberingConfig& config) {
  switch (part.kind) {
    case PatternPart::literal: return part.text.size();
    case PatternPart::prefix: return config.prefix.size();
    case PatternPart::year4: return 4;
    case PatternPart::year2:
    case PatternPart::month: return 2;
    case PatternPart::quarter: return 1;
    case PatternPart::counter: break;
  }
  // Reached only for the counter part, whose width is whatever is left over.
  return 0;
}

// Whether `part` is what `numero` holds at `at` (the width is already known to fit).
bool part_matches(const PatternPart& part, const NumberingConfig& config, std::string_view numero, std::size_t at) {
  std::size_t width = fixed_width(part, config);
  // substr would clamp at the end of numero, but the caller has already checked the total length,
  // so here has the full width.
  std::string_view here = numero.substr(at, width);
  switch (part.kind) {
    case PatternPart::literal: return here == part.text;
    case PatternPart::prefix: return here == config.prefix;
    // A quarter must be one digit from 1 to 4, while years and months are only checked to be
    // digits.
    case PatternPart::quarter: return here[0] >= '1' && here[0] <= '4';
    default:
      for (char c : here)
        if (!is_digit(c)) return false;
      return true;
  }
}

}  // namespace

NumberingConfig numbering_config(const json::value& profile_numbering, const std::string& kind) {
  NumberingConfig c;
  // Default prefixes are D for devis, AV for avoirs and F for any other kind, factures included.
  c.prefix = kind == "devis" ? "D" : kind == "avoirs" ? "AV" : "F";
  if (!profile_numbering.is_object()) return c;
  auto* k = profile_numbering.get_object().if_contains(kind);
  if (!k || !k->is_object()) return c;
  auto take = [&](const char* name, std::string& field) {
    auto* v = k->get_object().if_contains(name);
    // Only string values override, so a non-string or absent field keeps the default while an
    // empty string does replace it.
    if (v && v->is_string()) field = std::string(v->get_string());
  };
  take("prefix", c.prefix);
  take("pattern", c.pattern);
  take("period", c.period);
  return c;
}

std::string counter_key(const std::string& kind, const std::string& period, const std::tm& date) {
  char buf[64];
  int year = date.tm_year + 1900;
  // Quarterly example: tm_mon 7 (August) gives T3, since 7 / 3 + 1 = 3; monthly pads the month to
  // two digits.
  if (period == "yearly") {
    std::snprintf(buf, sizeof buf, "%d", year);
  } else if (period == "quarterly") {
    std::snprintf(buf, sizeof buf, "%d-T%d", year, date.tm_mon / 3 + 1);
  } else if (period == "monthly") {
    std::snprintf(buf, sizeof buf, "%d-%02d", year, date.tm_mon + 1);
  } else {
    // Any other period, an unknown one included, yields one key equal to the kind, shared across
    // all dates.
    return kind;
  }
  return kind + ":" + buf;
}

std::string format_number(const NumberingConfig& config, long long value, const std::tm& date) {
  std::string year = std::to_string(date.tm_year + 1900);
  std::string out;
  char buf[32];
  for (const auto& part : split_pattern(config.pattern)) {
    switch (part.kind) {
      case PatternPart::literal: out += part.text; break;
      case PatternPart::prefix: out += config.prefix; break;
      case PatternPart::year4: out += year; break;
      // Two-digit year: the last two characters of the four-digit year.
      case PatternPart::year2: out += year.substr(year.size() - 2); break;
      case PatternPart::month:
        std::snprintf(buf, sizeof buf, "%02d", date.tm_mon + 1);
        out += buf;
        break;
      case PatternPart::quarter: out += std::to_string(date.tm_mon / 3 + 1); break;
      case PatternPart::counter:
        // min_digits pads with leading zeros but never truncates: value 7 with min_digits 4 gives
        // 0007, and 12345 stays 12345.
        std::snprintf(buf, sizeof buf, "%0*lld", part.min_digits, value);
        out += buf;
        break;
    }
  }
  return out;
}

std::optional<long long> counter_value(const NumberingConfig& config, std::string_view numero) {
  std::vector<PatternPart> parts = split_pattern(config.pattern);
  std::size_t counter = parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind != PatternPart::counter) continue;
    if (counter != parts.size()) return std::nullopt;  // two counters: no single reading
    counter = i;
  }
  // A pattern with no counter gives nothing to read.
  if (counter == parts.size()) return std::nullopt;

  // Everything but the counter has a fixed width, so the counter's digits
  // are what lies between the parts before it and the parts after it.
  std::size_t head = 0, tail = 0;
  for (std::size_t i = 0; i < parts.size(); ++i)
    (i < counter ? head : tail) += i == counter ? 0 : fixed_width(parts[i], config);
  // The number must leave room for at least min_digits counter digits.
  if (numero.size() < head + tail + static_cast<std::size_t>(parts[counter].min_digits)) return std::nullopt;
  std::size_t at = 0;
  for (std::size_t i = 0; i < counter; at += fixed_width(parts[i], config), ++i)
    if (!part_matches(parts[i], config, numero, at)) return std::nullopt;
  // Parts after the counter are matched from the end of the number, which works only because their
  // widths are fixed.
  at = numero.size() - tail;
  for (std::size_t i = counter + 1; i < parts.size(); at += fixed_width(parts[i], config), ++i)
    if (!part_matches(parts[i], config, numero, at)) return std::nullopt;

  long long value = 0;
  // The counter takes whatever length remains, so a counter wider than min_digits still reads,
  // while any non-digit rejects the number.
  for (char c : numero.substr(head, numero.size() - head - tail)) {
    if (!is_digit(c)) return std::nullopt;
    if (value > (LLONG_MAX - (c - '0')) / 10) return std::nullopt;  // more than any counter holds
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace tolvane::server::rest::admin
