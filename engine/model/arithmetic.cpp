/*
 * Computes line and document totals in cents. option_membership marks which lines sit under
 * optional sections, and select filters lines with it. sum_vat groups priced lines by rate, rounds
 * each rate's VAT once on its base, and keeps the VAT of deduction lines as given. The totals in
 * euros are views of those cent sums; to_cents converts and bounds every amount, and cents_text
 * turns cents back into text.
 */
#include "model/arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tolvane::engine::model {

namespace {

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

template <class Keep>
std::vector<Ligne> select(const std::vector<Ligne>& lignes, Keep keep) {
  auto options = option_membership(lignes);
  std::vector<Ligne> out;
  for (std::size_t i = 0; i < lignes.size(); ++i)
    if (keep(lignes[i], options[i])) out.push_back(lignes[i]);
  return out;
}

}  // namespace

LineTotals compute_line_totals(const Ligne& l) {
  double q = finite_or_zero(l.quantite);
  double p = finite_or_zero(l.prix_unitaire_ht);
  double t = std::max(0.0, finite_or_zero(l.taux_tva));
  double gross = q * p;
  // An explicit remise_value is preferred over remise_percent; the discount is clamped to the
  // gross magnitude or to 0–100 percent, and it moves the total toward zero. E.g. a gross of -100
  // with 10 percent gives -90.
  double v = finite_or_zero(l.remise_value ? *l.remise_value : l.remise_percent.value_or(0));
  double d = l.remise_type == "amount" ? std::min(std::abs(gross), std::max(0.0, v))
                                       : std::min(100.0, std::max(0.0, v)) / 100 * std::abs(gross);
  LineTotals r;
  r.total_ht = gross >= 0 ? gross - d : gross + d;
  r.total_ttc = r.total_ht * (1 + t / 100);
  return r;
}

std::vector<bool> option_membership(const std::vector<Ligne>& lignes) {
  std::vector<bool> out;
  out.reserve(lignes.size());
  // A section's flag holds until the next section, which also clears the sub-section flag; a
  // sub-section's flag holds until the next section or sub-section.
  bool section = false, sub = false;
  for (const auto& l : lignes) {
    if (l.type == "section") {
      section = l.est_option;
      sub = false;
      out.push_back(section);
    } else if (l.type == "sous_section") {
      sub = l.est_option;
      out.push_back(section || sub);
    } else if (l.est_deduction) {
      // What earlier invoices billed is deducted whatever section it follows.
      out.push_back(false);
    } else {
      out.push_back(section || sub || l.est_option);
    }
  }
  return out;
}

std::vector<Ligne> non_option_lines(const std::vector<Ligne>& lignes) {
  return select(lignes, [](const Ligne&, bool option) { return !option; });
}

std::vector<Ligne> non_option_priced_lines(const std::vector<Ligne>& lignes) {
  return select(lignes, [](const Ligne& l, bool option) { return !option && l.is_priced(); });
}

std::vector<Ligne> priced_lines(const std::vector<Ligne>& lignes) {
  return select(lignes, [](const Ligne& l, bool) { return l.is_priced(); });
}

DocumentTotals VatTotals::in_euros() const {
  return {static_cast<double>(ht) / 100, static_cast<double>(tva) / 100, static_cast<double>(ttc) / 100};
}

bool is_retention_line(const Ligne& l) { return l.est_retenue_garantie || l.id == "retenue-garantie"; }

