#include "model/arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
  bool section = false, sub = false;
  for (const auto& l : lignes) {
    if (l.type == "section") {
      section = l.est_option;
      sub = false;
      out.push_back(section);
    } else if (l.type == "sous_section") {
      sub = l.est_option;
      out.push_back(section || sub);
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

DocumentTotals sum_line_totals(const std::vector<Ligne>& lignes) {
  DocumentTotals t;
  for (const auto& l : lignes) {
    double ht = finite_or_zero(l.total_ht);
    t.sous_total_ht += ht;
    t.total_tva += finite_or_zero(l.total_ttc) - ht;
  }
  t.total_ttc = t.sous_total_ht + t.total_tva;
  return t;
}

DocumentTotals compute_document_totals(const std::vector<Ligne>& lignes) {
  return sum_line_totals(non_option_priced_lines(lignes));
}

DocumentTotals totals_including_options(const std::vector<Ligne>& lignes) {
  return sum_line_totals(priced_lines(lignes));
}

std::vector<Ligne> lines_or_summary_line(const DocumentBase& d) {
  if (!d.lignes.empty()) return d.lignes;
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
  l.taux_tva = d.sous_total_ht == 0 ? 0 : static_cast<double>(to_cents(d.total_tva / d.sous_total_ht * 100)) / 100;
  return {l};
}

long long to_cents(double euros) {
  if (!std::isfinite(euros)) return 0;
  // Millionths of a cent first: what the double meant, before halves are decided.
  long double cents = std::round(static_cast<long double>(euros) * 1e8L) / 1e6L;
  return std::llround(cents);
}

std::string cents_text(long long cents) {
  char buf[32];
  unsigned long long a = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

}  // namespace tolvane::engine::model
