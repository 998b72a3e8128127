// Any numbering setting and number: the checks answer without throwing, the
// matcher reads the number in one pass, and a setting the checks accept
// gives back the counter value of every number it forms, in at most 64
// characters. Input: the pattern, a newline, the prefix, a newline, the number.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "rest/admin/numbering.h"
#include "rest/numbering_rules.h"

namespace {

namespace rest = tolvane::server::rest;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "numbering_matcher: %s\n", what.c_str());
  std::abort();
}

std::string_view next_line(std::string_view& text) {
  auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view pattern = next_line(text);
  std::string_view prefix = next_line(text);
  rest::admin::NumberingConfig cfg{std::string(prefix), std::string(pattern), "yearly"};
  (void)rest::admin::counter_value(cfg, text);

  if (rest::numbering_pattern_problem(pattern) || rest::numbering_prefix_problem(prefix)) return 0;
  std::tm date{};
  date.tm_year = 126 + static_cast<int>(size % 80);
  date.tm_mon = static_cast<int>(size % 12);
  date.tm_mday = 1;
  for (long long value : {0LL, 7LL, static_cast<long long>(size), 999'999'999LL}) {
    std::string numero = rest::admin::format_number(cfg, value, date);
    if (rest::char_count(numero) > rest::kMaxNumeroChars) fail("accepted setting forms " + numero);
    auto back = rest::admin::counter_value(cfg, numero);
    if (!back || *back != value) fail("value " + std::to_string(value) + " not read back from " + numero);
  }
  return 0;
}
