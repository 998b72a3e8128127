/*
 * Builds a PDF content stream as text in one string. Each token method calls sep first, so tokens
 * are separated by a single space, but not at the start or after a newline. The shape helpers
 * write their operands and then an operator ending in a newline, giving one operator per line.
 */
#include "pdf/content_stream.h"

#include <cmath>
#include <cstdint>

namespace tolvane::engine::pdf {

// Adds a space only when the last character is neither a newline nor a space, so operators ending
// in "\n" start the next line cleanly.
void ContentStream::sep() {
  if (!out_.empty() && out_.back() != '\n' && out_.back() != ' ') out_ += ' ';
}

ContentStream& ContentStream::num(double v) {
  sep();
  // The value is rounded to hundredths: 3.14159 gives 314 and is written "3.14", 2.5 gives 250 and
  // is written "2.5", 7 is written "7".
  long long scaled = std::llround(v * 100);
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  int frac = static_cast<int>(scaled % 100);
  long long whole = scaled / 100;
  // Digits are written backwards from the end of buf. A zero last digit is dropped, so fraction 50
  // writes ".5" while fraction 5 writes ".05".
  if (frac) {
    if (frac % 10) *--p = static_cast<char>('0' + frac % 10);
    *--p = static_cast<char>('0' + frac / 10);
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  // The sign is taken after rounding, so -0.004 rounds to 0 and is written "0", not "-0".
  if (negative) *--p = '-';
  out_.append(p, end);
  return *this;
}

ContentStream& ContentStream::op(std::string_view o) {
  sep();
  out_ += o;
  return *this;
}

ContentStream& ContentStream::name(std::string_view n) {
  sep();
  out_ += '/';
  out_ += n;
  return *this;
}

ContentStream& ContentStream::string(std::string_view bytes) {
  sep();
  out_ += '(';
  std::size_t from = 0;
  // Each '(', ')' and '\' gets a preceding backslash, so a(b) is written as (a\(b\)).
  for (std::size_t at; (at = bytes.find_first_of("()\\", from)) != std::string_view::npos; from = at + 1) {
    out_.append(bytes.substr(from, at - from));
    out_ += '\\';
    out_ += bytes[at];
  }
  out_.append(bytes.substr(from));
  out_ += ')';
  return *this;
}

void ContentStream::fill_color(Color c) {
  // Channels are scaled to 0..1 and rounded by num: 255 gives 1, 30 gives 0.12.
  num(c.r / 255.0).num(c.g / 255.0).num(c.b / 255.0).op("rg\n");
}

void ContentStream::rect(double x, double y, double w, double h) { num(x).num(y).num(w).num(h).op("re\n"); }
void ContentStream::move_to(double x, double y) { num(x).num(y).op("m\n"); }
void ContentStream::line_to(double x, double y) { num(x).num(y).op("l\n"); }
void ContentStream::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
  num(x1).num(y1).num(x2).num(y2).num(x3).num(y3).op("c\n");
}

}  // namespace tolvane::engine::pdf
