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

// `no_vat` is the label of the VAT row when the document charges none (the
// exemption, reverse charge, exempt supplies); empty for ordinary VAT.
Node devis_totals(const model::Devis& d, const std::vector<model::Ligne>& printed, std::string_view no_vat, Color main);
Node facture_totals(const model::Facture& f, const std::vector<model::Ligne>& printed, std::string_view no_vat,
                    Color main);

}  // namespace tolvane::engine::documents
