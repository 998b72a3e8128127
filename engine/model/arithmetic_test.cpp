/*
 * Checks the shared line and document arithmetic against hand-worked cases and against the
 * repository's shared JSON case files. Small builders make lines either with a quantity, price and
 * rate, so that line totals are computed, or with stored totals, so that option rules and document
 * sums can be checked apart from line pricing. Cents are the unit of comparison throughout:
 * computed doubles and expected decimals are both passed through to_cents. That way they agree to
 * the cent rather than bit for bit.
 */
#include "model/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <boost/json/parse.hpp>

#include "model/records_json.h"

namespace tolvane::engine::model {
namespace {

// A null kind leaves remise_type at its default "percent"; an empty v means the line carries no
// discount value.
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
  // Worked values: 3 x 100 = 300, less 10 % gives 270, plus 20 % gives 324. An amount of 50 on a
  // 30 line ends at 0, not -20. For the deduction, -2 x 50 = -100, and 10 % off gives -90. A 150 %
  // discount acts as 100 %. With no remise_value, the older remise_percent of 10 applies: 100
  // becomes 90, then 108.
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

// The totals are stored, not derived from quantity and price, so only the option rules and the
// summing are exercised; ttc = ht x 1.2 matches the 20 % rate.
Ligne entry(const char* type, bool option, double ht = 0) {
  Ligne l;
  l.type = type;
  l.est_option = option;
  l.taux_tva = 20;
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
  // An optional section flags itself and its line until the next non-optional section. An optional
  // sub-section does the same within its section. A line's own est_option flags only itself.
  EXPECT_EQ(option_membership(lines),
            (std::vector<bool>{true, true, false, false, true, true, false, true, false, false}));
  EXPECT_EQ(non_option_priced_lines(lines).size(), 2u);
  // Only the unflagged lines worth 2 and 16 count, giving 18. With options included, 1+2+4+8+16 =
  // 31. The VAT of 18 at 20 % is 3.6.
  EXPECT_DOUBLE_EQ(compute_document_totals(lines).sous_total_ht, 18);
  EXPECT_DOUBLE_EQ(totals_including_options(lines).sous_total_ht, 31);
  EXPECT_NEAR(compute_document_totals(lines).total_tva, 3.6, 1e-9);
  // The unflagged entries are the second section, its line, the plain sub-section, the text and
  // the last line; only two of them are priced.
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
  // The expected rate 5.5 equals total_tva over sous_total_ht in percent (5.5 / 100 x 100).
  auto lines = lines_or_summary_line(f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].id, "import-abc");
  EXPECT_EQ(lines[0].description, "Document FA-1");
  EXPECT_EQ(lines[0].unite, "forfait");
  EXPECT_DOUBLE_EQ(lines[0].taux_tva, 5.5);
  EXPECT_DOUBLE_EQ(lines[0].total_ttc, 105.5);
  // With all three totals at zero there is nothing to summarise, so no line is produced.
  f.sous_total_ht = f.total_tva = f.total_ttc = 0;
  EXPECT_TRUE(lines_or_summary_line(f).empty());
}

TEST(Cents, RoundHalvesAwayFromZeroDespiteBinaryNoise) {
  struct Case {
    double euros;
    long long cents;
    const char* text;
  };
  // -0.004 rounds to 0 and is written "0.00" without a sign; NaN also gives 0.
  const Case cases[] = {{1.005, 101, "1.01"},   {-1.005, -101, "-1.01"}, {0.285, 29, "0.29"},
                        {29.997, 3000, "30.00"}, {25.605, 2561, "25.61"}, {-0.004, 0, "0.00"},
                        {1234567.891, 123456789, "1234567.89"}, {std::nan(""), 0, "0.00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_cents(c.euros), c.cents) << c.euros;
    EXPECT_EQ(cents_text(to_cents(c.euros)), c.text) << c.euros;
  }
}

// The repository's shared case files (testdata/ at its root).
boost::json::value shared_cases(const char* file) {
  // Climbs two directories above the ENGINE_TESTDATA path before descending into testdata.
  auto path = std::filesystem::path(ENGINE_TESTDATA).parent_path().parent_path() / "testdata" / file;
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  // ADD_FAILURE records the failure without stopping, so the unreadable path is reported before
  // the empty text reaches the parser.
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return boost::json::parse(ss.str());
}

std::vector<Ligne> lines_of(const boost::json::value& v) {
  std::vector<Ligne> out;
  for (const auto& l : v.as_array()) out.push_back(ligne_from_json(l));
  return out;
}

long long cents_of(const boost::json::object& o, const char* key) { return to_cents(o.at(key).to_number<double>()); }

void expect_totals(const DocumentTotals& t, const boost::json::value& expected, const std::string& what) {
  const auto& e = expected.as_object();
  EXPECT_EQ(to_cents(t.sous_total_ht), cents_of(e, "sous_total_ht")) << what;
  EXPECT_EQ(to_cents(t.total_tva), cents_of(e, "total_tva")) << what;
  EXPECT_EQ(to_cents(t.total_ttc), cents_of(e, "total_ttc")) << what;
}

TEST(VatPerRate, SharedCasesToTheCent) {
  auto cases = shared_cases("vat.json").at("cases").as_array();
  // Fails if fewer than eight cases are read.
  ASSERT_GE(cases.size(), 8u);
  for (const auto& c : cases) {
    std::string what(c.at("name").as_string());
    auto lines = lines_of(c.at("lines"));
    VatTotals v = vat_breakdown(lines);
    const auto& totals = c.at("totals").as_object();
    EXPECT_EQ(v.ht, cents_of(totals, "sous_total_ht")) << what;
    EXPECT_EQ(v.tva, cents_of(totals, "total_tva")) << what;
    EXPECT_EQ(v.ttc, cents_of(totals, "total_ttc")) << what;
    // The same expectations must hold for the euro totals, tying compute_document_totals to the
    // cents breakdown.
    expect_totals(compute_document_totals(lines), c.at("totals"), what);
    const auto& rates = c.at("vat").as_array();
    ASSERT_EQ(v.rates.size(), rates.size()) << what;
    for (std::size_t i = 0; i < rates.size(); ++i) {
      const auto& r = rates[i].as_object();
      // The rate is compared through to_cents as well, so 5.5 is checked as 550.
      EXPECT_EQ(to_cents(v.rates[i].taux), cents_of(r, "taux")) << what << " rate " << i;
      EXPECT_EQ(v.rates[i].base_ht, cents_of(r, "base_ht")) << what << " rate " << i;
      EXPECT_EQ(v.rates[i].tva, cents_of(r, "tva")) << what << " rate " << i;
    }
  }
}

TEST(VatPerRate, DocumentTotalsOfTheSharedLineCases) {
  auto cases = shared_cases("lines.json").at("document_totals").as_array();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::string what(c.at("name").as_string());
    auto lines = lines_of(c.at("lines"));
    expect_totals(compute_document_totals(lines), c.at("totals"), what);
    expect_totals(totals_including_options(lines), c.at("totals_including_options"), what);
  }
}

TEST(VatPerRate, SummaryLineKeepsTheStoredVatOfAnImportedDocument) {
  Facture f;
  f.id = "d5";
  f.sous_total_ht = 300;
  f.total_tva = 20;  // 6.67 % once rounded, which would give 20.01
  f.total_ttc = 320;
  // The stored VAT of 20.00 is kept as 2000 cents; recomputing it as 300 x 6.67 % would give
  // 20.01.
  auto v = vat_breakdown(lines_or_summary_line(f));
  EXPECT_EQ(v.ht, 30000);
  EXPECT_EQ(v.tva, 2000);
  EXPECT_EQ(v.ttc, 32000);
  ASSERT_EQ(v.rates.size(), 1u);
  EXPECT_DOUBLE_EQ(v.rates[0].taux, 6.67);
}

TEST(Options, SharedCases) {
  auto cases = shared_cases("lines.json").at("option_membership").as_array();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::vector<Ligne> lines = lines_of(c.at("lines"));
    std::vector<bool> flags = option_membership(lines);
    std::vector<std::string> got;
    // The flagged ids are collected in line order, so both the set and the order must match the
    // case file.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (flags[i]) got.push_back(lines[i].id);
    std::vector<std::string> want;
    for (const auto& id : c.at("options").as_array()) want.emplace_back(id.as_string());
    EXPECT_EQ(got, want) << c.at("name").as_string();
  }
}

}  // namespace
}  // namespace tolvane::engine::model