VatTotals sum_vat(const std::vector<Ligne>& lignes) {
  struct Rate {
    long long computed_base = 0;  // lines whose VAT is computed here
    long long carried_base = 0;   // deduction lines
    long long carried_tva = 0;
  };
  // Keyed by the rate in hundredths of a percent, so that the VAT is exact
  // integer arithmetic on cents.
  std::map<long long, Rate> rates;
  VatTotals t;
  for (const auto& l : lignes) {
    if (!l.is_priced() || is_retention_line(l)) continue;
    long long ht = to_cents(l.total_ht);
    // The key is the rate in hundredths of a percent, so 20 gives 2000; a non-finite or negative
    // rate falls under key 0.
    Rate& r = rates[to_cents(std::max(0.0, finite_or_zero(l.taux_tva)))];
    if (l.est_deduction) {
      r.carried_base += ht;
      // A deduction line's VAT is its stored total_ttc less total_ht, never recomputed from the
      // rate.
      r.carried_tva += to_cents(l.total_ttc) - ht;
    } else {
      r.computed_base += ht;
    }
    t.ht += ht;
  }
  for (const auto& [key, r] : rates) {
    // base x rate / 100, in cents: base x key / 10000, halves away from zero.
    // In 128 bits: a sent rate or amount may be absurd, the product never wraps.
    __int128 n = static_cast<__int128>(r.computed_base) * key;
    __int128 q = n / 10000;
    // Rounds halves away from zero for either sign. E.g. a base of 1234 cents at key 2000 gives n
    // 2468000, q 246 and remainder 8000, so 247 cents.
    if ((n % 10000) * 2 >= 10000 || (n % 10000) * 2 <= -10000) q += n < 0 ? -1 : 1;
    long long tva = static_cast<long long>(std::clamp<__int128>(q, -kMaxCents, kMaxCents));
    VatRateTotal v{static_cast<double>(key) / 100, r.computed_base + r.carried_base, tva + r.carried_tva};
    t.tva += v.tva;
    // std::map keeps the rates in ascending order; a rate whose base and VAT are both zero is left
    // out of the list and adds nothing to the total.
    if (v.base_ht != 0 || v.tva != 0) t.rates.push_back(v);
  }
  t.ttc = t.ht + t.tva;
  return t;
}

VatTotals vat_breakdown(const std::vector<Ligne>& lignes) { return sum_vat(non_option_priced_lines(lignes)); }

DocumentTotals sum_line_totals(const std::vector<Ligne>& lignes) { return sum_vat(lignes).in_euros(); }

DocumentTotals compute_document_totals(const std::vector<Ligne>& lignes) { return vat_breakdown(lignes).in_euros(); }

DocumentTotals totals_including_options(const std::vector<Ligne>& lignes) {
  return sum_vat(priced_lines(lignes)).in_euros();
}

std::vector<Ligne> lines_or_summary_line(const DocumentBase& d) {
  if (!d.lignes.empty()) return d.lignes;
  // Without lines, a document with any non-zero stored total becomes one flat-rate line; if all
  // are zero there are no lines.
  if (d.sous_total_ht == 0 && d.total_tva == 0 && d.total_ttc == 0) return {};
  Ligne l;
  l.id = "import-" + d.id;
  l.type = "ligne";
  l.description = d.titre.empty() ? "Document " + d.numero : d.titre;
  l.quantite = 1;
  l.unite = "forfait";
  l.prix_unitaire_ht = d.sous_total_ht;
  l.total_ht = d.sous_total_ht;
  l.total_ttc = d.total_ttc;
  // The rate is the stored VAT over the subtotal, rounded to two decimals: a VAT of 20 on 100
  // gives 20.
  l.taux_tva = d.sous_total_ht == 0 ? 0 : static_cast<double>(to_cents(d.total_tva / d.sous_total_ht * 100)) / 100;
  // The stored VAT is the document's own: carried as is, not recomputed from
  // a rate rounded to two decimals.
  l.est_deduction = d.sous_total_ht != 0;
  return {l};
}

long long to_cents(double euros) {
  if (!std::isfinite(euros)) return 0;
  // Millionths of a cent first: what the double meant, before halves are decided.
  long double cents = std::round(static_cast<long double>(euros) * 1e8L) / 1e6L;
  constexpr long double bound = kMaxCents;
  return std::llround(std::clamp(cents, -bound, bound));
}

std::string cents_text(long long cents) {
  char buf[32];
  // The magnitude is taken in unsigned arithmetic, so negating the most negative value cannot
  // overflow; -5 prints as -0.05.
  unsigned long long a = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

}  // namespace tolvane::engine::model
