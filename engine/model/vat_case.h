// The VAT case of a quote or invoice (ordinary VAT, reverse charge of
// subcontracted building work, intra-EU supply, export, small-business
// exemption) and the nature of the operation, with the legal texts each one
// owes the client. Shared by the PDF and the Factur-X data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace tolvane::engine::model {

enum class VatCase { Normal, ReverseCharge, IntraEu, Export, Franchise };
enum class Nature { Goods, Services, Both };

// The document's own case; a document without one (older data) is ordinary
// unless the company is under the exemption, which no case can lift.
VatCase vat_case_of(const DocumentBase& d, const Profil& p);
// The stored word of a case ("normal", "autoliquidation", ...).
std::string_view vat_case_name(VatCase c);

Nature nature_of(const DocumentBase& d, const Profil& p);
// "Prestations de services", "Livraison de biens", ...
std::string nature_label(Nature n);

// The client's country, ISO 3166 alpha-2 in capitals; France when unset or
// unreadable.
std::string country_of(const Client& c);
// In the Union's VAT territory (Monaco is, through France).
bool is_eu_country(std::string_view code);
// The French name of a country, the code itself when it is not known.
std::string country_name(std::string_view code);

// The mentions a case owes on paper (none for ordinary VAT).
std::vector<std::string> vat_case_mentions(VatCase c, Nature n);

// For the XML: the EN 16931 category, the exemption reason text and code of
// a line at rate 0 under this case.
struct VatCategory {
  std::string code = "S";
  std::string reason;
  std::string reason_code;
};
VatCategory vat_category(VatCase c, Nature n, double rate);

// The first 9 digits of a French SIRET or SIREN; empty otherwise.
std::string siren_of(std::string_view siret);

}  // namespace tolvane::engine::model
