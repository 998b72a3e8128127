/*
 * Tests build_invoice_xml, is_credit_note, xml_file_name and the escape and unit helpers. Most
 * tests load a named fixture holding a facture, a profil and options, build the XML, and read it
 * back through section, texts and attributes, comparing element texts in document order. Refusal
 * tests copy a fixture, change one field through a lambda and compare the Refusal message.
 * Table-driven tests stream each case's label into the failure message, so a failing row can be
 * identified.
 */
#include "facturx/invoice_xml.h"

#include <gtest/gtest.h>

#include "facturx/fixtures_test.h"
#include "facturx/units.h"
#include "facturx/xml_writer.h"

namespace tolvane::engine::facturx {
namespace {

using testing::attributes;
using testing::load_fixture;
using testing::section;
using testing::texts;
using V = std::vector<std::string>;

// Uses the fixture's own options, so fixtures that name a preceding invoice pass it on; tests that
// want the fallback without options call build_invoice_xml directly.
std::string xml_of(const std::string& fixture) {
  auto fx = load_fixture(fixture);
  return build_invoice_xml(fx.facture, fx.profil, fx.options).xml;
}

// Returns the Refusal text, or a sentinel that no expected message equals when nothing is thrown;
// other exception types are not caught and fail the test on their own.
std::string refusal_of(const model::Facture& f, const model::Profil& p) {
  try {
    build_invoice_xml(f, p);
  } catch (const Refusal& e) {
    return e.what();
  }
  return "(no refusal)";
}

// Markup characters and double quotes are escaped while the apostrophe stays literal. A control
// byte is dropped, but tab and newline survive. Valid multibyte UTF-8 passes through unchanged,
// and each byte that does not form a valid sequence becomes one replacement character, which is
// why the last case expects two.
TEST(FacturxText, EscapesMarkupKeepsApostrophesAndDropsWhatXmlCannotCarry) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Pose & fourniture", "Pose &amp; fourniture"},
      {"l'entrée <b>\"A\"</b>", "l'entrée &lt;b&gt;&quot;A&quot;&lt;/b&gt;"},
      {"bip\x07 tab\tfin\n", "bip tab\tfin\n"},
      {"m\xC2\xB2 \xFF!", "m² \xEF\xBF\xBD!"},
      {"\xE2\x82\xAC", "€"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_xml(c.in), c.out) << c.in;
}

// Matching ignores case, surrounding spaces and plurals ("Heures", "Forfaits"). Empty or blank
// units and unknown ones such as "palette" fall back to C62, and both "m" and "ml" give MTR.
TEST(FacturxUnits, MapsTheApplicationUnitsAndCommonSpellings) {
  struct Case {
    const char* unite;
    const char* code;
  };
  const Case cases[] = {{"u", "C62"},   {"", "C62"},      {"  ", "C62"},     {"h", "HUR"},      {"Heures", "HUR"},
                        {"j", "DAY"},   {"jours", "DAY"}, {"m", "MTR"},      {"ml", "MTR"},     {"m²", "MTK"},
                        {"M2", "MTK"},  {"m³", "MTQ"},    {"m3", "MTQ"},     {"kg", "KGM"},     {"t", "TNE"},
                        {"forfait", "LS"}, {"Forfaits", "LS"}, {"lot", "LO"}, {"pièce", "H87"}, {"unité", "C62"},
                        {"palette", "C62"}, {"ens.", "SET"}};
  for (const auto& c : cases) EXPECT_EQ(unit_code(c.unite), c.code) << c.unite;
}

// Either condition alone suffices: "av-12" with a positive total is a credit note, and so is "FA"
// with -0.01. A zero total is not, and "AV" counts only at the start of the number, so "FAV-1" is
// an ordinary invoice.
TEST(FacturxCreditNote, IsANegativeTotalOrANumberStartingWithAv) {
  struct Case {
    const char* numero;
    double total_ttc;
    bool credit;
  };
  const Case cases[] = {{"AV-2026-0001", -10, true}, {"av-12", 5, true},       {"FA-2026-0001", -0.01, true},
                        {"FA-2026-0001", 0, false},  {"FAV-1", 10, false},     {"", 100, false}};
  for (const auto& c : cases) {
    model::Facture f;
    f.numero = c.numero;
    f.total_ttc = c.total_ttc;
    EXPECT_EQ(is_credit_note(f), c.credit) << c.numero << " " << c.total_ttc;
  }
}

// Each case starts from fresh copies of the ordinary fixture, so one change never leaks into the
// next, and each message names only the field that was broken.
TEST(FacturxRefusals, NameWhatIsMissingBeforeAnythingIsWritten) {
  auto base = load_fixture("ordinary");
  struct Case {
    const char* what;
    std::function<void(model::Facture&, model::Profil&)> change;
    std::string message;
  };
  // Blank strings such as a SIRET of two spaces count as missing. An impossible day of February is
  // refused although it has the right shape, so the date check tests the calendar and not only the
  // pattern. A facture whose lines are all est_option has no priced line.
  const Case cases[] = {
      {"credit note without origin", [](auto& f, auto&) { f.total_ttc = -780; f.avoir_de.clear(); },
       "Factur-X impossible : un avoir doit referencer la facture d'origine."},
      {"AV number without origin", [](auto& f, auto&) { f.numero = "AV-9"; },
       "Factur-X impossible : un avoir doit referencer la facture d'origine."},
      {"no SIRET", [](auto&, auto& p) { p.siret = "  "; },
       "Le SIRET est requis pour generer l'export XML EN 16931. Renseignez-le dans les Parametres."},
      {"no company name", [](auto&, auto& p) { p.nom.clear(); },
       "Renseignez d'abord les informations de votre entreprise dans les Paramètres."},
      {"no number", [](auto& f, auto&) { f.numero = " "; }, "Factur-X impossible : la facture n'a pas de numero."},
      {"no client", [](auto& f, auto&) { f.client.reset(); }, "Factur-X impossible : la facture n'a pas de client."},
      {"nameless client", [](auto& f, auto&) { f.client->entreprise = f.client->nom = f.client->prenom = " "; },
       "Factur-X impossible : le client n'a ni nom ni entreprise."},
      {"no issue date", [](auto& f, auto&) { f.date_emission.clear(); },
       "Factur-X impossible : la date d'emission de la facture est absente ou invalide."},
      {"impossible issue date", [](auto& f, auto&) { f.date_emission = "2026-02-30"; },
       "Factur-X impossible : la date d'emission de la facture est absente ou invalide."},
      {"only options", [](auto& f, auto&) { for (auto& l : f.lignes) l.est_option = true; },
       "Factur-X impossible : la facture n'a aucune ligne chiffree."},
  };
  for (const auto& c : cases) {
    model::Facture f = base.facture;
    model::Profil p = base.profil;
    c.change(f, p);
    EXPECT_EQ(refusal_of(f, p), c.message) << c.what;
  }
}

TEST(FacturxXml, WritesTheDocumentHeaderAndLinesOfAnOrdinaryInvoice) {
  std::string xml = xml_of("ordinary");
  // rfind with position 0 can only match at the start, so this checks that the declaration and
  // root element open the document.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice", 0), 0u);
  // Business process first (services), then the profile.
  EXPECT_EQ(texts(section(xml, "rsm:ExchangedDocumentContext"), "ram:ID"), (V{"S1", "urn:cen.eu:en16931:2017"}));
  auto doc = section(xml, "rsm:ExchangedDocument");
  EXPECT_EQ(texts(doc, "ram:ID"), V{"FA-2026-0001"});
  EXPECT_EQ(texts(doc, "ram:TypeCode"), V{"380"});
  EXPECT_EQ(texts(doc, "udt:DateTimeString"), V{"20260415"});
  // Texts come back escaped as written: the ampersand as an entity, the apostrophe literal.
  EXPECT_EQ(texts(doc, "ram:Content"), (V{"Chantier 14 avenue des Tests &amp; annexes, l'entrée côté cour",
                                          "Nature de l'opération : Prestations de services"}));
  EXPECT_EQ(texts(doc, "ram:SubjectCode"), V{"AAI"});
  EXPECT_EQ(texts(xml, "ram:LineID"), (V{"1", "2", "3"}));
  EXPECT_EQ(texts(xml, "ram:Name").at(0), "Pose de carrelage &amp; plinthes");
  // Prices and quantities are written with two decimals whatever the stored precision.
  EXPECT_EQ(texts(xml, "ram:ChargeAmount"), (V{"45.00", "6.25", "37.50"}));
  EXPECT_EQ(texts(xml, "ram:BilledQuantity"), (V{"12.50", "8.00", "1.00"}));
  // Each unitCode is unit_code applied to the line's unite, so the m² line gives MTK and the
  // others C62.
  EXPECT_EQ(attributes(xml, "ram:BilledQuantity", "unitCode"), (V{"MTK", "C62", "C62"}));
  EXPECT_EQ(texts(section(xml, "ram:BuyerOrderReferencedDocument"), "ram:IssuerAssignedID"), V{"BC-2026-117"});
  EXPECT_EQ(texts(section(xml, "ram:ContractReferencedDocument"), "ram:IssuerAssignedID"), V{"DE-2026-0012"});
  auto seller = section(xml, "ram:SellerTradeParty");
  // The seller carries two identifiers in this order: the 14-digit SIRET under 0009, then the VAT
  // number under VA.
  EXPECT_EQ(attributes(seller, "ram:ID", "schemeID"), (V{"0009", "VA"}));
  EXPECT_EQ(texts(seller, "ram:ID"), (V{"73282932000074", "FR44732829320"}));
  // Postcode before the street line: the schema's order.
  EXPECT_LT(seller.find("ram:PostcodeCode"), seller.find("ram:LineOne"));
  auto means = section(xml, "ram:SpecifiedTradeSettlementPaymentMeans");
  EXPECT_EQ(texts(means, "ram:IBANID"), V{"FR7630006000011234567890189"});
  EXPECT_EQ(texts(means, "ram:BICID"), V{"XMPLFRPP"});
  auto terms = section(xml, "ram:SpecifiedTradePaymentTerms");
  EXPECT_EQ(texts(terms, "udt:DateTimeString"), V{"20260515"});
  // VAT on debits: said in the terms, and the tax point is the invoice date.
  EXPECT_EQ(texts(terms, "ram:Description"), V{"Option pour le paiement de la taxe d'apres les debits."});
  // With VAT on debits the due-date type code appears once; the zero-tax VAT cases below expect
  // none.
  EXPECT_EQ(texts(xml, "ram:DueDateTypeCode"), V{"5"});
  // The buyer by its SIREN; the work site as the delivery address.
  auto buyer = section(xml, "ram:BuyerTradeParty");
  EXPECT_EQ(texts(section(buyer, "ram:SpecifiedLegalOrganization"), "ram:ID"), V{"443061841"});
  // The buyer also gets two identifiers, with its SIREN under 0002 rather than a SIRET.
  EXPECT_EQ(attributes(buyer, "ram:ID", "schemeID"), (V{"0002", "VA"}));
  auto ship_to = section(xml, "ram:ShipToTradeParty");
  EXPECT_EQ(texts(ship_to, "ram:LineOne"), V{"14 avenue des Tests"});
  EXPECT_EQ(texts(ship_to, "ram:PostcodeCode"), V{"69006"});
  EXPECT_EQ(texts(ship_to, "ram:CountryID"), V{"FR"});
}

TEST(FacturxXml, EachVatCaseWritesItsCategoryReasonAndMentions) {
  struct Case {
    const char* fixture;
    const char* category;
    const char* reason_code;
    const char* buyer_country;
    const char* ship_to_country;  // "" when no delivery party
    const char* process;
    V mentions;
  };
  const Case cases[] = {
      {"autoliquidation", "AE", "VATEX-EU-AE", "FR", "", "S1",
       {"Autoliquidation – article 283-2 nonies du CGI : TVA due par le preneur."}},
      {"intracom", "K", "VATEX-EU-IC", "DE", "DE", "B1",
       {"Exonération de TVA – article 262 ter I du CGI (livraison intracommunautaire)."}},
      {"export", "G", "VATEX-EU-G", "CH", "", "M1",
       {"Exonération de TVA – article 262 I du CGI (exportation hors de l'Union européenne)."
        }},
      {"franchise", "E", "VATEX-FR-FRANCHISE", "FR", "", "S1", {"TVA non applicable, art. 293 B du CGI."}},
  };
  for (const auto& c : cases) {
    std::string xml = xml_of(c.fixture);
    auto lines = section(xml, "rsm:SupplyChainTradeTransaction");
    auto settlement = section(xml, "ram:ApplicableHeaderTradeSettlement");
    // Every category found in the line-item section must equal the case's category, whatever the
    // number of lines.
    for (const auto& code : texts(section(xml, "ram:IncludedSupplyChainTradeLineItem"), "ram:CategoryCode"))
      EXPECT_EQ(code, c.category) << c.fixture;
    EXPECT_EQ(texts(settlement, "ram:CategoryCode"), V{c.category}) << c.fixture;
    EXPECT_EQ(texts(settlement, "ram:ExemptionReasonCode"), V{c.reason_code}) << c.fixture;
    // Exactly one exemption reason text goes with the single reason code, and the single tax
    // amount is zero.
    EXPECT_EQ(texts(settlement, "ram:ExemptionReason").size(), 1u) << c.fixture;
    EXPECT_EQ(texts(settlement, "ram:CalculatedAmount"), V{"0.00"}) << c.fixture;
    EXPECT_TRUE(texts(xml, "ram:DueDateTypeCode").empty()) << c.fixture;
    // The buyer is read inside the transaction section, so another party's country cannot match by
    // accident.
    EXPECT_EQ(texts(section(lines, "ram:BuyerTradeParty"), "ram:CountryID"), V{c.buyer_country}) << c.fixture;
    EXPECT_EQ(texts(section(xml, "ram:ShipToTradeParty"), "ram:CountryID"),
              *c.ship_to_country ? V{c.ship_to_country} : V{})
        << c.fixture;
    EXPECT_EQ(texts(section(xml, "ram:BusinessProcessSpecifiedDocumentContextParameter"), "ram:ID"), V{c.process})
        << c.fixture;
    V notes;
    auto doc = section(xml, "rsm:ExchangedDocument");
    auto contents = texts(doc, "ram:Content");
    auto subjects = texts(doc, "ram:SubjectCode");
    // Notes carrying a subject code are the last ones, so each subject is paired with the content
    // counted from the end. With 3 contents and 2 subjects, subject 0 goes with content 1 and
    // subject 1 with content 2. Only the TXD notes are kept, which leaves the legal mention of the
    // VAT case.
    for (std::size_t i = 0; i < subjects.size(); ++i)
      if (subjects[i] == "TXD") notes.push_back(contents.at(contents.size() - subjects.size() + i));
    EXPECT_EQ(notes, c.mentions) << c.fixture;
  }
}

TEST(FacturxRefusals, AVatCaseNamesWhatItNeedsOfTheParties) {
  struct Case {
    const char* fixture;
    const char* what;
    std::function<void(model::Facture&, model::Profil&)> change;
    std::string message;
  };
  // The message quotes the rate with two decimals and the description of the fixture's first line.
  const std::string rated = "Factur-X impossible : la ligne \"Fenetres chene sur mesure\" porte un taux de TVA de "
                            "20.00 % alors que le cas de TVA de la facture n'en facture pas (lignes à 0 %).";
  // An intracommunity sale needs a client in a Union country other than France, so a French and a
  // Swiss client are refused with the same message. An export needs a country outside the Union,
  // so an empty country is refused too.
  const Case cases[] = {
      {"intracom", "a rated line", [](auto& f, auto&) { f.lignes[0].taux_tva = 20; }, rated},
      {"intracom", "a French client", [](auto& f, auto&) { f.client->pays = "FR"; },
       "Factur-X impossible : une opération intracommunautaire suppose un client d'un autre pays de l'Union "
       "européenne (pays du client)."},
      {"intracom", "a client outside the Union", [](auto& f, auto&) { f.client->pays = "CH"; },
       "Factur-X impossible : une opération intracommunautaire suppose un client d'un autre pays de l'Union "
       "européenne (pays du client)."},
      {"intracom", "no client VAT number", [](auto& f, auto&) { f.client->tva_intracommunautaire = " "; },
       "Factur-X impossible : le numéro de TVA intracommunautaire du client est requis."},
      {"intracom", "no seller VAT number", [](auto&, auto& p) { p.tva_intracommunautaire.clear(); },
       "Factur-X impossible : votre numéro de TVA intracommunautaire est requis (Paramètres)."},
      {"export", "a client in the Union", [](auto& f, auto&) { f.client->pays = "BE"; },
       "Factur-X impossible : une exportation suppose un client hors de l'Union européenne (pays du client)."},
      {"export", "a client without country", [](auto& f, auto&) { f.client->pays.clear(); },
       "Factur-X impossible : une exportation suppose un client hors de l'Union européenne (pays du client)."},
      {"autoliquidation", "a client known by nothing",
       [](auto& f, auto&) { f.client->siret.clear(); f.client->tva_intracommunautaire.clear(); },
       "Factur-X impossible : en autoliquidation, le client doit avoir un SIRET ou un numéro de TVA."},
  };
  for (const auto& c : cases) {
    auto fx = load_fixture(c.fixture);
    c.change(fx.facture, fx.profil);
    EXPECT_EQ(refusal_of(fx.facture, fx.profil), c.message) << c.fixture << ": " << c.what;
  }
  // The company's exemption outranks whatever case the document carries.
  auto fx = load_fixture("autoliquidation");
  fx.profil.franchise_tva = true;
  EXPECT_EQ(texts(build_invoice_xml(fx.facture, fx.profil).xml, "ram:ExemptionReasonCode"), V{"VATEX-FR-FRANCHISE"});
}

TEST(FacturxXml, BreaksVatDownByRateInTheOrderOfTheirFirstLine) {
  // Rates follow the first line that carries each, not numeric order. Each tax is its rounded
  // basis times the rate, rounded to the cent: 150.00 x 20 % = 30.00; 100.99 x 5.5 % = 5.55445,
  // giving 5.55; 201.04 x 10 % = 20.104, giving 20.10.
  std::string xml = xml_of("several_rates");
  auto settlement = section(xml, "ram:ApplicableHeaderTradeSettlement");
  EXPECT_EQ(texts(settlement, "ram:RateApplicablePercent"), (V{"20.00", "5.50", "10.00"}));
  EXPECT_EQ(texts(settlement, "ram:BasisAmount"), (V{"150.00", "100.99", "201.04"}));
  EXPECT_EQ(texts(settlement, "ram:CalculatedAmount"), (V{"30.00", "5.55", "20.10"}));
}

TEST(FacturxXml, LeavesOutSectionsTextsAndOptions) {
  // Only priced lines produce a Name among the lines. The three item names come first, followed by
  // the seller's and the buyer's names, while section headings, text lines and options write
  // nothing.
  std::string xml = xml_of("options_sections");
  EXPECT_EQ(texts(xml, "ram:Name"), (V{"Chape", "Seuil", "Prise etanche", "Carrelages Dupont &amp; Fils",
                                       "Immobiliere du Parc SAS"}));
}

TEST(FacturxXml, WritesDiscountsAsLineAllowancesOverRoundedLineTotals) {
  // Each discount is written as a line allowance, and the first line's total is checked in its own
  // line summation.
  std::string xml = xml_of("discounts");
  EXPECT_EQ(texts(xml, "ram:ActualAmount"), (V{"3.33", "3.33", "3.33", "10.00"}));
  auto first = section(xml, "ram:SpecifiedTradeSettlementLineMonetarySummation");
  EXPECT_EQ(texts(first, "ram:LineTotalAmount"), V{"30.00"});
}

TEST(FacturxXml, FranchiseWritesExemptCategoryWithItsReasonAndNoVatNumber) {
  std::string xml = xml_of("franchise");
  // Category E appears on each line and once in the breakdown, each at rate 0.00. The seller's
  // second identifier takes scheme FC instead of VA.
  EXPECT_EQ(texts(xml, "ram:CategoryCode"), (V{"E", "E", "E"}));
  EXPECT_EQ(texts(xml, "ram:ExemptionReason"), V{"TVA non applicable, art. 293 B du CGI"});
  EXPECT_EQ(texts(xml, "ram:ExemptionReasonCode"), V{"VATEX-FR-FRANCHISE"});
  EXPECT_EQ(texts(xml, "ram:RateApplicablePercent"), (V{"0.00", "0.00", "0.00"}));
  EXPECT_EQ(attributes(section(xml, "ram:SellerTradeParty"), "ram:ID", "schemeID"), (V{"0009", "FC"}));
}

TEST(FacturxXml, ZeroRateOutsideFranchiseIsExemptWithAGeneralReason) {
  std::string xml = xml_of("zero_rate");
  // The standard-rated lines stay S, while the zero-rate lines form a second group E with a plain
  // reason and no reason code.
  EXPECT_EQ(texts(section(xml, "ram:ApplicableHeaderTradeSettlement"), "ram:CategoryCode"), (V{"S", "E"}));
  EXPECT_EQ(texts(xml, "ram:ExemptionReason"), V{"Exoneration de TVA"});
  EXPECT_TRUE(texts(xml, "ram:ExemptionReasonCode").empty());
}

TEST(FacturxXml, CreditNoteIsType381WithPositiveAmountsAndThePrecedingInvoice) {
  auto fx = load_fixture("credit_note");
  std::string xml = build_invoice_xml(fx.facture, fx.profil, fx.options).xml;
  EXPECT_EQ(texts(section(xml, "rsm:ExchangedDocument"), "ram:TypeCode"), V{"381"});
  // No element text starts with a minus sign, so every amount of the credit note is written
  // positive.
  EXPECT_EQ(xml.find(">-"), std::string::npos);
  auto ref = section(xml, "ram:InvoiceReferencedDocument");
  EXPECT_EQ(texts(ref, "ram:IssuerAssignedID"), V{"FA-2026-0041"});
  // The preceding invoice's date uses the qdt namespace, unlike the udt dates elsewhere.
  EXPECT_EQ(texts(ref, "qdt:DateTimeString"), V{"20260302"});
  // Without the cancelled invoice's number, its identifier stands in.
  std::string bare = build_invoice_xml(fx.facture, fx.profil).xml;
  EXPECT_EQ(texts(section(bare, "ram:InvoiceReferencedDocument"), "ram:IssuerAssignedID"),
            V{"f0000000-0000-4000-8000-000000000041"});
}

TEST(FacturxXml, DeductionLinesKeepAPositivePriceWithANegativeQuantity) {
  std::string xml = xml_of("final");
  // The deducted line keeps a positive price and takes its sign from a quantity of -1.00. The
  // guarantee retention appears only as a payment-terms note.
  EXPECT_EQ(texts(xml, "ram:ChargeAmount"), (V{"8000.00", "650.00", "3500.00"}));
  EXPECT_EQ(texts(xml, "ram:BilledQuantity"), (V{"1.00", "1.00", "-1.00"}));
  EXPECT_EQ(texts(section(xml, "ram:SpecifiedTradePaymentTerms"), "ram:Description"),
            V{"Retenue de garantie 5% : 286.50 EUR"});
}

TEST(FacturxXml, TotalsAndVatPerRateFollowTheApplicationsRule) {
  struct Case {
    const char* fixture;
    V rates, bases, taxes;
    const char* prepaid;  // "" when none
    const char* due;
  };
  // The due amount is basis plus tax minus prepaid. For "final": 4500.00 + 650.00 + 450.00 +
  // 130.00 = 5730.00, less the 1650.00 deposit, gives 4080.00, so the retention is not subtracted.
  // The progress credit note gives 3200.00 + 1200.00 + 320.00 + 240.00 = 4960.00, positive, with
  // nothing prepaid.
  const Case cases[] = {
      // The deduction keeps the VAT it carries: 55.01 - 16.49, not 700.07 x 5.5 % = 38.50.
      {"final_deduction_vat", {"5.50"}, {"700.07"}, {"38.52"}, "", "738.59"},
      // A received deposit is prepaid; the retention stays a payment note.
      {"final", {"10.00", "20.00"}, {"4500.00", "650.00"}, {"450.00", "130.00"}, "1650.00", "4080.00"},
      {"credit_note_progress", {"10.00", "20.00"}, {"3200.00", "1200.00"}, {"320.00", "240.00"}, "", "4960.00"},
  };
  for (const auto& c : cases) {
    std::string xml = xml_of(c.fixture);
    auto settlement = section(xml, "ram:ApplicableHeaderTradeSettlement");
    EXPECT_EQ(texts(settlement, "ram:RateApplicablePercent"), c.rates) << c.fixture;
    EXPECT_EQ(texts(settlement, "ram:BasisAmount"), c.bases) << c.fixture;
    EXPECT_EQ(texts(settlement, "ram:CalculatedAmount"), c.taxes) << c.fixture;
    auto summary = section(xml, "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
    // An empty prepaid string means the element must be absent, not written as zero.
    EXPECT_EQ(texts(summary, "ram:TotalPrepaidAmount"), *c.prepaid ? V{c.prepaid} : V{}) << c.fixture;
    EXPECT_EQ(texts(summary, "ram:DuePayableAmount"), V{c.due}) << c.fixture;
  }
}

TEST(FacturxXml, CreditNoteOfAProgressInvoiceKeepsItsRetentionAsAPositiveNote) {
  std::string xml = xml_of("credit_note_progress");
  EXPECT_EQ(texts(section(xml, "rsm:ExchangedDocument"), "ram:TypeCode"), V{"381"});
  // The retention note stays positive on a credit note, and the preceding number comes from the
  // fixture's options.
  EXPECT_EQ(xml.find(">-"), std::string::npos);
  EXPECT_EQ(texts(section(xml, "ram:SpecifiedTradePaymentTerms"), "ram:Description"),
            V{"Retenue de garantie 5% : 248.00 EUR"});
  EXPECT_EQ(texts(section(xml, "ram:InvoiceReferencedDocument"), "ram:IssuerAssignedID"), V{"FA-2026-0030"});
}

TEST(FacturxXml, DepositInvoiceIsType386) {
  auto fx = load_fixture("deposit");
  EXPECT_EQ(texts(section(build_invoice_xml(fx.facture, fx.profil).xml, "rsm:ExchangedDocument"), "ram:TypeCode"),
            V{"386"});
  // The type code follows sous_type: the same deposit fixture is written as 380 once it is marked
  // as a progress invoice.
  fx.facture.sous_type = "situation";
  EXPECT_EQ(texts(section(build_invoice_xml(fx.facture, fx.profil).xml, "rsm:ExchangedDocument"), "ram:TypeCode"),
            V{"380"});
}

TEST(FacturxXml, PrivateClientWithoutAddressOrDueDate) {
  std::string xml = xml_of("private_client");
  // A private client without address or company number gets only a name and a country. With no due
  // date and no bank details, the payment terms and payment means are left out entirely.
  auto buyer = section(xml, "ram:BuyerTradeParty");
  EXPECT_EQ(texts(buyer, "ram:Name"), V{"Jeanne Martin"});
  EXPECT_EQ(texts(buyer, "ram:CountryID"), V{"FR"});
  EXPECT_TRUE(texts(buyer, "ram:LineOne").empty());
  EXPECT_TRUE(section(buyer, "ram:SpecifiedLegalOrganization").empty());
  EXPECT_TRUE(section(xml, "ram:SpecifiedTradePaymentTerms").empty());
  EXPECT_TRUE(section(xml, "ram:SpecifiedTradeSettlementPaymentMeans").empty());
  // Double quotes in a line description are escaped.
  EXPECT_EQ(texts(xml, "ram:Name").at(0), "Remplacement chauffe-eau &quot;200 L&quot;");
}

TEST(FacturxXml, SirenAloneIsScheme0002AndTheQuoteIdStandsInForItsNumber) {
  std::string xml = xml_of("siren_seller");
  // A profile with only a SIREN is identified under scheme 0002. When the linked quote has no
  // number, its identifier is written as the contract reference.
  EXPECT_EQ(attributes(section(xml, "ram:SellerTradeParty"), "ram:ID", "schemeID"), (V{"0002", "VA"}));
  EXPECT_EQ(texts(section(xml, "ram:ContractReferencedDocument"), "ram:IssuerAssignedID"),
            V{"d0000000-0000-4000-8000-000000000013"});
}

TEST(FacturxXml, ImportedInvoiceIsWrittenAsItsSummaryLine) {
  // The imported invoice is written as one summary line, unit LS, at the fixture's 5.50 rate.
  std::string xml = xml_of("imported");
  EXPECT_EQ(texts(xml, "ram:Name").at(0), "Facture importée");
  EXPECT_EQ(attributes(xml, "ram:BilledQuantity", "unitCode"), V{"LS"});
  EXPECT_EQ(texts(section(xml, "ram:ApplicableTradeTax"), "ram:RateApplicablePercent"), V{"5.50"});
}

TEST(FacturxXml, BlankDescriptionsAreNamedByTheirPosition) {
  auto fx = load_fixture("ordinary");
  // A blank description is replaced by "Ligne" and the line's position counted from 1, so the
  // second line reads "Ligne 2".
  fx.facture.lignes[1].description = "  ";
  std::string xml = build_invoice_xml(fx.facture, fx.profil).xml;
  EXPECT_EQ(texts(section(xml, "rsm:SupplyChainTradeTransaction"), "ram:Name").at(1), "Ligne 2");
}

TEST(FacturxXml, FileNameFollowsTheNumber) {
  model::Facture f;
  f.numero = "FA-2026-0001";
  EXPECT_EQ(xml_file_name(f), "FA-2026-0001_factur-x.xml");
}

}  // namespace
}  // namespace tolvane::engine::facturx
