/*
 * Renders quotes, invoices and credit notes through the public entry points and inspects the
 * resulting PDFs through TempPdf and testing::run. The inspections cover structure via qpdf, the
 * extracted text for the whole file or per page, the font list and the image list. Fixtures are
 * JSON request files, or the Factur-X fixtures for the VAT cases. They are often edited as records
 * before rendering, so one fixture serves several variants. Text checks list fragments in reading
 * order with InOrder, while fragments that must be missing are checked with find.
 */
#include "documents/document_pdf.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "facturx/fixtures_test.h"
#include "model/records_json.h"
#include "testing/pdf_tools.h"

namespace tolvane::engine {
namespace {

using testing::InOrder;
using testing::TempPdf;

struct Request {
  // The whole request. Each accessor below parses its part into a new record on every call, so a
  // test can edit what it gets without touching the JSON.
  boost::json::value json;
  model::Profil profil() const { return model::profil_from_json(json.at("profil")); }
  model::Devis devis() const { return model::devis_from_json(json.at("document")); }
  model::Facture facture() const { return model::facture_from_json(json.at("document")); }
};

// Reads a named test data file and parses it as JSON; this form of boost::json::parse throws on
// malformed input.
Request fixture(const std::string& name) { return {boost::json::parse(testing::testdata(name))}; }

int count(const std::string& s, const std::string& needle) {
  int n = 0;
  // Restarting one character after each hit counts overlapping matches, so "aa" occurs twice in
  // "aaa".
  for (auto p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
  return n;
}

void expect_clean_standard_pdf(const TempPdf& pdf) {
  int status = 0;
  // A nonzero qpdf exit status fails the test, and so does any WARNING in its output.
  std::string check = testing::run("qpdf --check '" + pdf.path() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  // The page size must be A4, given in points.
  EXPECT_NE(pdf.info().find("595.28 x 841.89 pts (A4)"), std::string::npos);
  std::string fonts = pdf.fonts();
  // In the font listing an embedded font shows " yes ". None may, and both standard Helvetica
  // faces must be listed.
  EXPECT_EQ(fonts.find(" yes "), std::string::npos) << "an embedded font:\n" << fonts;
  for (const char* line : {"Helvetica ", "Helvetica-Bold "}) EXPECT_NE(fonts.find(line), std::string::npos) << fonts;
}

TEST(QuotePdf, FullQuoteReadsInOrder) {
  auto req = fixture("devis_complet.json");
  auto out = render_document_pdf(req.json);
  EXPECT_EQ(out.file_name, "Devis_DEV-2025-0042.pdf");
  TempPdf pdf(out.bytes);
  expect_clean_standard_pdf(pdf);
  // The third page holds the annexed general terms, which start on a page of their own.
  ASSERT_EQ(pdf.pages(), 3);
  EXPECT_NE(pdf.info().find("Title:           Devis DEV-2025-0042"), std::string::npos);
  EXPECT_NE(pdf.info().find("Author:          Martin Rénovation"), std::string::npos);
  // One pass over the whole text in reading order: header, dates, client and object boxes, then
  // the lines table with sections, options and sub-items. After it come the VAT breakdown, deposit
  // schedule, legal mentions, signature boxes and company footer, and finally the annex.
  std::string text = pdf.text();
  // Worked numbers: 2 600,50 HT plus 215,05 VAT gives 2 815,55 TTC, with the 830,00 of options
  // left out. Deposits of 30 % and 40 % give 844,67 and 1 126,22. The balance is 2 815,55 − 844,67
  // − 1 126,22 = 844,66.
  EXPECT_TRUE(InOrder(text, {"Martin Rénovation", "Capital : 10 000,50 €", "DEVIS", "Date d'émission : 01/03/2025",
                             "Validité : 30/04/2025", "DEV-2025-0042", "CLIENT", "OBJET DU DEVIS", "SCI Les Tilleuls",
                             "Sophie Durand", "Conditions de paiement :", "Adresse de livraison :",
                             "Designation", "Qte", "Unite", "PU HT", "Rem.", "TVA", "Total", "Gros œuvre",
                             "Démolition cloison plâtre", "12.5", "m²", "35,00 €", "-", "10%", "437,50 €",
                             "3. Pose carrelage grès cérame 60x60", "10%", "873,00 €", "• Ragréage & primaire",
                             "• Joints époxy", "Les gravats sont évacués", "OPTION - Finitions", "Option",
                             "OPTION - Peinture acrylique", "Option", "Plomberie", "1 250,00 €", "50,00 €", "5.5%",
                             "OPTION - Option : robinet", "Main d'œuvre déplacement - forfait",
                             "Sous-total HT hors options", "2 600,50 €", "Options HT", "830,00 €",
                             "Sous-total HT avec options", "3 430,50 €", "TVA 5,5 % sur 1 200,00 €", "66,00 €",
                             "TVA 10 % sur 1 310,50 €", "131,05 €", "TVA 20 % sur 90,00 €", "18,00 €", "Total TVA",
                             "215,05 €", "TOTAL TTC", "2 815,55 €", "Acompte a la commande (30%) -", "844,67 € TTC",
                             "Acompte mi-chantier (40%)", "1 126,22 € TTC", "Solde à la livraison", "844,66 € TTC",
                             "En cas de retard de paiement : pénalités de retard au taux de 3 fois le taux d'intérêt",
                             "Indemnité forfaitaire pour frais de recouvrement (client professionnel) : 40 €",
                             "Règlement par virement : IBAN FR76 3000 4000 0300 0012 3456 789 - BIC BNPAFRPPXXX.",
                             "Escompte : Aucun escompte",
                             "Option pour le paiement de la taxe d'apres les debits.",
                             "Ce devis est valable jusqu'au 30/04/2025. Passé ce délai, les prix sont susceptibles",
                             "Les Conditions Générales de Vente figurent en annexe du présent document.",
                             "Médiateur de la consommation : CM2C - www.cm2c.net.", "Note : Accès au chantier",
                             "Bon pour accord - Signature et cachet client", "Signature et cachet Martin Rénovation",
                             "Date : _______________", "Martin Rénovation - SARL - Capital : 10000,50 - SIRET",
                             "12 rue des Artisans, 69003 Lyon - N° TVA : FR12345678900 - Assurance déc. : MAAF Pro",
                             "Conditions Generales de Vente", "Article 1 - Objet", "Article 3 - Paiement",
                             "Martin Rénovation - CGV annexees au devis DEV-2025-0042"}));
  // Every page, annex included, carries the footer label followed by its own number out of 3.
  for (int page = 1; page <= 3; ++page) {
    std::string p = pdf.text(page);
    EXPECT_TRUE(InOrder(p, {"Devis DEV-2025-0042", "Page " + std::to_string(page) + " / 3"})) << page;
  }
  EXPECT_NE(pdf.text(3).find("Conditions Generales de Vente"), std::string::npos);
}

TEST(QuotePdf, DraftUnderVatExemptionWithSummaryLine) {
  auto out = render_document_pdf(testing::testdata("devis_brouillon_franchise.json"));
  EXPECT_EQ(out.file_name, "Devis_Brouillon_non_numerote.pdf");
  TempPdf pdf(out.bytes);
  expect_clean_standard_pdf(pdf);
  // The whole draft fits on one page.
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_NE(pdf.info().find("Title:           Devis Brouillon non numéroté"), std::string::npos);
  std::string text = pdf.text();
  EXPECT_TRUE(InOrder(text, {"Paul Électricité", "P", "DEVIS", "Validité : -", "Brouillon non numéroté", "CLIENT",
                             "-", "Designation", "Qte", "Unite", "PU HT", "Rem.", "Total",
                             "Mise aux normes tableau électrique", "1", "forfait", "1 500,00 €",
                             "TVA (non applicable)", "-", "TOTAL TTC", "1 500,00 €",
                             "TVA non applicable, art. 293 B du CGI.",
                             "En cas de retard de paiement : pénalités de retard",
                             "Escompte : Aucun escompte pour paiement anticipe.", "Ce devis est valable jusqu'au -.",
                             "Devis Brouillon non numéroté", "Page 1 / 1"}));
  EXPECT_EQ(count(text, "TVA"), 2) << text;  // the VAT column is gone: only the totals row and the mention
  EXPECT_EQ(text.find("Solde"), std::string::npos);
  EXPECT_EQ(text.find("Options HT"), std::string::npos);
}

TEST(QuotePdf, DepositsCoveringTheTotalLeaveNoBalance) {
  auto req = fixture("devis_complet.json");
  auto d = req.devis();
  // Makes the two deposits fall 0.004 short of the TTC total. A gap under half a cent must print
  // no balance line.
  d.acomptes[1].montant_ttc = d.total_ttc - d.acomptes[0].montant_ttc - 0.004;
  // Without general terms there is no annex, so the quote drops from three pages to two.
  d.cgv.clear();
  TempPdf pdf(render_devis_pdf(d, req.profil()).bytes);
  std::string text = pdf.text();
  EXPECT_NE(text.find("Acompte mi-chantier (40%)"), std::string::npos);
  EXPECT_EQ(text.find("Solde à la livraison"), std::string::npos);
  EXPECT_EQ(text.find("Conditions Generales de Vente"), std::string::npos);
  EXPECT_EQ(pdf.pages(), 2);
}

TEST(InvoicePdf, ProgressInvoiceWithRetentionAndDeposits) {
  auto out = render_document_pdf(testing::testdata("facture_situation.json"));
  EXPECT_EQ(out.file_name, "Facture_FAC-2025-0107.pdf");
  TempPdf pdf(out.bytes);
  expect_clean_standard_pdf(pdf);
  EXPECT_NE(pdf.fonts().find("ZapfDingbats"), std::string::npos);
  std::string text = pdf.text();
  // Worked numbers: 12 000 minus the 4 000 deduction gives 8 000 HT, plus 1 600 VAT gives 9 600
  // TTC. Subtracting the 480 retention and the received 2 880 deposit leaves 6 240 to pay. The
  // pending 1 920 deposit is listed but not deducted.
  EXPECT_TRUE(InOrder(text, {"Date d'émission : 10/05/2025", "FACTURE DE SITUATION N°2", "Date d'échéance : 09/06/2025",
                             "Réf. devis : DEV-2025-0042", "FAC-2025-0107", "Bon de commande : BC-7781",
                             "FACTURÉ À", "OBJET", "Construction garage double", "Mode de règlement : Virement bancaire",
                             "Adresse de livraison :", "Situation n°2 : gros œuvre", "12 000,00 €", "-4 000,00 €",
                             "Retenue de garantie 5 %", "480,00 €", "Sous-total HT hors options", "8 000,00 €",
                             "TVA", "1 600,00 €", "TOTAL TTC", "9 600,00 €", "Retenue de garantie", "-480,00 €",
                             "Net a payer", "6 240,00 €", "Suivi des acomptes", "Acompte a la commande (30%) -",
                             "Reçu", "2 880,00 € TTC", "Acompte fin de gros œuvre (20%) - En attente",
                             "1 920,00 € TTC", "En cas de retard de paiement : 10 % par an.",
                             "Indemnité forfaitaire pour frais de recouvrement (client professionnel) : 40 €",
                             "Les Conditions Générales de Vente figurent en annexe.",
                             "Médiateur de la consommation : CM2C"}));
  // An invoice prints no balance line, signature block, validity sentence, annex, note or approval
  // box.
  for (const char* absent : {"Solde", "Signature", "Ce devis est valable", "Conditions Generales de Vente",
                             "Note :", "Bon pour accord"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // The page count is not fixed here, so only the "Page n / " prefix is checked.
  for (int page = 1; page <= pdf.pages(); ++page)
    EXPECT_TRUE(InOrder(pdf.text(page), {"Facture FAC-2025-0107", "Page " + std::to_string(page) + " / "}));
}

TEST(InvoicePdf, TitlesBySubtype) {
  auto req = fixture("facture_situation.json");
  struct Case {
    const char* sous_type;
    const char* title;
  } cases[] = {{"acompte", "FACTURE D'ACOMPTE"}, {"finale", "FACTURE FINALE"}, {"", "FACTURE "}};
  for (const auto& c : cases) {
    // A fresh record for each case, since every case overwrites sous_type.
    auto f = req.facture();
    f.sous_type = c.sous_type;
    TempPdf pdf(render_facture_pdf(f, req.profil()).bytes);
    EXPECT_NE(pdf.text(1).find(c.title), std::string::npos) << c.sous_type;
  }
}

TEST(InvoicePdf, CreditNoteAndPendingDeposits) {
  auto req = fixture("avoir.json");
  auto out = render_facture_pdf(req.facture(), req.profil());
  // The credit note's file name takes the Avoir_ prefix and its own number.
  EXPECT_EQ(out.file_name, "Avoir_AV-2025-0003.pdf");
  TempPdf pdf(out.bytes);
  expect_clean_standard_pdf(pdf);
  EXPECT_NE(pdf.info().find("Title:           Avoir AV-2025-0003"), std::string::npos);
  std::string text = pdf.text();
  EXPECT_TRUE(InOrder(text, {"AVOIR", "Date d'émission : 12/05/2025",
                             "Avoir sur la facture FAC-2025-0101 du 02/04/2025", "AV-2025-0003", "Luc Petit", "-450,00 €",
                             "-900,00 €", "TVA 10 % sur -900,00 €", "-90,00 €", "TOTAL TTC", "-990,00 €",
                             "Option pour le paiement de la taxe d'apres les debits.", "Médiateur de la consommation",
                             "Avoir AV-2025-0003", "Page 1 / 1"}))
      << text;
  // Nothing to pay: no due date, penalties, discount or bank details.
  for (const char* absent : {"FACTURE", "Réf. devis", "Net a payer", "Date d'échéance", "retard", "Retard", "IBAN",
                             "Escompte", "facture f1"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  // Without the cancelled invoice's number nothing names it.
  auto bare = req.facture();
  bare.avoir_de_numero.clear();
  EXPECT_EQ(TempPdf(render_facture_pdf(bare, req.profil()).bytes).text().find("Avoir sur"), std::string::npos);

  auto f = fixture("facture_situation.json").facture();
  f.lignes.pop_back();  // no retention
  // With no retention line and no deposit received, the test expects no net-to-pay line and both
  // deposits shown as pending.
  for (auto& a : f.acomptes) a.statut = "en_attente";
  TempPdf pending(render_facture_pdf(f, req.profil()).bytes);
  std::string p = pending.text();
  EXPECT_EQ(p.find("Net a payer"), std::string::npos);
  EXPECT_EQ(p.find("Retenue de garantie"), std::string::npos);
  EXPECT_EQ(count(p, "En attente"), 2);
}

// The credit note of a progress invoice with a retention: everything
// negative, the net too, never 0.
TEST(InvoicePdf, CreditNoteOfAProgressInvoiceWithRetention) {
  auto req = fixture("facture_situation.json");
  auto f = req.facture();
  f.numero = "AV-2025-0009";
  f.avoir_de = "f1";
  f.avoir_de_numero = "FAC-2025-0107";
  f.avoir_de_date = "2025-05-10";
  for (auto& l : f.lignes) {
    l.prix_unitaire_ht = -l.prix_unitaire_ht;
    l.total_ht = -l.total_ht;
    l.total_ttc = -l.total_ttc;
    l.retenue_garantie_montant = -l.retenue_garantie_montant;
  }
  // The totals are negated by hand to match the negated lines: 12 000 − 4 000 = 8 000 HT, 1 600 of
  // 20 % VAT and 9 600 TTC, all negative.
  f.sous_total_ht = -8000;
  f.total_tva = -1600;
  f.total_ttc = -9600;
  std::string text = TempPdf(render_facture_pdf(f, req.profil()).bytes).text();
  // Net = −9 600 + 480 = −9 120. The retention, negative on its line, appears positive in the
  // totals, so the net stays negative and nonzero.
  EXPECT_TRUE(InOrder(text, {"AVOIR", "Avoir sur la facture FAC-2025-0107 du 10/05/2025", "FACTURÉ À", "-12 000,00 €",
                             "4 000,00 €", "Retenue de garantie 5 %", "-480,00 €", "Sous-total HT hors options",
                             "-8 000,00 €", "TVA 20 % sur -8 000,00 €", "-1 600,00 €", "TOTAL TTC", "-9 600,00 €",
                             "Retenue de garantie", "480,00 €", "Net a payer", "-9 120,00 €"}))
      << text;
  // A credit note has nothing to pay, so deposit tracking, due date, payment mode and late-payment
  // terms all disappear.
  for (const char* absent : {"Suivi des acomptes", "Date d'échéance", "Mode de règlement", "En cas de retard"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// Progress lines show what they bill; unit prices keep their decimals.
TEST(InvoicePdf, ProgressLinesAndUnitPriceDecimals) {
  auto req = fixture("facture_situation.json");
  auto f = req.facture();
  // The first line bills 60 % of 20 000 = 12 000, which equals the fixture's total for it, with 80
  // % cumulated.
  f.lignes[0].prix_unitaire_ht = 20000;
  f.lignes[0].avt_actuel = 60;
  f.lignes[0].avt_cumul = 80;
  model::Ligne fine = f.lignes[0];
  fine.description = "Joints";
  fine.quantite = 8;
  fine.prix_unitaire_ht = 12.3456;
  fine.avt_actuel = 12.5;
  // With no cumulative progress, the label shows only the current 12,5 %.
  fine.avt_cumul = std::nullopt;
  // Worked numbers: 8 × 12,3456 × 12,5 % = 12,3456, which rounds to 12,35 HT. The unit price
  // itself must print with all four decimals.
  fine.total_ht = 12.35;
  fine.total_ttc = 14.82;
  // Inserted second, between the progress line and the deduction line, so the order check covers
  // all three.
  f.lignes.insert(f.lignes.begin() + 1, fine);
  std::string text = TempPdf(render_facture_pdf(f, req.profil()).bytes).text();
  EXPECT_TRUE(InOrder(text, {"Situation n°2 : gros œuvre", "20 000,00 €", "12 000,00 €",
                             "Avancement 60 % (cumul 80 %)", "Joints", "12,3456 €", "12,35 €", "Avancement 12,5 %",
                             "Déduction situation n°1", "-4 000,00 €"}))
      << text;
  // Two progress lines give two labels; the deduction line has none.
  EXPECT_EQ(count(text, "Avancement"), 2);
}

// Builds a quote of identical lines at 2 × 10 = 20 HT and 24 TTC each, so 500 lines give a total
// of 12 000,00 TTC.
model::Devis long_quote(int lines) {
  model::Devis d;
  d.numero = "DEV-LONG-500";
  d.titre = "Programme de rénovation";
  d.date_emission = "2025-01-15";
  d.date_validite = "2025-02-15";
  for (int i = 1; i <= lines; ++i) {
    model::Ligne l;
    l.id = "l" + std::to_string(i);
    l.description = "Prestation n°" + std::to_string(i) + " : fourniture et pose, finition soignée";
    l.quantite = 2;
    l.prix_unitaire_ht = 10;
    l.taux_tva = 20;
    l.total_ht = 20;
    l.total_ttc = 24;
    d.lignes.push_back(l);
  }
  d.sous_total_ht = 20.0 * lines;
  d.total_tva = 4.0 * lines;
  d.total_ttc = 24.0 * lines;
  return d;
}

TEST(QuotePdf, FiveHundredLinesFlowWithTheFooterOnEveryPage) {
  model::Profil p;
  p.nom = "Atelier Dupont";
  TempPdf pdf(render_devis_pdf(long_quote(500), p).bytes);
  expect_clean_standard_pdf(pdf);
  int pages = pdf.pages();
  // More than ten pages shows the table really broke across pages.
  ASSERT_GT(pages, 10);
  int rows = 0;
  for (int page = 1; page <= pages; ++page) {
    std::string t = pdf.text(page);
    EXPECT_TRUE(InOrder(t, {"Devis DEV-LONG-500", "Page " + std::to_string(page) + " / " + std::to_string(pages)}))
        << "page " << page;
    // Summed over all pages the count must be exactly 500, so no row is lost or repeated at a page
    // break.
    rows += count(t, "Prestation n°");
  }
  EXPECT_EQ(rows, 500);
  std::string all = pdf.text();
  EXPECT_TRUE(InOrder(all, {"Prestation n°1 :", "Prestation n°2 :", "Prestation n°499 :", "Prestation n°500 :",
                            "TOTAL TTC", "12 000,00 €", "Bon pour accord"}));
  // The signature block is never split between two pages.
  std::string last = pdf.text(pages);
  // The signature block, from its heading to the date line, must sit entirely on the last page.
  EXPECT_TRUE(InOrder(last, {"Bon pour accord - Signature et cachet client", "Date : ____"}));
}

TEST(QuotePdf, LogoFromTheLoaderOrThePlaceholder) {
  auto req = fixture("devis_brouillon_franchise.json");
  auto d = req.devis();
  auto p = req.profil();
  // The address is only handed to the loader, which records it in asked; nothing is fetched.
  p.logo_url = "http://127.0.0.1:8080/storage/v1/object/public/logos/u1/logo.png";
  std::string asked;
  auto images = [](const TempPdf& pdf) { return testing::run("pdfimages -list '" + pdf.path() + "'"); };

  for (std::string file : {"logo.png", "logo.jpg", "logo.webp"}) {
    // The lambda captures file by reference, and it is only used within the same iteration, while
    // file is still alive.
    LogoLoader loader = [&](std::string_view url) -> std::optional<std::string> {
      asked = url;
      return testing::testdata(file);
    };
    TempPdf pdf(render_devis_pdf(d, p, loader).bytes);
    expect_clean_standard_pdf(pdf);
    EXPECT_EQ(asked, p.logo_url);
    std::string list = images(pdf);
    // The image listing must mention jpeg for the JPEG file and smask for the other two.
    EXPECT_NE(list.find(file == "logo.jpg" ? "jpeg" : "smask"), std::string::npos) << file << list;
    // With a logo there is no placeholder letter above the company name.
    EXPECT_EQ(pdf.text(1).find("  P  "), std::string::npos) << file;
  }

  LogoLoader failing = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  LogoLoader garbage = [](std::string_view) -> std::optional<std::string> { return std::string("<svg/>"); };
  // A loader returning nothing, bytes the writer cannot read, and no loader at all must each leave
  // the placeholder letter and embed no picture.
  for (const auto& loader : {failing, garbage, LogoLoader{}}) {
    TempPdf pdf(render_devis_pdf(d, p, loader).bytes);
    // find equals rfind only when "image" occurs at most once in the listing.
    EXPECT_EQ(images(pdf).find("image"), images(pdf).rfind("image")) << "no picture expected";
    EXPECT_TRUE(InOrder(pdf.text(1), {"Paul Électricité", "  P  "}));
  }
}

// Each VAT case prints its legal mention, charges no VAT when it is not the
// ordinary one, and every invoice names the nature of the operation.
TEST(InvoicePdf, EachVatCasePrintsItsMentionAndTotalsRow) {
  struct Case {
    const char* fixture;
    std::vector<std::string> present;  // the boxes sit side by side: presence, not order
    const char* absent;
  };
  // Each case names a fixture, the fragments that must appear, and one fragment that must not.
  // Ordinary VAT cites no CGI article, reverse charge prints no 0 % rate, and the two foreign
  // buyers get no SIREN.
  const Case cases[] = {
      {"ordinary",
       {"SIRET : 44306184100047", "SIREN : 443061841", "Nature de l'opération : Prestations de services",
        "Adresse de livraison :", "14 avenue des Tests", "TVA 20 % sur", "Option pour le paiement de la taxe d'apres les debits."},
       "CGI"},
      {"autoliquidation",
       {"SIREN : 552100554", "Nature de l'opération : Prestations de services", "TVA (autoliquidation)",
        "Autoliquidation – article 283-2 nonies du CGI : TVA due par le preneur."},
       "TVA 0 %"},
      {"intracom",
       {"Freiburg", "Allemagne", "TVA : DE 123456789", "Nature de l'opération : Livraison de biens", "TVA (exonérée)",
        "Exonération de TVA – article 262 ter I du CGI (livraison intracommunautaire)."},
       "SIREN"},
      {"export",
       {"Suisse", "Nature de l'opération : Livraison de biens et prestations de", "TVA (exonérée)",
        "Exonération de TVA – article 262 I du CGI (exportation hors de l'Union européenne)."},
       "SIREN"},
  };
  for (const auto& c : cases) {
    auto fx = engine::facturx::testing::load_fixture(c.fixture);
    TempPdf pdf(render_facture_pdf(fx.facture, fx.profil).bytes);
    std::string text = pdf.text();
    for (const auto& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.fixture << ": " << p << "\n" << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << c.fixture << "\n" << text;
  }
}

TEST(DocumentRequest, BadShapesAreRefused) {
  // The empty string fails to parse and the array is not an object. The unknown type, the missing
  // document and the numeric type each trigger one of the shape errors.
  for (const char* bad : {"", "[]", "{\"type\":\"bon\",\"document\":{}}", "{\"type\":\"devis\"}", "{\"type\":1}"})
    EXPECT_THROW(render_document_pdf(std::string_view(bad)), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace tolvane::engine
