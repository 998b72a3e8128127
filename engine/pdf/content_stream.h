// A page's content stream written directly: libharu's per-operator calls
// format every number through its own slow routines, and the documents draw
// thousands of operators per page.
#pragma once

#include <string>
#include <string_view>

#include "pdf/color.h"

namespace tolvane::engine::pdf {

class ContentStream {
 public:
  // Numbers with at most two decimals (1/7200 inch), no trailing zeros.
  ContentStream& num(double v);
  ContentStream& op(std::string_view o);  // operator or name, with a leading space when needed
  ContentStream& string(std::string_view bytes);  // a PDF literal string, escaped
  ContentStream& name(std::string_view n);        // "/n"

  void fill_color(Color c);
  void rect(double x, double y, double w, double h);
  void move_to(double x, double y);
  void line_to(double x, double y);
  void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);

  const std::string& data() const { return out_; }
  void clear() { out_.clear(); }

 private:
  void sep();
  std::string out_;
};

}  // namespace tolvane::engine::pdf
