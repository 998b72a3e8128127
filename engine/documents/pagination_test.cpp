// How quotes and invoices break across pages, what prints of every
// character, and the mentions owed to professional clients, read back from
// the PDF (pdftotext -bbox: page numbers and positions of words).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "documents/document_pdf.h"
#include "model/records_json.h"
#include "testing/pdf_tools.h"

namespace tolvane::engine {
namespace {

using testing::TempPdf;
using testing::Word;

// A priced line with quantity 1, so its unit price equals its total, at 20 % VAT. The description
// also serves as the id.
model::Ligne priced(const std::string& description, double total) {
  model::Ligne l;
  l.id = description;
  l.description = description;
  l.quantite = 1;
  l.prix_unitaire_ht = total;
  l.taux_tva = 20;
  l.total_ht = total;
  l.total_ttc = total * 1.2;
  return l;
}

// A line with no price; `type` selects section, sub-section or free-text rendering.
model::Ligne titled(const std::string& type, const std::string& description) {
  model::Ligne l;
  l.id = description;
  l.type = type;
  l.description = description;
  return l;
}

// Setting both a company name and a SIRET makes this a professional client for the mention tests.
model::Client company() {
  model::Client c;
  c.entreprise = "SCI Les Tilleuls";
  c.siret = "98765432100019";
  return c;
}

// The IBAN and mediator name give the invoice the payment and mediator mentions that
// BoxesMoveWhole looks for on the page.
model::Profil profile() {
  model::Profil p;
  p.nom = "Atelier Dupont";
  p.iban = "FR76 3000 4000 0300 0012 3456 789";
  p.mediateur_nom = "CM2C";
  return p;
}

// Adds `lines` priced lines of 100 €, numbered from 1, and sets matching totals: 12 lines give 1
// 200 HT, 240 VAT and 1 440 TTC. Each "n°" number is a separate word that the tests search for.
template <typename Doc>
void fill(Doc& d, int lines) {
  for (int i = 1; i <= lines; ++i) d.lignes.push_back(priced("Prestation n°" + std::to_string(i) + " : pose soignée", 100));
  d.sous_total_ht = 100.0 * lines;
  d.total_tva = 20.0 * lines;
  d.total_ttc = 120.0 * lines;
}

// A dated invoice for the professional client, with `lines` lines filled by `fill`.
model::Facture invoice(int lines) {
  model::Facture f;
  f.numero = "FAC-2025-0200";
  f.titre = "Rénovation";
  f.date_emission = "2025-05-10";
  f.date_echeance = "2025-06-09";
  f.client = company();
  fill(f, lines);
  return f;
}

// The first word equal to `text`, or a word with page 0.
Word find(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return w;
  return {};
}

// A result of 0 means the word was not found, since `find` returns a default word when nothing
// matches.
int page_of(const std::vector<Word>& words, const std::string& text) { return find(words, text).page; }

// From one line to fourty, the page break falls everywhere between the first
// rows and the totals.
TEST(Pagination, TotalsFollowTheLastLineAndTheHeaderStartsEveryPageOfTheTable) {
  for (int n = 8; n <= 40; ++n) {
    TempPdf pdf(render_facture_pdf(invoice(n), profile()).bytes);
    auto words = pdf.words();
    // The last row is found by its word, such as "n°40", and the totals must print on that page.
    std::string last = "n°" + std::to_string(n);
    ASSERT_GT(page_of(words, last), 0) << n;
    EXPECT_EQ(page_of(words, "TOTAL"), page_of(words, last)) << n << " lines";
    // Every page holding rows starts them under the table header.
    std::map<int, double> first_row, header;
    for (const auto& w : words) {
      // Records the first "n°" word and the first header word seen on each page. `rfind(..., 0) ==
      // 0` is a prefix test.
      if (w.text.rfind("n°", 0) == 0 && !first_row.count(w.page)) first_row[w.page] = w.y0;
      if (w.text == "Designation" && !header.count(w.page)) header[w.page] = w.y0;
    }
    for (const auto& [page, y] : first_row) {
      ASSERT_TRUE(header.count(page)) << n << " lines, page " << page;
      // A smaller y0 is higher on the page, so the header must lie above the first row.
      EXPECT_LT(header[page], y) << n << " lines, page " << page;
    }
  }
}

TEST(Pagination, SectionTitlesNeverEndAPage) {
  // With 18 to 34 lines before it, the section heading moves toward the page end. The section, the
  // sub-section and their first priced row must all land on one page.
  for (int before = 18; before <= 34; ++before) {
    model::Devis d;
    d.numero = "DEV-2025-0300";
    d.date_emission = "2025-03-01";
    fill(d, before);
    d.lignes.push_back(titled("section", "Électricité"));
    d.lignes.push_back(titled("sous_section", "Tableau"));
    d.lignes.push_back(priced("Disjoncteur", 45));
    TempPdf pdf(render_devis_pdf(d, profile()).bytes);
    auto words = pdf.words();
    int row = page_of(words, "Disjoncteur");
    ASSERT_GT(row, 0);
    EXPECT_EQ(page_of(words, "Électricité"), row) << before << " lines before";
    EXPECT_EQ(page_of(words, "Tableau"), row) << before << " lines before";
  }
}

TEST(Pagination, AmountsAndOptionAmountsStayOnOneLine) {
  model::Devis d;
  d.numero = "DEV-2025-0301";
  d.date_emission = "2025-03-01";
  // Two option lines and a five-digit amount. Each whole amount must appear unbroken in the text.
  // "Option 1" followed by a line break would mean the amount was split after its first digit
  // group.
  d.lignes = {priced("Cloison", 1664.30), priced("Plinthes", 14.50), priced("Peinture", 12000)};
  d.lignes[0].est_option = true;
  d.lignes[1].est_option = true;
  d.sous_total_ht = d.total_ttc = 12000;
  TempPdf pdf(render_devis_pdf(d, profile()).bytes);
  std::string text = pdf.text();
  for (const char* whole : {"1 664,30 €", "14,50 €", "12 000,00 €"}) EXPECT_NE(text.find(whole), std::string::npos) << whole;
  EXPECT_EQ(text.find("Option 1\n"), std::string::npos);
}

// A box never leaves its empty background on one page and its text on the
// next: every mention sits on the page of the first one, the note too.
TEST(Pagination, BoxesMoveWhole) {
  // Each n from 14 to 26 pushes the mention box toward the page end. The late-payment word, the
  // mediator name and "IBAN" must share a page, and the note's heading must share a page with its
  // last word.
  for (int n = 14; n <= 26; ++n) {
    auto f = invoice(n);
    f.notes = "Clés chez le gardien, accès par la cour.";
    TempPdf pdf(render_facture_pdf(f, profile()).bytes);
    auto words = pdf.words();
    int mentions = page_of(words, "retard");
    EXPECT_EQ(page_of(words, "CM2C."), mentions) << n;
    EXPECT_EQ(page_of(words, "IBAN"), mentions) << n;
    EXPECT_EQ(page_of(words, "Note"), page_of(words, "cour.")) << n;
    EXPECT_GT(page_of(words, "Note"), 0) << n;
  }
}

// A three-line quote with a deposit, a note and general terms: the signature
// comes with the note before it, the terms on a page of their own.
TEST(Pagination, SignatureNeverStandsAlone) {
  // Loads the full quote fixture, keeps its first three priced lines and one deposit, then renders
  // the quote with 0 to 6 extra lines.
  auto req = boost::json::parse(testing::testdata("devis_complet.json"));
  auto d = model::devis_from_json(req.at("document"));
  auto p = model::profil_from_json(req.at("profil"));
  std::vector<model::Ligne> kept;
  for (const auto& l : d.lignes)
    if (l.type == "ligne" && kept.size() < 3) kept.push_back(l);
  d.lignes = kept;
  d.acomptes.resize(1);
  for (int extra = 0; extra <= 6; ++extra) {
    auto q = d;
    for (int i = 0; i < extra; ++i) q.lignes.push_back(priced("Ajout " + std::to_string(i), 10));
    TempPdf pdf(render_devis_pdf(q, p).bytes);
    auto words = pdf.words();
    // The signature block is found by its word "Bon". The note must share its page, the general
    // terms must sit on the last page, and the quote must stay within three pages.
    int signature = page_of(words, "Bon");
    ASSERT_GT(signature, 0);
    EXPECT_EQ(page_of(words, "Note"), signature) << extra;
    EXPECT_EQ(page_of(words, "Generales"), pdf.pages()) << extra;
    EXPECT_LE(pdf.pages(), 3) << extra;
  }
}

TEST(Glyphs, CharactersOutsideWinAnsiPrintFromAnEmbeddedSubset) {
  auto f = invoice(1);
  // Accented and symbol characters outside WinAnsi must print as written. In the title, each emoji
  // (the toned thumb included) prints as a single U+FFFD, and no "?" may appear anywhere.
  f.lignes[0].description = "Ragréage Δh ≥ 5 mm, cœur d’ouvrage → 20 m² ✓";
  f.titre = "Chantier 🚧 validé 👍🏽";
  auto bytes = render_facture_pdf(f, profile()).bytes;
  TempPdf pdf(bytes);
  std::string text = pdf.text();
  for (const char* printed : {"Ragréage Δh ≥ 5 mm, cœur d’ouvrage → 20 m² ✓", "Chantier \uFFFD validé \uFFFD"})
    EXPECT_NE(text.find(printed), std::string::npos) << printed << "\n" << text;
  EXPECT_EQ(text.find('?'), std::string::npos) << text;
  std::string fonts = pdf.fonts();
  // Standard faces stay unembedded; only the fallback face is, as a subset.
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DejaVuSans"), std::string::npos) << fonts;
  // Expects the fallback face's pdffonts row: CID TrueType, Identity-H, then "yes" for embedded,
  // subset and Unicode map.
  EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
  // The size cap checks that only a subset is embedded, and `qpdf --check` must exit with status
  // 0.
  EXPECT_LT(bytes.size(), 30000u);
  int status = 0;
  testing::run("qpdf --check '" + pdf.path() + "' >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
}

// Overlapping matches are counted too, since each search restarts one byte after the last match.
int count(const std::string& s, const std::string& needle) {
  int n = 0;
  for (auto p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
  return n;
}

TEST(Mentions, RecoveryIndemnityForProfessionalClientsAndOneLatePaymentSentence) {
  struct Case {
    const char* penalties;
    bool professional;
    int indemnity;  // lines naming the fixed 40 € indemnity
  } cases[] = {{"10 % par an", true, 1},
               {"", true, 1},
               {"3 fois le taux légal + 40 € (art. D441-5 C. com.)", true, 0},
               {"10 % par an", false, 0}};
  // A professional client gets exactly one 40 € indemnity line, unless the penalty text already
  // cites it; a private client gets none. "etard" matches "Retard" and "retard", and must appear
  // exactly once.
  for (const auto& c : cases) {
    auto f = invoice(2);
    f.penalites_retard = c.penalties;
    if (!c.professional) f.client->entreprise = f.client->siret = "";
    std::string text = TempPdf(render_facture_pdf(f, profile()).bytes).text();
    EXPECT_EQ(count(text, "Indemnité forfaitaire pour frais de recouvrement (client professionnel) : 40 €"), c.indemnity)
        << c.penalties;
    EXPECT_EQ(count(text, "etard de paiement"), 1) << c.penalties << "\n" << text;
  }
  // A client with only an intra-community VAT number still gets the D441-5 reference exactly once.
  auto f = invoice(2);
  f.client->siret.clear();
  f.client->entreprise.clear();
  f.client->tva_intracommunautaire = "FR98765432100";
  EXPECT_EQ(count(TempPdf(render_facture_pdf(f, profile()).bytes).text(), "D441-5"), 1);
}

}  // namespace
}  // namespace tolvane::engine
