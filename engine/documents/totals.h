// The totals box at the right under the lines table.
#pragma once

#include <vector>

#include "documents/theme.h"
#include "model/arithmetic.h"
#include "model/records.h"

namespace tolvane::engine::documents {

// Options amount: priced lines with options minus the document's HT, never
// below 0.
double options_amount(const model::VatTotals& totals, const std::vector<model::Ligne>& printed);

// Sum of the retention lines' amounts.
double retention_amount(const std::vector<model::Ligne>& lines);
// Sum of the deposits marked received.
double received_deposits(const std::vector<model::Acompte>& acomptes);

Node devis_totals(const model::Devis& d, const std::vector<model::Ligne>& printed, bool franchise, Color main);
Node facture_totals(const model::Facture& f, const std::vector<model::Ligne>& printed, bool franchise, Color main);

}  // namespace tolvane::engine::documents
