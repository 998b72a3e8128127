/*
 * Checks which targets the open service accepts and which paths the write service allows, with one
 * remembered absolute path and one relative path that remember drops.
 */
#include "services/link_rule.h"

#include <gtest/gtest.h>

namespace tolvane::shell::services {
namespace {

TEST(LinkRuleTest, OpensWebMailAndTelephoneLinksAndTheFileJustSaved) {
  SavedPaths saved;
  saved.remember("/home/marie/Documents/Facture_F-2026-001.pdf");
  saved.remember("relative.pdf");  // never a dialog's answer: ignored
  struct Case {
    const char* target;
    OpenTarget expected;
  } cases[] = {
      {"https://www.brelane.fr/aide", OpenTarget::link},
      {"http://example.com", OpenTarget::link},
      {"mailto:contact@brelane.fr", OpenTarget::link},
      {"tel:0102030405", OpenTarget::link},
      {"tel:+33102030405", OpenTarget::refused},
      {"https://", OpenTarget::refused},
      {"https://x", OpenTarget::refused},
      {"javascript:alert(1)", OpenTarget::refused},
      {"file:///etc/passwd", OpenTarget::refused},
      {"/etc/passwd", OpenTarget::refused},
      {"/home/marie/Documents/Facture_F-2026-001.pdf", OpenTarget::saved_file},
      {"/home/marie/Documents/../Documents/Facture_F-2026-001.pdf", OpenTarget::refused},
      {"/home/marie/Documents/Facture_F-2026-001.pdf.desktop", OpenTarget::refused},
      {"/home/marie/Documents/", OpenTarget::refused},
      {"relative.pdf", OpenTarget::refused},
      {"", OpenTarget::refused},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_open_target(c.target, saved), c.expected) << c.target;
}

TEST(LinkRuleTest, WritesOnlyWhereTheDialogAnswered) {
  SavedPaths saved;
  EXPECT_FALSE(saved.allows("/tmp/devis.pdf"));
  saved.remember("/tmp/devis.pdf");
  EXPECT_TRUE(saved.allows("/tmp/devis.pdf"));
  // Matching is on the exact string, so another spelling of the same file, or a path through it,
  // is refused.
  EXPECT_FALSE(saved.allows("/tmp/./devis.pdf"));
  EXPECT_FALSE(saved.allows("/tmp/devis.pdf/../../etc/passwd"));
  EXPECT_FALSE(saved.allows("/tmp/autre.pdf"));
}

}  // namespace
}  // namespace tolvane::shell::services
