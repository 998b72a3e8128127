// Line and document arithmetic shared by every output: line totals, the
// option rules (an optional section or sub-section carries its lines with it),
// document totals and the summary line of documents imported without lines.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

namespace tolvane::engine::model {

struct LineTotals {
  double total_ht = 0;
  double total_ttc = 0;
};

struct DocumentTotals {
  double sous_total_ht = 0;
  double total_tva = 0;
  double total_ttc = 0;
};

// One VAT rate of a document: the rate in percent, its base and its VAT, in
// cents.
struct VatRateTotal {
  double taux = 0;
  long long base_ht = 0;
  long long tva = 0;
};

// A document's amounts under the per-rate rule, in cents: HT is the sum of
// the line totals, VAT the sum of the VAT of each rate (its base times the
// rate, rounded once; a deduction line adds the VAT it carries instead), and
// TTC = HT + VAT. The rates come in ascending order, without those whose
// base and VAT are both 0.
struct VatTotals {
  long long ht = 0;
  long long tva = 0;
  long long ttc = 0;
  std::vector<VatRateTotal> rates;

  DocumentTotals in_euros() const;
};

// Totals of a priced line from its quantity, price, discount and rate; not
// rounded. Unreadable values count as 0, a negative rate as 0.
LineTotals compute_line_totals(const Ligne& l);

// For each entry, in order: whether it counts as an option.
std::vector<bool> option_membership(const std::vector<Ligne>& lignes);

std::vector<Ligne> non_option_lines(const std::vector<Ligne>& lignes);
std::vector<Ligne> non_option_priced_lines(const std::vector<Ligne>& lignes);
std::vector<Ligne> priced_lines(const std::vector<Ligne>& lignes);

// The retention of guarantee: held back from the payment, never a sale.
bool is_retention_line(const Ligne& l);

// The per-rate rule over these lines as given (sections, texts and the
// retention line skipped), from the stored line totals, never recomputed.
VatTotals sum_vat(const std::vector<Ligne>& lignes);
// The per-rate rule over a document's lines: options left out.
VatTotals vat_breakdown(const std::vector<Ligne>& lignes);

// The same figures in euros.
DocumentTotals sum_line_totals(const std::vector<Ligne>& lignes);
DocumentTotals compute_document_totals(const std::vector<Ligne>& lignes);
DocumentTotals totals_including_options(const std::vector<Ligne>& lignes);

// The document's own lines, or, for a document with totals but no lines,
// one lump-sum line carrying those totals.
std::vector<Ligne> lines_or_summary_line(const DocumentBase& d);

// A thousand billion euros, beyond any document: amounts are held within it
// so that sums of cents never overflow, whatever a client sends.
inline constexpr long long kMaxCents = 100'000'000'000'000;

// Euros to cents, halves away from zero, first cleaning the binary noise of
// the double (1.005 is 1.01, not 1.00 as 100.49999... would give); held
// within +/- kMaxCents.
long long to_cents(double euros);

// "-12.30": cents written with a point and exactly two decimals.
std::string cents_text(long long cents);

}  // namespace tolvane::engine::model
