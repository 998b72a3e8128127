#include "documents/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::engine::documents {
namespace {

TEST(FormatAmount, FrenchGroupingCommaAndEuro) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {1234.5, "1 234,50 €"},     {-80, "-80,00 €"},          {0, "0,00 €"},
      {1234567.891, "1 234 567,89 €"}, {999.995, "1 000,00 €"}, {1.005, "1,01 €"},
      {-0.001, "0,00 €"},         {std::nan(""), "0,00 €"},    {std::numeric_limits<double>::infinity(), "0,00 €"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_amount(c.in), c.out) << c.in;
}

TEST(FormatDate, IsoToFrenchOrDash) {
  EXPECT_EQ(format_date("2025-03-01"), "01/03/2025");
  EXPECT_EQ(format_date("2025-12-31T10:00:00.000Z"), "31/12/2025");
  EXPECT_EQ(format_date(""), "-");
  EXPECT_EQ(format_date("2025-13-01"), "-");
  EXPECT_EQ(format_date("demain"), "-");
}

TEST(FormatCapital, TypedOrReadAsAmount) {
  EXPECT_EQ(format_capital(""), "");
  EXPECT_EQ(format_capital("10 000,50"), "10 000,50 €");
  EXPECT_EQ(format_capital("5000"), "5 000,00 €");
  EXPECT_EQ(format_capital("10 000 €"), "10 000 €");
  EXPECT_EQ(format_capital("variable"), "variable");
}

TEST(FormatNumber, PlainWithDecimalPoint) {
  EXPECT_EQ(format_number(2.5), "2.5");
  EXPECT_EQ(format_number(5.5), "5.5");
  EXPECT_EQ(format_number(20), "20");
  EXPECT_EQ(format_number(-0.0), "0");
  EXPECT_EQ(format_number(std::nan("")), "0");
}

}  // namespace
}  // namespace tolvane::engine::documents
