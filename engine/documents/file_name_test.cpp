/*
 * Checks text repair, file-name cleaning, document file names and the display of draft numbers
 * against fixed pairs of input and expected output.
 */
#include "documents/file_name.h"

#include <gtest/gtest.h>

#include "documents/numbers.h"
#include "documents/text_repair.h"

namespace tolvane::engine::documents {
namespace {

TEST(TextRepair, PutsBackMisreadCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Ã‰lectricitÃ© gÃ©nÃ©rale", "Électricité générale"},
      {"frÃªne, piÃ¨ce, \xC3\x83\xC2\xA0 cÃ´tÃ© du maÃ§on", "frêne, pièce, à côté du maçon"},
      {"Ã®le naÃ¯f oÃ¹ flÃ»te", "île naïf où flûte"},
      {"20Â°C Â· 3", "20°C · 3"},
      {"a\xC3\x82\xC2\xA0\x62", "a b"},
      {"A â€” B â€“ C", "A - B - C"},
      {"100 â‚¬ âœ“ Å“uvre", "100 € ✓ œuvre"},
      {"déjà correct", "déjà correct"},
  };
  // Text that is already correct must come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(repair_text(c.in), c.out) << c.in;
}

TEST(FileName, SafeAccentFreeAndCut) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Devis_Brouillon non numéroté.pdf", "Devis_Brouillon_non_numerote.pdf"},
      {"FA/2025:01", "FA_2025_01"},
      {"  a <b>  \"c\" | d?*\\e\t\x01 ", "a_b_c_d_e"},
      {"fin...  ", "fin"},
      {"Ã‰tÃ©", "Ete"},
      {std::string(130, 'x'), std::string(120, 'x')},
      {std::string(119, 'x') + "éé", std::string(119, 'x') + "e"},
  };
  // The last case shows the cut is counted after folding: 119 x plus two accented letters leaves
  // room for only one e.
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

TEST(FileName, DocumentNames) {
  model::Devis d;
  EXPECT_EQ(devis_pdf_file_name(d), "Devis_Brouillon_non_numerote.pdf");
  d.numero = "DEV/2025:7";
  EXPECT_EQ(devis_pdf_file_name(d), "Devis_DEV_2025_7.pdf");
  model::Facture f;
  f.numero = "FAC-12";
  EXPECT_EQ(facture_pdf_file_name(f), "Facture_FAC-12.pdf");
  // Setting avoir_de alone makes the record a credit note and switches the prefix.
  f.avoir_de = "id-of-invoice";
  f.numero = "AV-3";
  EXPECT_EQ(facture_pdf_file_name(f), "Avoir_AV-3.pdf");
  f.numero = std::string(200, '9');
  // 200 digits are cut to 120, and .pdf still follows.
  EXPECT_EQ(facture_pdf_file_name(f), "Avoir_" + std::string(120, '9') + ".pdf");
}

TEST(DraftNumbers, DisplayedAsUnnumbered) {
  EXPECT_TRUE(is_draft_number(""));
  EXPECT_TRUE(is_draft_number("BROUILLON"));
  EXPECT_TRUE(is_draft_number("BROUILLON-LX2K9-ABCDE"));
  // A suffix glued to the draft word makes an ordinary number. Only the bare word, or the word
  // followed by a hyphen, counts as a draft.
  EXPECT_FALSE(is_draft_number("BROUILLON2"));
  EXPECT_EQ(display_number(""), "Brouillon non numéroté");
  EXPECT_EQ(display_number("FAC-1"), "FAC-1");
}

}  // namespace
}  // namespace tolvane::engine::documents
