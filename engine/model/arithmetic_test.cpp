#include "model/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::engine::model {
namespace {

Ligne priced(double q, double p, double rate, const char* kind = nullptr, std::optional<double> v = {}) {
  Ligne l;
  l.quantite = q;
  l.prix_unitaire_ht = p;
  l.taux_tva = rate;
  if (kind) l.remise_type = kind;
  l.remise_value = v;
  return l;
}

TEST(LineTotals, FollowDiscountsRatesAndUnreadableValues) {
  struct Case {
    const char* what;
    Ligne line;
    double ht, ttc;
  };
  Ligne old_discount = priced(2, 50, 20);
  old_discount.remise_percent = 10;
  const Case cases[] = {
      {"3 x 100, 10 %, VAT 20", priced(3, 100, 20, "percent", 10), 270, 324},
      {"amount larger than the line", priced(1, 30, 20, "amount", 50), 0, 0},
      {"deduction with 10 %", priced(-2, 50, 0, "percent", 10), -90, -90},
      {"unreadable quantity", priced(std::numeric_limits<double>::quiet_NaN(), 10, 20), 0, 0},
      {"negative rate counts as 0", priced(1, 100, -5), 100, 100},
      {"percent above 100 is 100", priced(1, 100, 20, "percent", 150), 0, 0},
      {"older percent field", old_discount, 90, 108},
  };
  for (const auto& c : cases) {
    auto t = compute_line_totals(c.line);
    EXPECT_NEAR(t.total_ht, c.ht, 1e-9) << c.what;
    EXPECT_NEAR(t.total_ttc, c.ttc, 1e-9) << c.what;
  }
}

Ligne entry(const char* type, bool option, double ht = 0) {
  Ligne l;
  l.type = type;
  l.est_option = option;
  l.total_ht = ht;
  l.total_ttc = ht * 1.2;
  return l;
}

TEST(Options, SectionsAndSubSectionsCarryTheirLines) {
  std::vector<Ligne> lines = {
      entry("section", true),      entry("ligne", false, 1),        // optional section
      entry("section", false),     entry("ligne", false, 2),        // counts again
      entry("sous_section", true), entry("ligne", false, 4),        // optional sub-section
      entry("sous_section", false), entry("ligne", true, 8),        // own option
      entry("texte", false),       entry("ligne", false, 16),
  };
  EXPECT_EQ(option_membership(lines),
            (std::vector<bool>{true, true, false, false, true, true, false, true, false, false}));
  EXPECT_EQ(non_option_priced_lines(lines).size(), 2u);
  EXPECT_DOUBLE_EQ(compute_document_totals(lines).sous_total_ht, 18);
  EXPECT_DOUBLE_EQ(totals_including_options(lines).sous_total_ht, 31);
  EXPECT_NEAR(compute_document_totals(lines).total_tva, 3.6, 1e-9);
  EXPECT_EQ(non_option_lines(lines).size(), 5u);
}

TEST(Options, OnlyOptionalLineGivesZeroTotals) {
  std::vector<Ligne> lines = {entry("ligne", true, 50)};
  auto t = compute_document_totals(lines);
  EXPECT_EQ(t.sous_total_ht, 0);
  EXPECT_EQ(t.total_ttc, 0);
  EXPECT_DOUBLE_EQ(totals_including_options(lines).total_ttc, 60);
}

TEST(SummaryLine, StandsForADocumentWithTotalsButNoLines) {
  Facture f;
  f.id = "abc";
  f.numero = "FA-1";
  f.sous_total_ht = 100;
  f.total_tva = 5.5;
  f.total_ttc = 105.5;
  auto lines = lines_or_summary_line(f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].id, "import-abc");
  EXPECT_EQ(lines[0].description, "Document FA-1");
  EXPECT_EQ(lines[0].unite, "forfait");
  EXPECT_DOUBLE_EQ(lines[0].taux_tva, 5.5);
  EXPECT_DOUBLE_EQ(lines[0].total_ttc, 105.5);
  f.sous_total_ht = f.total_tva = f.total_ttc = 0;
  EXPECT_TRUE(lines_or_summary_line(f).empty());
}

TEST(Cents, RoundHalvesAwayFromZeroDespiteBinaryNoise) {
  struct Case {
    double euros;
    long long cents;
    const char* text;
  };
  const Case cases[] = {{1.005, 101, "1.01"},   {-1.005, -101, "-1.01"}, {0.285, 29, "0.29"},
                        {29.997, 3000, "30.00"}, {25.605, 2561, "25.61"}, {-0.004, 0, "0.00"},
                        {1234567.891, 123456789, "1234567.89"}, {std::nan(""), 0, "0.00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_cents(c.euros), c.cents) << c.euros;
    EXPECT_EQ(cents_text(to_cents(c.euros)), c.text) << c.euros;
  }
}

}  // namespace
}  // namespace tolvane::engine::model
