#include "facturx/invoice_xml.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "facturx/units.h"
#include "facturx/xml_writer.h"
#include "model/arithmetic.h"
#include "model/vat_case.h"

namespace tolvane::engine::facturx {

namespace {

using model::cents_text;
using model::to_cents;

using model::Nature;
using model::VatCase;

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

void write_address(XmlWriter& w, std::string_view adresse, std::string_view code_postal, std::string_view ville,
                   std::string_view country = "FR") {
  // The schema's order: postcode before the street lines.
  w.open("ram:PostalTradeAddress");
  if (!trim(code_postal).empty()) w.leaf("ram:PostcodeCode", trim(code_postal));
  if (!trim(adresse).empty()) w.leaf("ram:LineOne", trim(adresse));
  if (!trim(ville).empty()) w.leaf("ram:CityName", trim(ville));
  w.leaf("ram:CountryID", country);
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

// Business process (BT-23) of the e-invoicing reform: an invoice of goods,
// of services, or of both.
const char* process_of(Nature n) {
  switch (n) {
    case Nature::Goods: return "B1";
    case Nature::Both: return "M1";
    case Nature::Services: break;
  }
  return "S1";
}

void write_note(XmlWriter& w, std::string_view content, std::string_view subject) {
  w.open("ram:IncludedNote");
  w.leaf("ram:Content", content);
  if (!subject.empty()) w.leaf("ram:SubjectCode", subject);
  w.close();
}

// What a case needs of the parties, checked before anything is written so
// that the refusal says what to fill in.
void check_case(VatCase vc, const model::Profil& p, const model::Client& c) {
  const std::string country = model::country_of(c);
  const bool seller_vat = !compact(p.tva_intracommunautaire).empty();
  switch (vc) {
    case VatCase::ReverseCharge:
      if (compact(c.tva_intracommunautaire).empty() && trim(c.siret).empty())
        throw Refusal("Factur-X impossible : en autoliquidation, le client doit avoir un SIRET ou un numéro de TVA.");
      break;
    case VatCase::IntraEu:
      if (country == "FR" || !model::is_eu_country(country))
        throw Refusal("Factur-X impossible : une opération intracommunautaire suppose un client d'un autre pays de "
                      "l'Union européenne (pays du client).");
      if (compact(c.tva_intracommunautaire).empty())
        throw Refusal("Factur-X impossible : le numéro de TVA intracommunautaire du client est requis.");
      if (!seller_vat)
        throw Refusal("Factur-X impossible : votre numéro de TVA intracommunautaire est requis (Paramètres).");
      break;
    case VatCase::Export:
      if (model::is_eu_country(country))
        throw Refusal("Factur-X impossible : une exportation suppose un client hors de l'Union européenne (pays du client).");
      if (!seller_vat)
        throw Refusal("Factur-X impossible : votre numéro de TVA intracommunautaire est requis (Paramètres).");
      break;
    case VatCase::Normal:
    case VatCase::Franchise: break;
  }
}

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
  const VatCase vc = model::vat_case_of(f, p);
  const Nature nature = model::nature_of(f, p);
  check_case(vc, p, c);
  const std::string buyer_country = model::country_of(c);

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
    // Outside ordinary VAT no tax is charged: a rated line is a mistake the
    // XML would carry as VAT never collected.
    if (vc != VatCase::Normal && w.rate_value > 0)
      throw Refusal("Factur-X impossible : la ligne \"" + w.name + "\" porte un taux de TVA de " + w.rate +
                    " % alors que le cas de TVA de la facture n'en facture pas (lignes à 0 %).");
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
  w.open("ram:BusinessProcessSpecifiedDocumentContextParameter");
  w.leaf("ram:ID", process_of(nature));
  w.close();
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
  if (!trim(f.notes).empty()) write_note(w, f.notes, "");
  // The printed legal mentions, for a reader of the data alone.
  for (const auto& m : model::vat_case_mentions(vc, nature)) write_note(w, m, "TXD");
  write_note(w, "Nature de l'opération : " + model::nature_label(nature), "AAI");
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
    w.leaf("ram:CategoryCode", model::vat_category(vc, nature, l.rate_value).code);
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
  // A French client is registered by its SIREN, the company rather than one
  // of its establishments.
  if (std::string siren = model::siren_of(c.siret); buyer_country == "FR" && !siren.empty()) {
    w.open("ram:SpecifiedLegalOrganization");
    w.leaf("ram:ID", siren, {{"schemeID", "0002"}});
    w.close();
  } else {
    write_legal_organization(w, c.siret);
  }
  write_address(w, c.adresse, c.code_postal, c.ville, buyer_country);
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

  const bool delivery_address =
      !trim(c.adresse_livraison).empty() || !trim(c.code_postal_livraison).empty() || !trim(c.ville_livraison).empty();
  if (delivery_address || vc == VatCase::IntraEu) {
    // Where the work is done or the goods go, when it is not the billing
    // address; an intra-EU supply names its country and date in any case
    // (the issue date: the application keeps no other).
    w.open("ram:ApplicableHeaderTradeDelivery");
    w.open("ram:ShipToTradeParty");
    w.leaf("ram:Name", buyer_name);
    if (delivery_address)
      write_address(w, c.adresse_livraison, c.code_postal_livraison, c.ville_livraison, buyer_country);
    else
      write_address(w, c.adresse, c.code_postal, c.ville, buyer_country);
    w.close();
    if (vc == VatCase::IntraEu) {
      w.open("ram:ActualDeliverySupplyChainEvent");
      w.open("ram:OccurrenceDateTime");
      w.leaf("udt:DateTimeString", issue_date, {{"format", "102"}});
      w.close();
      w.close();
    }
    w.close();
  } else {
    w.leaf("ram:ApplicableHeaderTradeDelivery", "");
  }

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
  // VAT on debits: the tax falls due at the invoice's date (code 5), not on
  // payment; only ordinary VAT is collected by the seller.
  const bool debits = p.option_tva_debits && vc == VatCase::Normal;
  for (const auto& b : breakdown) {
    const model::VatCategory cat = model::vat_category(vc, nature, b.rate_value);
    w.open("ram:ApplicableTradeTax");
    w.leaf("ram:CalculatedAmount", cents_text(b.tax));
    w.leaf("ram:TypeCode", "VAT");
    if (!cat.reason.empty()) w.leaf("ram:ExemptionReason", cat.reason);
    w.leaf("ram:BasisAmount", cents_text(b.basis));
    w.leaf("ram:CategoryCode", cat.code);
    if (!cat.reason_code.empty()) w.leaf("ram:ExemptionReasonCode", cat.reason_code);
    if (debits) w.leaf("ram:DueDateTypeCode", "5");
    w.leaf("ram:RateApplicablePercent", b.rate);
    w.close();
  }
  const std::string due_date = date_102(f.date_echeance);
  std::string terms;
  if (retention != 0)
    terms = (retention_label.empty() ? std::string("Retenue de garantie") : retention_label) + " : " +
            cents_text(retention) + " EUR";
  if (debits) terms += (terms.empty() ? "" : " ; ") + std::string("Option pour le paiement de la taxe d'apres les debits.");
  if (!due_date.empty() || !terms.empty()) {
    w.open("ram:SpecifiedTradePaymentTerms");
    if (!terms.empty()) w.leaf("ram:Description", terms);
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
