/*
 * Renders sample requests with render_rentabilite_pdf and inspects the bytes through TempPdf,
 * which exposes page info, fonts, per-page text and word positions. request() builds a job of 20
 * cost items together with the figures of a finished simulation. Each test edits a copy of it to
 * reach one case: full content and placement, omitted sections and overflow onto a second page,
 * file names, and refused or lenient input. InOrder checks that the strings occur in the given
 * order in the extracted text.
 */
#include "documents/report.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <stdexcept>

#include "testing/pdf_tools.h"

namespace tolvane::engine {
namespace {

using testing::InOrder;
using testing::TempPdf;

// A public-works job of 20 items, with the page's figures.
boost::json::value request() {
  boost::json::value v = boost::json::parse(R"({
    "scenario": {"id": "s1", "name": "Plateforme Dupont", "metier": "Travaux publics", "prestation": "Terrassement",
      "targetMarginPct": 30, "overheadPct": 13, "riskPct": 10, "discountPct": 15, "depositPct": 30, "retentionPct": "5",
      "notes": "Acces par la rue du Port.\nPrevoir arrete de voirie.", "lines": []},
    "resultat": {"netRevenueHT": 16830, "totalCostHT": 12345.6, "marginHT": 4484.4, "marginPct": 26.645,
      "breakEvenPriceHT": 12995.37, "targetPriceHT": 18571.93, "cashToFinanceHT": 7296.6,
      "sensitivity": [{"label": "Base", "marginHT": 4484.4, "marginPct": 26.645},
                      {"label": "Couts +20%", "marginHT": 2015.28, "marginPct": 11.974}],
      "alerts": ["Marge inferieure a l'objectif.", "Retenue prevue : ne pas confondre rentabilite et tresorerie disponible."]},
    "genere_le": "2026-03-05"})");
  // Items differ only where a case is tested. Item 1 has a decimal quantity and "main_oeuvre",
  // item 2 is "engins" with 10 % waste, and the rest are "materiaux" with the quantity given as
  // the text "3".
  auto& lines = v.at("scenario").at("lines").as_array();
  for (int i = 1; i <= 20; ++i) {
    lines.push_back(boost::json::object{{"id", "l" + std::to_string(i)},
                                        {"category", i == 1 ? "main_oeuvre" : i == 2 ? "engins" : "materiaux"},
                                        {"label", "Poste numero " + std::to_string(i)},
                                        {"quantity", i == 1 ? boost::json::value(2.5) : boost::json::value("3")},
                                        {"unit", i == 1 ? "j" : "t"},
                                        {"unitCostHT", 100},
                                        {"wastePct", i == 2 ? 10 : 0}});
  }
  return v;
}

TEST(RentabiliteReport, PrintsFiguresSettingsFirstEighteenItemsStressDiagnosticNotesAndDisclaimer) {
  auto out = render_rentabilite_pdf(request());
  EXPECT_EQ(out.file_name, "plateforme-dupont-rapport.pdf");
  TempPdf pdf(out.bytes);
  EXPECT_NE(pdf.info().find("595.28 x 841.89 pts (A4)"), std::string::npos);
  EXPECT_NE(pdf.info().find("Title:           Etude de rentabilite - Plateforme Dupont"), std::string::npos);
  std::string fonts = pdf.fonts();
  // No font is embedded, since no " yes " appears in the listing, and the standard Helvetica-Bold
  // is used.
  EXPECT_EQ(fonts.find(" yes "), std::string::npos) << "an embedded font:\n" << fonts;
  EXPECT_NE(fonts.find("Helvetica-Bold "), std::string::npos) << fonts;

  std::string text = pdf.text();
  // The expected values follow from request(). 26.645 rounds to "26,6 %", the text "5" retention
  // prints "5 %", item 1 is 2.5 × 100 = 250 and item 2 is 3 × 100 × 1.1 = 330.
  EXPECT_TRUE(InOrder(text, {"Etude de rentabilite", "Plateforme Dupont - Travaux publics - Terrassement",
                             "Genere le 05/03/2026 avec BRELANE", "CA HT net", "Cout total HT", "Marge HT",
                             "Taux de marge", "16 830,00 €", "12 345,60 €", "4 484,40 €", "26,6 %", "Prix seuil HT",
                             "Prix cible HT", "Marge cible", "Besoin cash HT", "12 995,37 €", "18 571,93 €", "30,0 %",
                             "7 296,60 €", "Hypotheses", "Frais generaux", "Provision risque", "Remise",
                             "Acompte / retenue", "13 %", "10 %", "15 %", "30 % / 5 %", "Postes de cout", "Categorie",
                             "Libelle", "Qte", "Unite", "PU HT", "Total HT", "MO", "Poste numero 1", "2,5", "j",
                             "100,00 €", "250,00 €", "Engins", "Poste numero 2", "3", "t", "100,00 €", "330,00 €",
                             "Achats", "Poste numero 3", "Poste numero 18", "Stress test", "Base", "4 484,40 €",
                             "26,6 %", "Couts +20%", "2 015,28 €", "12,0 %", "Diagnostic",
                             "- Marge inferieure a l'objectif.", "- Retenue prevue", "Notes", "Acces par la rue du Port.",
                             "Prevoir arrete de voirie."}));
  EXPECT_NE(pdf.text(1).find("Simulation indicative. Les hypotheses doivent etre validees avec les couts reels,"),
            std::string::npos);
  // Only the first 18 items are printed; the totals are the page's, over all 20.
  EXPECT_EQ(text.find("Poste numero 19"), std::string::npos);
  EXPECT_EQ(text.find("Poste numero 20"), std::string::npos);

  // The disclaimer sits at the first page's foot, under everything else, 22 points above the edge.
  double lowest_content = 0, disclaimer = 0, disclaimer_bottom = 0;
  for (const auto& w : pdf.words()) {
    if (w.page != 1) continue;
    // y grows downward from the top edge. The disclaimer's first word starts below 700, and other
    // words starting above 800 count as content, which leaves out the rest of the disclaimer's
    // lines.
    if (w.text == "Simulation" && w.y0 > 700) {
      disclaimer = w.y0;
      disclaimer_bottom = w.y1;
    } else if (w.y0 < 800) {
      lowest_content = std::max(lowest_content, w.y1);
    }
  }
  EXPECT_GT(disclaimer, lowest_content);
  // 841.89 is the A4 height: the disclaimer must end at least 22 points above the edge and within
  // 40 of it.
  EXPECT_LE(disclaimer_bottom, 841.89 - 22);
  EXPECT_GT(disclaimer_bottom, 841.89 - 40);
}

TEST(RentabiliteReport, LeavesOutEmptySectionsAndLongNotesFlowOnTheNextPage) {
  auto req = request();
  // Empty alerts and blank notes drop their sections, while the stress test remains.
  req.at("resultat").as_object()["alerts"] = boost::json::array{};
  req.at("scenario").as_object()["notes"] = "   ";
  std::string text = TempPdf(render_rentabilite_pdf(req).bytes).text();
  EXPECT_NE(text.find("Stress test"), std::string::npos);
  EXPECT_EQ(text.find("Diagnostic"), std::string::npos);
  EXPECT_EQ(text.find("Notes"), std::string::npos);

  std::string notes;
  // 120 note lines are more than the first page can hold.
  for (int i = 0; i < 120; ++i) notes += "Ligne de note " + std::to_string(i) + "\n";
  req.at("scenario").as_object()["notes"] = notes;
  TempPdf longer(render_rentabilite_pdf(req).bytes);
  ASSERT_GE(longer.pages(), 2);
  EXPECT_NE(longer.text(longer.pages()).find("Ligne de note 119"), std::string::npos);
  // The disclaimer is printed once, on the first page.
  EXPECT_NE(longer.text(1).find("Simulation indicative."), std::string::npos);
  for (int page = 2; page <= longer.pages(); ++page)
    EXPECT_EQ(longer.text(page).find("Simulation indicative."), std::string::npos) << page;
}

TEST(RentabiliteReport, FileNameKeepsLettersAndDigitsOnly) {
  // Each byte of é, è and à falls outside letters and digits, so the three characters form one run
  // and give one dash; É and é likewise split "Étude Été" into "-tude-t-".
  struct Case {
    const char* name;
    const char* file;
  } const cases[] = {{"Plateforme Dupont", "plateforme-dupont-rapport.pdf"},
                     {"éèà", "--rapport.pdf"},
                     {"", "rentabilite-rapport.pdf"},
                     {"Lot 2 / VRD", "lot-2-vrd-rapport.pdf"},
                     {"Étude Été", "-tude-t--rapport.pdf"}};
  for (const auto& c : cases) EXPECT_EQ(rentabilite_file_name(c.name), c.file) << c.name;
}

TEST(RentabiliteReport, RefusesARequestWithoutScenarioOrFigures) {
  // Each body either lacks a usable object or lacks one of the two required objects; "{oops" fails
  // to parse.
  for (const char* body : {"[]", R"({"resultat": {}})", R"({"scenario": {}})", R"({"scenario": [], "resultat": {}})", "{oops"})
    EXPECT_THROW(render_rentabilite_pdf(std::string_view(body)), std::invalid_argument) << body;
  // Unreadable numbers print as 0 rather than failing.
  auto req = request();
  // A text figure that is not a number prints as 0,00 € instead of throwing.
  req.at("resultat").as_object()["marginHT"] = "beaucoup";
  EXPECT_NE(TempPdf(render_rentabilite_pdf(req).bytes).text().find("0,00 €"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::engine
