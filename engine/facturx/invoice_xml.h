// The Factur-X XML (UN/CEFACT CII D16B, EN 16931 profile) of an invoice or a
// credit note, written so that it passes the EN 16931 rules: amounts are
// built from the lines rounded to the cent, so the VAT breakdown and the
// header totals agree with each other to the cent.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/records.h"

namespace tolvane::engine::facturx {

// A refusal to write the XML, with the French message shown to the user.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The invoice cancelled by a credit note, when the caller knows it.
struct PrecedingInvoice {
  std::string numero;
  std::string date_emission;  // YYYY-MM-DD, may be empty
};

struct Options {
  std::optional<PrecedingInvoice> preceding;
};

// Where a written total differs from the invoice's stored total: the XML
// totals come from the lines rounded to the cent and the tax per rate, the
// stored ones from the interface's arithmetic. Amounts in cents, as stored
// (credit notes keep their negative sign here).
struct TotalsGap {
  std::string field;  // "sous_total_ht", "total_tva" or "total_ttc"
  long long stored_cents = 0;
  long long written_cents = 0;
};

struct InvoiceXml {
  std::string xml;
  std::vector<TotalsGap> gaps;
};

// A credit note: total_ttc below 0, or a number starting with "AV" in any case.
bool is_credit_note(const model::Facture& f);

// Throws Refusal for a credit note without `avoir_de`, a profile without
// SIRET or name, an invoice without client, issue date or priced line.
InvoiceXml build_invoice_xml(const model::Facture& f, const model::Profil& p, const Options& options = {});

// "{numero}_factur-x.xml"
std::string xml_file_name(const model::Facture& f);

}  // namespace tolvane::engine::facturx
