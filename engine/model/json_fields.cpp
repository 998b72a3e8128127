/*
 * Reads single fields of a Boost.JSON object leniently. A missing key and a null value are treated
 * alike through find. Numbers are accepted either as JSON numbers or as text parsed by
 * parse_number, and text fields write out numbers and booleans. number_field separates the missing
 * case from the unreadable one by asking find before optional_number_field.
 */
#include "model/json_fields.h"

#include <charconv>
#include <cmath>

namespace tolvane::engine::model {

namespace json = boost::json;

namespace {

const json::value* find(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return nullptr;
  return &it->value();
}

std::string number_text(double d) {
  char buf[32];
  // Gives the shortest form that reads back to the same double; a conversion failure yields an
  // empty string.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

// Only spaces and tabs are trimmed, and every comma becomes a point: "2,5" gives 2.5, while
// "1,000.5" becomes "1.000.5" and fails. A leading '+' is stepped over because from_chars rejects
// it. The whole text must be consumed, so "12abc" fails. Infinities and NaN are refused by the
// isfinite check.
std::optional<double> parse_number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  std::string t(s);
  for (char& c : t)
    if (c == ',') c = '.';
  const char* b = t.data();
  if (*b == '+') ++b;
  double d = 0;
  auto [end, ec] = std::from_chars(b, t.data() + t.size(), d);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string text_field(const json::object& o, std::string_view key, std::string fallback) {
  auto v = optional_text_field(o, key);
  return v ? std::move(*v) : std::move(fallback);
}

std::optional<std::string> optional_text_field(const json::object& o, std::string_view key) {
  const json::value* v = find(o, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_int64()) return std::to_string(v->get_int64());
  if (v->is_uint64()) return std::to_string(v->get_uint64());
  if (v->is_double()) return number_text(v->get_double());
  if (v->is_bool()) return v->get_bool() ? "true" : "false";
  return std::nullopt;
}

std::optional<double> optional_number_field(const json::object& o, std::string_view key) {
  const json::value* v = find(o, key);
  if (!v) return std::nullopt;
  if (v->is_double()) return std::isfinite(v->get_double()) ? std::optional(v->get_double()) : std::nullopt;
  if (v->is_int64()) return static_cast<double>(v->get_int64());
  if (v->is_uint64()) return static_cast<double>(v->get_uint64());
  if (v->is_string()) return parse_number(v->get_string());
  return std::nullopt;
}

// Example: "abc" is present but unreadable and gives `unreadable`, while null gives `missing`.
double number_field(const json::object& o, std::string_view key, double missing, double unreadable) {
  if (!find(o, key)) return missing;
  return optional_number_field(o, key).value_or(unreadable);
}

bool bool_field(const json::object& o, std::string_view key, bool fallback) {
  const json::value* v = find(o, key);
  if (!v) return fallback;
  if (v->is_bool()) return v->get_bool();
  if (v->is_int64()) return v->get_int64() != 0;
  if (v->is_uint64()) return v->get_uint64() != 0;
  if (v->is_double()) return v->get_double() != 0;
  // Only the exact texts "true" and "1" are true; any other text, such as "TRUE", is false rather
  // than the fallback. Arrays and objects do give the fallback.
  if (v->is_string()) return v->get_string() == "true" || v->get_string() == "1";
  return fallback;
}

}  // namespace tolvane::engine::model
