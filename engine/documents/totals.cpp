/*
 * Builds the right-aligned totals box of quotes and invoices from the printed lines. The VAT
 * breakdown of those lines feeds a shared run of subtotal, option, VAT and total rows.
 * devis_totals then appends the deposit schedule and delivery balance, and facture_totals appends
 * the retention and net payable. Amounts are compared and subtracted in cents and turned back into
 * euros only for formatting. Every row is a label/value pair pushed to the two edges, and box()
 * makes the column one fixed-width block kept with the table above it.
 */
#include "documents/totals.h"

#include <algorithm>

#include "documents/formats.h"
#include "model/arithmetic.h"

namespace tolvane::engine::documents {

namespace {

const TextStyle kLabel{.size = 8.5, .color = colors::muted};
const TextStyle kValue{.size = 8.5};

Node pair(std::string_view left, const TextStyle& ls, std::string_view right, const TextStyle& rs) {
  Node r = layout::row({text_node(left, ls), text_node(unbreakable(right), rs)});
  r.justify = layout::Justify::SpaceBetween;
  return r;
}

Node line(std::string_view label, std::string_view value) {
  Node r = pair(label, kLabel, value, kValue);
  r.padding = Edges::vh(3, 0);
  r.border_bottom = {1, colors::rule};
  return r;
}

Node total_row(double total_ttc, Color main) {
  TextStyle s{.size = 10, .color = colors::white, .bold = true};
  Node r = pair("TOTAL TTC", s, format_amount(total_ttc), s);
  r.margin.top = 4;
  r.background = main;
  r.radius = 4;
  r.padding = Edges::vh(6, 8);
  return r;
}

// Subtotals, options, VAT per rate and the total row, common to both
// documents, from the per-rate rule over the printed lines.
std::vector<Node> common_rows(const model::VatTotals& totals, const std::vector<model::Ligne>& printed,
                              std::string_view no_vat, Color main) {
  std::vector<Node> rows;
  rows.push_back(line("Sous-total HT hors options", format_amount(totals.in_euros().sous_total_ht)));
  // The two option rows appear only when options come to at least one cent, compared in cents. The
  // second subtotal is recomputed from the printed lines with options included.
  double options = options_amount(totals, printed);
  if (model::to_cents(options) > 0) {
    rows.push_back(line("Options HT", format_amount(options)));
    rows.push_back(line("Sous-total HT avec options", format_amount(model::totals_including_options(printed).sous_total_ht)));
  }
  // A non-empty no_vat label replaces every VAT row with one row valued "-". VAT with no rates
  // gives a single zero row. Otherwise there is one row per rate, and a VAT total is added only
  // for two or more rates.
  if (!no_vat.empty()) {
    rows.push_back(line(no_vat, "-"));
  } else if (totals.rates.empty()) {
    rows.push_back(line("TVA", format_amount(0)));
  } else {
    for (const auto& r : totals.rates)
      rows.push_back(line("TVA " + format_percent(r.taux) + " % sur " + format_amount(static_cast<double>(r.base_ht) / 100),
                          format_amount(static_cast<double>(r.tva) / 100)));
    if (totals.rates.size() > 1) rows.push_back(line("Total TVA", format_amount(totals.in_euros().total_tva)));
  }
  rows.push_back(total_row(totals.in_euros().total_ttc, main));
  return rows;
}

Node box(std::vector<Node> rows) {
  Node b = layout::column(std::move(rows));
  // A fixed 200-wide column, aligned to the right edge of its parent.
  b.width = 200;
  b.align_self = Align::Right;
  b.margin.top = 8;
  b.margin.bottom = 16;
  // Totals read as one: the VAT rows never part from the total, nor the
  // total from the last line of the table.
  b.keep_together = true;
  b.keep_with_previous = true;
  return b;
}

}  // namespace

double options_amount(const model::VatTotals& totals, const std::vector<model::Ligne>& printed) {
  // Example: with options the lines come to 1250.00, which is 125000 cents. A document HT of
  // 100000 cents leaves 25000, returned as 250.00. An HT above the with-options total returns 0.
  long long with_options = model::to_cents(model::totals_including_options(printed).sous_total_ht);
  return static_cast<double>(std::max(0LL, with_options - totals.ht)) / 100;
}

double retention_amount(const std::vector<model::Ligne>& lines) {
  double sum = 0;
  for (const auto& l : lines)
    if (l.est_retenue_garantie) sum += l.retenue_garantie_montant;
  return sum;
}

double received_deposits(const std::vector<model::Acompte>& acomptes) {
  double sum = 0;
  // Only deposits whose status is exactly "recu" count; every other status is ignored.
  for (const auto& a : acomptes)
    if (a.statut == "recu") sum += a.montant_ttc;
  return sum;
}

Node devis_totals(const model::Devis& d, const std::vector<model::Ligne>& printed, std::string_view no_vat, Color main) {
  model::VatTotals totals = model::vat_breakdown(printed);
  std::vector<Node> rows = common_rows(totals, printed, no_vat, main);
  const TextStyle strong_label{.size = 8.5, .color = colors::muted, .bold = true};
  const TextStyle strong_value{.size = 8.5, .bold = true};
  double deposits = 0;
  // Each deposit of the quote adds a bold row, with its percentage in the label and the due date
  // only when one is set.
  for (const auto& a : d.acomptes) {
    std::string label = a.label + " (" + format_number(a.pourcentage) + "%)";
    if (!a.date_echeance.empty()) label += " - avant le " + format_date(a.date_echeance);
    Node r = pair(label, strong_label, format_amount(a.montant_ttc) + " TTC", strong_value);
    r.padding.top = 5;
    r.padding.bottom = 2;
    rows.push_back(std::move(r));
    deposits += a.montant_ttc;
  }
  double rest = totals.in_euros().total_ttc - deposits;
  // Example: a TTC of 1200.00 with deposits of 360.00 leaves 840.00 as the delivery balance. When
  // the deposits cover the total, the 0.01 margin drops the row despite floating residue.
  if (!d.acomptes.empty() && rest > 0.01) {
    Node r = pair("Solde à la livraison", kLabel, format_amount(rest) + " TTC", strong_value);
    r.margin.top = 2;
    r.border_top = {1, colors::rule};
    r.padding.top = 4;
    rows.push_back(std::move(r));
  }
  return box(std::move(rows));
}

Node facture_totals(const model::Facture& f, const std::vector<model::Ligne>& printed, std::string_view no_vat,
                    Color main) {
  model::VatTotals totals = model::vat_breakdown(printed);
  std::vector<Node> rows = common_rows(totals, printed, no_vat, main);
  // totals.ttc is already in cents. The retention is converted to cents so the net is computed
  // without floating error.
  long long ttc = totals.ttc;
  long long retention = model::to_cents(retention_amount(printed));
  if (f.is_credit_note()) {
    // A credit note's retention is negative like the rest of it: the net
    // stays TTC minus the retention, a negative amount, never clamped.
    if (retention != 0) {
      // Example: a retention of -6000 and a TTC of -120000 cents print a retention of 60.00 and a
      // net of -1140.00.
      rows.push_back(line("Retenue de garantie", format_amount(static_cast<double>(-retention) / 100)));
      rows.push_back(line("Net a payer", format_amount(static_cast<double>(ttc - retention) / 100)));
    }
    return box(std::move(rows));
  }
  // Example: a TTC of 120000, a retention of 6000 and received deposits of 30000 cents give a net
  // of 84000, shown as 840.00. Deposits above what remains clamp the net to 0. The net row appears
  // only when there is a retention or a received deposit.
  long long received = model::to_cents(received_deposits(f.acomptes));
  if (retention > 0) rows.push_back(line("Retenue de garantie", format_amount(static_cast<double>(-retention) / 100)));
  if (retention > 0 || received > 0)
    rows.push_back(line("Net a payer", format_amount(static_cast<double>(std::max(0LL, ttc - retention - received)) / 100)));
  return box(std::move(rows));
}

}  // namespace tolvane::engine::documents
