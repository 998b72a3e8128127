// Absurd amounts and rates, as a client may send them to the document
// functions: held within bounds, never an overflow.
#include <gtest/gtest.h>

#include <limits>

#include "model/arithmetic.h"

namespace tolvane::engine::model {
namespace {

Ligne line(double total_ht, double taux_tva) {
  Ligne l;
  l.type = "ligne";
  l.quantite = 1;
  l.prix_unitaire_ht = total_ht;
  l.total_ht = total_ht;
  l.taux_tva = taux_tva;
  return l;
}

TEST(AmountLimits, CentsAreHeldWithinTheBound) {
  EXPECT_EQ(to_cents(1.7e88), kMaxCents);
  EXPECT_EQ(to_cents(-1.7e88), -kMaxCents);
  EXPECT_EQ(to_cents(std::numeric_limits<double>::max()), kMaxCents);
  EXPECT_EQ(to_cents(12.345), 1235);
}

TEST(AmountLimits, VatOfHugeBasesAndRatesStaysWithinTheBound) {
  // Found by fuzzing the Factur-X writer: base x rate overflowed.
  for (double rate : {20.0, 1e300}) {
    auto t = vat_breakdown({line(1.7e88, rate), line(10, 20)});
    for (const auto& r : t.rates) EXPECT_LE(r.tva, kMaxCents);
    EXPECT_GT(t.tva, 0);
    EXPECT_EQ(t.ttc, t.ht + t.tva);
  }
  auto t = vat_breakdown({line(-1e300, 20)});
  EXPECT_EQ(t.ht, -kMaxCents);
  EXPECT_EQ(t.tva, -kMaxCents / 5);
}

}  // namespace
}  // namespace tolvane::engine::model
