#include "documents/totals.h"

#include <algorithm>

#include "documents/formats.h"
#include "model/arithmetic.h"

namespace tolvane::engine::documents {

namespace {

const TextStyle kLabel{.size = 8.5, .color = colors::muted};
const TextStyle kValue{.size = 8.5};

Node pair(std::string_view left, const TextStyle& ls, std::string_view right, const TextStyle& rs) {
  Node r = layout::row({text_node(left, ls), text_node(right, rs)});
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

// Subtotals, options, VAT and the total row, common to both documents.
std::vector<Node> common_rows(const model::DocumentBase& d, const std::vector<model::Ligne>& printed, bool franchise,
                              Color main) {
  std::vector<Node> rows;
  rows.push_back(line("Sous-total HT hors options", format_amount(d.sous_total_ht)));
  double options = options_amount(d, printed);
  if (model::to_cents(options) > 0) {
    rows.push_back(line("Options HT", format_amount(options)));
    rows.push_back(line("Sous-total HT avec options", format_amount(model::totals_including_options(printed).sous_total_ht)));
  }
  if (franchise)
    rows.push_back(line("TVA (non applicable)", "-"));
  else
    rows.push_back(line("TVA", format_amount(d.total_tva)));
  rows.push_back(total_row(d.total_ttc, main));
  return rows;
}

Node box(std::vector<Node> rows) {
  Node b = layout::column(std::move(rows));
  b.width = 200;
  b.align_self = Align::Right;
  b.margin.top = 8;
  b.margin.bottom = 16;
  return b;
}

}  // namespace

double options_amount(const model::DocumentBase& d, const std::vector<model::Ligne>& printed) {
  return std::max(0.0, model::totals_including_options(printed).sous_total_ht - d.sous_total_ht);
}

double retention_amount(const std::vector<model::Ligne>& lines) {
  double sum = 0;
  for (const auto& l : lines)
    if (l.est_retenue_garantie) sum += l.retenue_garantie_montant;
  return sum;
}

double received_deposits(const std::vector<model::Acompte>& acomptes) {
  double sum = 0;
  for (const auto& a : acomptes)
    if (a.statut == "recu") sum += a.montant_ttc;
  return sum;
}

Node devis_totals(const model::Devis& d, const std::vector<model::Ligne>& printed, bool franchise, Color main) {
  std::vector<Node> rows = common_rows(d, printed, franchise, main);
  const TextStyle strong_label{.size = 8.5, .color = colors::muted, .bold = true};
  const TextStyle strong_value{.size = 8.5, .bold = true};
  double deposits = 0;
  for (const auto& a : d.acomptes) {
    std::string label = a.label + " (" + format_number(a.pourcentage) + "%)";
    if (!a.date_echeance.empty()) label += " - avant le " + format_date(a.date_echeance);
    Node r = pair(label, strong_label, format_amount(a.montant_ttc) + " TTC", strong_value);
    r.padding.top = 5;
    r.padding.bottom = 2;
    rows.push_back(std::move(r));
    deposits += a.montant_ttc;
  }
  double rest = d.total_ttc - deposits;
  if (!d.acomptes.empty() && rest > 0.01) {
    Node r = pair("Solde à la livraison", kLabel, format_amount(rest) + " TTC", strong_value);
    r.margin.top = 2;
    r.border_top = {1, colors::rule};
    r.padding.top = 4;
    rows.push_back(std::move(r));
  }
  return box(std::move(rows));
}

Node facture_totals(const model::Facture& f, const std::vector<model::Ligne>& printed, bool franchise, Color main) {
  std::vector<Node> rows = common_rows(f, printed, franchise, main);
  double retention = retention_amount(printed);
  double received = received_deposits(f.acomptes);
  if (model::to_cents(retention) > 0) rows.push_back(line("Retenue de garantie", "-" + format_amount(retention)));
  if (model::to_cents(retention) > 0 || model::to_cents(received) > 0)
    rows.push_back(line("Net a payer", format_amount(std::max(0.0, f.total_ttc - retention - received))));
  return box(std::move(rows));
}

}  // namespace tolvane::engine::documents
