#include "facturx/invoice_xml.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "facturx/units.h"
#include "facturx/xml_writer.h"
#include "model/arithmetic.h"

namespace tolvane::engine::facturx {

namespace {

using model::cents_text;
using model::to_cents;

constexpr const char* kFranchiseReason = "TVA non applicable, art. 293 B du CGI";
constexpr const char* kFranchiseCode = "VATEX-FR-FRANCHISE";
constexpr const char* kExemptReason = "Exoneration de TVA";

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string digits_of(std::string_view s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Identifiers such as IBAN, BIC and VAT numbers are written without spaces.
std::string compact(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// YYYYMMDD of a stored date (a timestamp's date part too), or empty when it
// is not a calendar date.
std::string date_102(std::string_view stored) {
  std::string d;
  for (char c : stored) {
    if (c == '-') continue;
    d += c;
    if (d.size() == 8) break;
  }
  if (d.size() != 8 || digits_of(d) != d) return {};
  int year = std::atoi(d.substr(0, 4).c_str());
  int month = std::atoi(d.substr(4, 2).c_str());
  int day = std::atoi(d.substr(6, 2).c_str());
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return {};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return {};
  return d;
}

// At least two decimals, more when the value carries them (up to six), so
// that a price of 33.333 is not written as 33.33.
std::string decimal_text(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  std::size_t point = s.find('.');
  while (s.size() > point + 3 && s.back() == '0') s.pop_back();
  if (s == "-0.00") s = "0.00";
  return s;
}

std::string rate_text(double rate) { return cents_text(to_cents(rate)); }

// The legal registration identifier: scheme 0009 for a SIRET, 0002 for a SIREN.
struct LegalId {
  std::string id;
  std::string scheme;
};

LegalId legal_id(std::string_view siret) {
  std::string d = digits_of(siret);
  if (d.size() == 14) return {d, "0009"};
  if (d.size() == 9) return {d, "0002"};
  return {trim(siret), ""};
}

void write_legal_organization(XmlWriter& w, std::string_view siret) {
  LegalId id = legal_id(siret);
  if (id.id.empty()) return;
  w.open("ram:SpecifiedLegalOrganization");
  if (id.scheme.empty()) w.leaf("ram:ID", id.id);
  else w.leaf("ram:ID", id.id, {{"schemeID", id.scheme}});
  w.close();
}

void write_address(XmlWriter& w, std::string_view adresse, std::string_view code_postal, std::string_view ville) {
  // The schema's order: postcode before the street lines.
  w.open("ram:PostalTradeAddress");
  if (!trim(code_postal).empty()) w.leaf("ram:PostcodeCode", trim(code_postal));
  if (!trim(adresse).empty()) w.leaf("ram:LineOne", trim(adresse));
  if (!trim(ville).empty()) w.leaf("ram:CityName", trim(ville));
  w.leaf("ram:CountryID", "FR");
  w.close();
}

void write_tax_registration(XmlWriter& w, std::string_view scheme, std::string_view id) {
  w.open("ram:SpecifiedTaxRegistration");
  w.leaf("ram:ID", id, {{"schemeID", scheme}});
  w.close();
}

// One included line as written: signs normalised so that the net price is
// never negative (a deduction is a negative quantity, a credit note's lines
// are positive under type 381).
struct Line {
  std::string name;
  std::string unit;
  double quantity = 0;
  double price = 0;
  long long total = 0;      // cents
  long long allowance = 0;  // cents of discount, when the line has one
  std::string rate;         // "20.00"
  double rate_value = 0;
};

struct Breakdown {
  std::string rate;
  double rate_value = 0;
  long long basis = 0;
  long long tax = 0;
};

char category_of(double rate) { return rate > 0 ? 'S' : 'E'; }

}  // namespace

bool is_credit_note(const model::Facture& f) {
  std::string n = trim(f.numero);
  bool av = n.size() >= 2 && std::toupper(static_cast<unsigned char>(n[0])) == 'A' &&
            std::toupper(static_cast<unsigned char>(n[1])) == 'V';
  return f.total_ttc < 0 || av;
}

std::string xml_file_name(const model::Facture& f) { return f.numero + "_factur-x.xml"; }

InvoiceXml build_invoice_xml(const model::Facture& f, const model::Profil& p, const Options& options) {
  const bool credit = is_credit_note(f);
  if (credit && trim(f.avoir_de).empty())
    throw Refusal("Factur-X impossible : un avoir doit referencer la facture d'origine.");
  if (trim(p.siret).empty())
    throw Refusal("Le SIRET est requis pour generer l'export XML EN 16931. Renseignez-le dans les Parametres.");
  if (trim(p.nom).empty())
    throw Refusal("Renseignez d'abord les informations de votre entreprise dans les Paramètres.");
  if (trim(f.numero).empty()) throw Refusal("Factur-X impossible : la facture n'a pas de numero.");
  if (!f.client) throw Refusal("Factur-X impossible : la facture n'a pas de client.");
  const model::Client& c = *f.client;
  std::string buyer_name = trim(c.entreprise);
  if (buyer_name.empty()) buyer_name = trim(trim(c.prenom) + " " + trim(c.nom));
  if (buyer_name.empty()) throw Refusal("Factur-X impossible : le client n'a ni nom ni entreprise.");
  const std::string issue_date = date_102(f.date_emission);
  if (issue_date.empty())
    throw Refusal("Factur-X impossible : la date d'emission de la facture est absente ou invalide.");

  const int sign = credit ? -1 : 1;
  const std::vector<model::Ligne> invoiced = model::non_option_priced_lines(model::lines_or_summary_line(f));
  std::vector<Line> lines;
  std::vector<Breakdown> breakdown;
  long long retention = 0;
  std::string retention_label;
  for (const auto& l : invoiced) {
    if (model::is_retention_line(l)) {
      // Held back from the payment, not invoiced: it goes to the payment terms.
      retention += sign * to_cents(std::isfinite(l.retenue_garantie_montant) ? l.retenue_garantie_montant : 0);
      if (retention_label.empty()) retention_label = trim(l.description);
      continue;
    }
    Line w;
    // Every line needs a name; a blank one gets its position.
    w.name = trim(l.description).empty() ? "Ligne " + std::to_string(lines.size() + 1) : l.description;
    w.unit = unit_code(l.unite);
    double q = std::isfinite(l.quantite) ? l.quantite : 0;
    double price = sign * (std::isfinite(l.prix_unitaire_ht) ? l.prix_unitaire_ht : 0);
    w.quantity = price < 0 ? -q : q;
    w.price = std::abs(price);
    w.total = to_cents(sign * (std::isfinite(l.total_ht) ? l.total_ht : 0));
    long long gross = to_cents(w.quantity * w.price);
    if (gross > 0 && w.total >= 0 && gross > w.total) w.allowance = gross - w.total;
    w.rate_value = static_cast<double>(to_cents(std::isfinite(l.taux_tva) && l.taux_tva > 0 ? l.taux_tva : 0)) / 100;
    w.rate = rate_text(w.rate_value);
    lines.push_back(std::move(w));

    const Line& added = lines.back();
    auto it = std::find_if(breakdown.begin(), breakdown.end(), [&](const Breakdown& b) { return b.rate == added.rate; });
    if (it == breakdown.end()) breakdown.push_back(Breakdown{added.rate, added.rate_value, 0, 0});
  }
  if (lines.empty()) throw Refusal("Factur-X impossible : la facture n'a aucune ligne chiffree.");

  // Base and VAT of each rate are the application's per-rate figures (a
  // deduction line keeping the VAT it carries), in the order of the rates'
  // first lines.
  const model::VatTotals vat = model::sum_vat(invoiced);
  for (auto& b : breakdown) {
    for (const auto& r : vat.rates)
      if (rate_text(r.taux) == b.rate) {
        b.basis = sign * r.base_ht;
        b.tax = sign * r.tva;
      }
  }
  const long long line_total = sign * vat.ht, tax_total = sign * vat.tva, grand_total = sign * vat.ttc;
  // Deposits received before this invoice, which its PDF deducts from the
  // amount to pay; a credit note has none to deduct.
  long long prepaid = 0;
  if (!credit)
    for (const auto& a : f.acomptes)
      if (a.statut == "recu") prepaid += to_cents(a.montant_ttc);

  InvoiceXml result;
  auto gap = [&](const char* field, double stored, long long written) {
    long long s = to_cents(stored);
    if (s != sign * written) result.gaps.push_back({field, s, sign * written});
  };
  gap("sous_total_ht", f.sous_total_ht, line_total);
  gap("total_tva", f.total_tva, tax_total);
  gap("total_ttc", f.total_ttc, grand_total);

  XmlWriter w;
  w.open("rsm:CrossIndustryInvoice",
         {{"xmlns:rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
          {"xmlns:qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
          {"xmlns:ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
          {"xmlns:xs", "http://www.w3.org/2001/XMLSchema"},
          {"xmlns:udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"}});
  w.comment("Contexte : profil Factur-X EN 16931");
  w.open("rsm:ExchangedDocumentContext");
  w.open("ram:GuidelineSpecifiedDocumentContextParameter");
  w.leaf("ram:ID", "urn:cen.eu:en16931:2017");
  w.close();
  w.close();

  w.comment("Document");
  w.open("rsm:ExchangedDocument");
  w.leaf("ram:ID", f.numero);
  w.leaf("ram:TypeCode", credit ? "381" : f.sous_type == "acompte" ? "386" : "380");
  w.open("ram:IssueDateTime");
  w.leaf("udt:DateTimeString", issue_date, {{"format", "102"}});
  w.close();
  if (!trim(f.notes).empty()) {
    w.open("ram:IncludedNote");
    w.leaf("ram:Content", f.notes);
    w.close();
  }
  w.close();

  w.open("rsm:SupplyChainTradeTransaction");
  w.comment("Lignes");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    w.open("ram:IncludedSupplyChainTradeLineItem");
    w.open("ram:AssociatedDocumentLineDocument");
    w.leaf("ram:LineID", std::to_string(i + 1));
    w.close();
    w.open("ram:SpecifiedTradeProduct");
    w.leaf("ram:Name", l.name);
    w.close();
    w.open("ram:SpecifiedLineTradeAgreement");
    w.open("ram:NetPriceProductTradePrice");
    w.leaf("ram:ChargeAmount", decimal_text(l.price));
    w.close();
    w.close();
    w.open("ram:SpecifiedLineTradeDelivery");
    w.leaf("ram:BilledQuantity", decimal_text(l.quantity), {{"unitCode", l.unit}});
    w.close();
    w.open("ram:SpecifiedLineTradeSettlement");
    w.open("ram:ApplicableTradeTax");
    w.leaf("ram:TypeCode", "VAT");
    w.leaf("ram:CategoryCode", std::string(1, category_of(l.rate_value)));
    w.leaf("ram:RateApplicablePercent", l.rate);
    w.close();
    if (l.allowance > 0) {
      // The line discount, so that quantity x price - discount = line total.
      w.open("ram:SpecifiedTradeAllowanceCharge");
      w.open("ram:ChargeIndicator");
      w.leaf("udt:Indicator", "false");
      w.close();
      w.leaf("ram:ActualAmount", cents_text(l.allowance));
      w.leaf("ram:ReasonCode", "95");
      w.leaf("ram:Reason", "Remise");
      w.close();
    }
    w.open("ram:SpecifiedTradeSettlementLineMonetarySummation");
    w.leaf("ram:LineTotalAmount", cents_text(l.total));
    w.close();
    w.close();
    w.close();
  }

  w.comment("Vendeur et acheteur");
  w.open("ram:ApplicableHeaderTradeAgreement");
  w.open("ram:SellerTradeParty");
  w.leaf("ram:Name", trim(p.nom));
  write_legal_organization(w, p.siret);
  w.open("ram:DefinedTradeContact");
  if (!trim(p.telephone).empty()) {
    w.open("ram:TelephoneUniversalCommunication");
    w.leaf("ram:CompleteNumber", trim(p.telephone));
    w.close();
  }
  if (!trim(p.email).empty()) {
    w.open("ram:EmailURIUniversalCommunication");
    w.leaf("ram:URIID", trim(p.email));
    w.close();
  }
  w.close();
  write_address(w, p.adresse, p.code_postal, p.ville);
  const std::string seller_vat = compact(p.tva_intracommunautaire);
  if (!seller_vat.empty()) {
    write_tax_registration(w, "VA", seller_vat);
  } else {
    // Without a VAT number the SIRET stands as the tax registration, which
    // the VAT categories require of the seller.
    write_tax_registration(w, "FC", digits_of(p.siret).empty() ? trim(p.siret) : digits_of(p.siret));
  }
  w.close();

  w.open("ram:BuyerTradeParty");
  w.leaf("ram:Name", buyer_name);
  write_legal_organization(w, c.siret);
  write_address(w, c.adresse, c.code_postal, c.ville);
  if (!compact(c.tva_intracommunautaire).empty()) write_tax_registration(w, "VA", compact(c.tva_intracommunautaire));
  w.close();

  if (!trim(f.bon_commande).empty()) {
    w.open("ram:BuyerOrderReferencedDocument");
    w.leaf("ram:IssuerAssignedID", trim(f.bon_commande));
    w.close();
  }
  std::string quote_ref = trim(f.devis_numero).empty() ? trim(f.devis_id) : trim(f.devis_numero);
  if (!quote_ref.empty()) {
    // The accepted quote is the contract the invoice bills.
    w.open("ram:ContractReferencedDocument");
    w.leaf("ram:IssuerAssignedID", quote_ref);
    w.close();
  }
  w.close();

  w.leaf("ram:ApplicableHeaderTradeDelivery", "");

  w.comment("Reglement");
  w.open("ram:ApplicableHeaderTradeSettlement");
  w.leaf("ram:InvoiceCurrencyCode", "EUR");
  const std::string iban = compact(p.iban);
  if (!iban.empty()) {
    w.open("ram:SpecifiedTradeSettlementPaymentMeans");
    w.leaf("ram:TypeCode", "58");
    w.open("ram:PayeePartyCreditorFinancialAccount");
    w.leaf("ram:IBANID", iban);
    w.close();
    if (!compact(p.bic).empty()) {
      w.open("ram:PayeeSpecifiedCreditorFinancialInstitution");
      w.leaf("ram:BICID", compact(p.bic));
      w.close();
    }
    w.close();
  }
  for (const auto& b : breakdown) {
    char cat = category_of(b.rate_value);
    w.open("ram:ApplicableTradeTax");
    w.leaf("ram:CalculatedAmount", cents_text(b.tax));
    w.leaf("ram:TypeCode", "VAT");
    if (cat == 'E') w.leaf("ram:ExemptionReason", p.franchise_tva ? kFranchiseReason : kExemptReason);
    w.leaf("ram:BasisAmount", cents_text(b.basis));
    w.leaf("ram:CategoryCode", std::string(1, cat));
    if (cat == 'E' && p.franchise_tva) w.leaf("ram:ExemptionReasonCode", kFranchiseCode);
    w.leaf("ram:RateApplicablePercent", b.rate);
    w.close();
  }
  const std::string due_date = date_102(f.date_echeance);
  if (!due_date.empty() || retention != 0) {
    w.open("ram:SpecifiedTradePaymentTerms");
    if (retention != 0)
      w.leaf("ram:Description", (retention_label.empty() ? std::string("Retenue de garantie") : retention_label) +
                                    " : " + cents_text(retention) + " EUR");
    if (!due_date.empty()) {
      w.open("ram:DueDateDateTime");
      w.leaf("udt:DateTimeString", due_date, {{"format", "102"}});
      w.close();
    }
    w.close();
  }
  w.open("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  w.leaf("ram:LineTotalAmount", cents_text(line_total));
  w.leaf("ram:TaxBasisTotalAmount", cents_text(line_total));
  w.leaf("ram:TaxTotalAmount", cents_text(tax_total), {{"currencyID", "EUR"}});
  w.leaf("ram:GrandTotalAmount", cents_text(grand_total));
  if (prepaid != 0) w.leaf("ram:TotalPrepaidAmount", cents_text(prepaid));
  w.leaf("ram:DuePayableAmount", cents_text(grand_total - prepaid));
  w.close();
  if (credit) {
    w.open("ram:InvoiceReferencedDocument");
    if (options.preceding && !trim(options.preceding->numero).empty()) {
      w.leaf("ram:IssuerAssignedID", trim(options.preceding->numero));
      std::string d = date_102(options.preceding->date_emission);
      if (!d.empty()) {
        w.open("ram:FormattedIssueDateTime");
        w.leaf("qdt:DateTimeString", d, {{"format", "102"}});
        w.close();
      }
    } else {
      w.leaf("ram:IssuerAssignedID", trim(f.avoir_de));
    }
    w.close();
  }
  w.close();
  w.close();
  w.close();
  result.xml = w.finish();
  return result;
}

}  // namespace tolvane::engine::facturx
