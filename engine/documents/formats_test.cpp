/*
 * Checks each document formatter against exact printed text. The table-driven tests pair every
 * input with its expected output, and `<< c.in` names the input that failed. The cases cover
 * amounts, unit prices, quantities, percentages, dates, share capital and plain numbers, including
 * half-cent rounding and non-finite input.
 */
#include "documents/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::engine::documents {
namespace {

// The cases pin two-decimal rounding. 999.995 carries into a new thousands group as "1 000,00 €",
// 1.005 rounds up to "1,01 €", and -0.001 prints without a minus sign. NaN and infinity both print
// as zero.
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

// Trailing zeros past the second decimal are dropped, but the first two stay. 12.5 gives "12,50",
// 0.125 keeps three decimals, and 1.23456 is rounded at the fourth, giving "1,2346". With 0.1 +
// 0.2, the float noise below the fourth decimal vanishes. Quantities print with a point,
// percentages with a comma.
TEST(FormatUnitPrice, KeepsTheDecimalsItHasFromTwoToFour) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {12.5, "12,50 €"},   {12.3456, "12,3456 €"}, {0.125, "0,125 €"},        {1234.5, "1 234,50 €"},
      {-33.335, "-33,335 €"}, {0.00005, "0,0001 €"}, {1.23456, "1,2346 €"},  {29.995, "29,995 €"},
      {0.1 + 0.2, "0,30 €"}, {std::nan(""), "0,00 €"}, {-0.00001, "0,00 €"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_unit_price(c.in), c.out) << c.in;
  EXPECT_EQ(format_quantity(12.5), "12.5");
  EXPECT_EQ(format_quantity(1.0 / 3), "0.3333");
  EXPECT_EQ(format_quantity(0.1 + 0.2), "0.3");
  EXPECT_EQ(format_percent(5.5), "5,5");
  EXPECT_EQ(format_percent(20), "20");
}

// A timestamp with a time part still prints its date. Month 13 and non-date text both give the
// dash.
TEST(FormatDate, IsoToFrenchOrDash) {
  EXPECT_EQ(format_date("2025-03-01"), "01/03/2025");
  EXPECT_EQ(format_date("2025-12-31T10:00:00.000Z"), "31/12/2025");
  EXPECT_EQ(format_date(""), "-");
  EXPECT_EQ(format_date("2025-13-01"), "-");
  EXPECT_EQ(format_date("demain"), "-");
}

// A typed capital that already carries "€" is kept as is. A bare number, grouped or with a comma,
// is reprinted as an amount. Text with no number passes through, and empty stays empty.
TEST(FormatCapital, TypedOrReadAsAmount) {
  EXPECT_EQ(format_capital(""), "");
  EXPECT_EQ(format_capital("10 000,50"), "10 000,50 €");
  EXPECT_EQ(format_capital("5000"), "5 000,00 €");
  EXPECT_EQ(format_capital("10 000 €"), "10 000 €");
  EXPECT_EQ(format_capital("variable"), "variable");
}

// Negative zero and NaN both print "0", so no sign or "nan" reaches a document.
TEST(FormatNumber, PlainWithDecimalPoint) {
  EXPECT_EQ(format_number(2.5), "2.5");
  EXPECT_EQ(format_number(5.5), "5.5");
  EXPECT_EQ(format_number(20), "20");
  EXPECT_EQ(format_number(-0.0), "0");
  EXPECT_EQ(format_number(std::nan("")), "0");
}

}  // namespace
}  // namespace tolvane::engine::documents
