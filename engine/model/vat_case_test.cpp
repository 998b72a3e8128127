/*
 * Table-driven checks of vat_case_of, country_of with is_eu_country, and siren_of. Each row
 * streams its input into the failure message, so a failing row names itself.
 */
#include "model/vat_case.h"

#include <gtest/gtest.h>

namespace tolvane::engine::model {
namespace {

TEST(VatCase, TheDocumentsCaseUnlessTheCompanyIsExempt) {
  struct Case {
    const char* cas_tva;
    bool franchise;
    VatCase expected;
  };
  // The rows cover a blank word, a padded word and an unknown word. The last two show the
  // exemption overriding both an ordinary and a reverse-charge document.
  const Case cases[] = {{"", false, VatCase::Normal},
                        {"normal", false, VatCase::Normal},
                        {" autoliquidation ", false, VatCase::ReverseCharge},
                        {"intracom", false, VatCase::IntraEu},
                        {"export", false, VatCase::Export},
                        {"franchise", false, VatCase::Franchise},
                        {"inconnu", false, VatCase::Normal},
                        {"normal", true, VatCase::Franchise},
                        {"autoliquidation", true, VatCase::Franchise}};
  for (const auto& c : cases) {
    Facture f;
    f.cas_tva = c.cas_tva;
    Profil p;
    p.franchise_tva = c.franchise;
    EXPECT_EQ(vat_case_of(f, p), c.expected) << c.cas_tva << " " << c.franchise;
  }
}

TEST(VatCase, CountriesAndSirenOfWhatClientsType) {
  struct Country {
    const char* pays;
    const char* code;
    bool eu;
  };
  // The rows check the fallback to France for blank, three-letter and non-letter input, raising of
  // lower case ("mc"), and Monaco counted inside the Union's VAT territory.
  const Country countries[] = {{"", "FR", true},   {" de ", "DE", true}, {"FRA", "FR", true}, {"1A", "FR", true},
                               {"CH", "CH", false}, {"mc", "MC", true},  {"GB", "GB", false}};
  for (const auto& c : countries) {
    Client client;
    client.pays = c.pays;
    EXPECT_EQ(country_of(client), c.code) << c.pays;
    // The Union check is fed country_of's output rather than the raw text, since the table lookup
    // only matches upper-case codes.
    EXPECT_EQ(is_eu_country(country_of(client)), c.eu) << c.pays;
  }
  struct Siren {
    const char* siret;
    const char* siren;
  };
  // The rows are a spaced SIRET, a bare SIREN, a foreign number with letters and dots, 13 digits,
  // and empty input.
  const Siren sirens[] = {{"552 100 554 00025", "552100554"}, {"552100554", "552100554"}, {"CHE-123.456.789", ""},
                          {"5521005540002", ""},               {"", ""}};
  for (const auto& s : sirens) EXPECT_EQ(siren_of(s.siret), s.siren) << s.siret;
}

}  // namespace
}  // namespace tolvane::engine::model
