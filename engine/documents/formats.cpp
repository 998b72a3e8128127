/*
 * Formats amounts, unit prices, quantities, percentages, dates and share capital as printed text.
 * Amounts and unit prices are first turned into integer units, cents or ten-thousandths.
 * grouped_amount then writes those units with space-grouped thousands and a decimal comma, so the
 * digits never depend on a double's binary noise. Quantities and percentages go through
 * format_number's shortest round-trip form, and only percentages swap the dot for a comma.
 */
#include "documents/formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "model/arithmetic.h"
#include "model/json_fields.h"

namespace tolvane::engine::documents {

namespace {

// A value in units of 10^-places, halves away from zero, cleaned of the
// double's binary noise first (as to_cents does).
long long scaled(double v, int places) {
  // Non-finite values print as zero instead of reaching llround.
  if (!std::isfinite(v)) return 0;
  long double unit = std::pow(10.0L, places);
  // Rounding first at four extra places removes binary noise. 2.675 is stored just under itself,
  // so with places 2 the product is 267.4999…; the first round turns it into 267.5 and llround
  // into 268.
  return std::llround(std::round(static_cast<long double>(v) * unit * 1e4L) / 1e4L);
}

// "-1 234,5678 €" from a value in units of 10^-places, keeping at least
// `min_decimals` of them.
std::string grouped_amount(long long n, int places, int min_decimals) {
  bool negative = n < 0;
  // Negating n + 1 and then adding 1 back avoids overflow when n is the smallest long long.
  unsigned long long abs = negative ? static_cast<unsigned long long>(-(n + 1)) + 1 : n;
  unsigned long long unit = 1;
  for (int i = 0; i < places; ++i) unit *= 10;
  std::string units = std::to_string(abs / unit);
  std::string grouped;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A space goes before every group of three digits counted from the right, so 1234567 gives "1
    // 234 567".
    if (i > 0 && (units.size() - i) % 3 == 0) grouped += ' ';
    grouped += units[i];
  }
  std::string decimals = std::to_string(abs % unit);
  decimals.insert(0, places - decimals.size(), '0');
  while (decimals.size() > static_cast<std::size_t>(min_decimals) && decimals.back() == '0') decimals.pop_back();
  return (negative && abs != 0 ? "-" : "") + grouped + (decimals.empty() ? "" : "," + decimals);
}

}  // namespace

// Always exactly two decimals, so 437.5 gives "437,50 €".
std::string format_amount(double euros) { return grouped_amount(model::to_cents(euros), 2, 2) + " €"; }

std::string unbreakable(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Only ASCII spaces change. In UTF-8 that byte never occurs inside a multibyte character, so
    // other text passes through intact.
    if (c == ' ')
      out += "\u00A0";
    else
      out += c;
  }
  return out;
}

std::string format_unit_price(double euros) { return grouped_amount(scaled(euros, 4), 4, 2) + " €"; }

// Rounded to four decimals and then printed with a dot, so 12.5 stays "12.5".
std::string format_quantity(double v) { return format_number(static_cast<double>(scaled(v, 4)) / 10000); }

std::string format_percent(double v) {
  // Rounded to hundredths, then given a comma, so 5.5 gives "5,5".
  std::string s = format_number(static_cast<double>(model::to_cents(v)) / 100);
  if (auto point = s.find('.'); point != std::string::npos) s[point] = ',';
  return s;
}

std::string format_date(std::string_view iso) {
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (iso[i] < '0' || iso[i] > '9') return false;
    return true;
  };
  // The input must start with the YYYY-MM-DD shape, and anything after the tenth character is
  // ignored. Any other input prints "-". A valid date is reordered as DD/MM/YYYY.
  if (iso.size() < 10 || !digits(0, 4) || iso[4] != '-' || !digits(5, 2) || iso[7] != '-' || !digits(8, 2))
    return "-";
  int month = (iso[5] - '0') * 10 + (iso[6] - '0'), day = (iso[8] - '0') * 10 + (iso[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return "-";
  std::string out;
  out.append(iso.substr(8, 2)).append("/").append(iso.substr(5, 2)).append("/").append(iso.substr(0, 4));
  return out;
}

std::string format_capital(std::string_view capital) {
  if (capital.empty()) return {};
  // Text that already carries a euro sign is printed as typed.
  if (capital.find("€") != std::string_view::npos) return std::string(capital);
  std::string s(capital);
  // Only the first comma becomes a decimal point, so "10000,50" becomes "10 000,50 €". Text that
  // does not parse is returned unchanged.
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  std::string compact;
  for (char c : s)
    if (c != ' ') compact += c;
  auto n = model::parse_number(compact);
  return n ? format_amount(*n) : std::string(capital);
}

std::string format_number(double v) {
  if (!std::isfinite(v)) return "0";
  // This also catches −0.0, which compares equal to 0 and would otherwise print as "-0".
  if (v == 0) return "0";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

}  // namespace tolvane::engine::documents
