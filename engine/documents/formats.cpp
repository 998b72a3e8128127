#include "documents/formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "model/arithmetic.h"
#include "model/json_fields.h"

namespace tolvane::engine::documents {

std::string format_amount(double euros) {
  long long cents = std::isfinite(euros) ? model::to_cents(euros) : 0;
  bool negative = cents < 0;
  unsigned long long abs = negative ? static_cast<unsigned long long>(-(cents + 1)) + 1 : cents;
  std::string units = std::to_string(abs / 100);
  std::string grouped;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0 && (units.size() - i) % 3 == 0) grouped += ' ';
    grouped += units[i];
  }
  char decimals[4];
  std::snprintf(decimals, sizeof decimals, "%02llu", abs % 100);
  return (negative ? "-" : "") + grouped + "," + decimals + " €";
}

std::string format_date(std::string_view iso) {
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (iso[i] < '0' || iso[i] > '9') return false;
    return true;
  };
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
  if (capital.find("€") != std::string_view::npos) return std::string(capital);
  std::string s(capital);
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  std::string compact;
  for (char c : s)
    if (c != ' ') compact += c;
  auto n = model::parse_number(compact);
  return n ? format_amount(*n) : std::string(capital);
}

std::string format_number(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == 0) return "0";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

}  // namespace tolvane::engine::documents
