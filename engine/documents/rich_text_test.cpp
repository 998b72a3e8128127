/*
 * Checks parse_rich_text through the runs it returns, or through their concatenated text with
 * joined. It covers emphasis per run, block structure turned into newlines, and entity decoding.
 */
#include "documents/rich_text.h"

#include <gtest/gtest.h>

namespace tolvane::engine::documents {
namespace {

std::string joined(const std::vector<StyledRun>& runs) {
  std::string s;
  for (const auto& r : runs) s += r.text;
  return s;
}

TEST(RichText, RunsCarryTheirEmphasis) {
  auto runs = parse_rich_text("Pose <strong>carrelage</STRONG> <em class=\"x\">mat</em> <u>joint</u> "
                              "<mark>neuf</mark> <span style=\"background-color: hilitecolor\">vu</span> "
                              "<span>simple</span><b><i>gras italique</i></b>");
  std::vector<StyledRun> expected = {
      {"Pose "},
      {"carrelage", true},
      {" "},
      {"mat", false, true},
      {" "},
      {"joint", false, false, true},
      {" "},
      {"neuf", false, false, false, true},
      {" "},
      {"vu", false, false, false, true},
      // A closing span changes nothing: the highlight stays on.
      {" ", false, false, false, true},
      {"simple", false, false, false, true},
      {"gras italique", true, true, false, true},
  };
  EXPECT_EQ(runs, expected);
}

TEST(RichText, ListsParagraphsAndBreaks) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<ul><li>Un</li><li> <br> &nbsp; </li><li>  Deux </li></ul>", "\xE2\x80\xA2 Un\n\xE2\x80\xA2 Deux"},
      {"<p>Premier</p><p>Second</p>", "Premier\nSecond"},
      {"Ligne 1<br>Ligne 2<br/>   Ligne 3", "Ligne 1\nLigne 2\nLigne 3"},
      {"<div>A</div><br><br><br><br>B  ", "A\n\nB"},
      {"a\xC2\xA0\x62\xE2\x80\x8B\r", "a b"},
      {"<table>cellule</table>", "<table>cellule</table>"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(parse_rich_text(c.html)), c.text) << c.html;
}

TEST(RichText, EntitiesDecoded) {
  EXPECT_EQ(joined(parse_rich_text("A &amp; B &lt;C&gt; &quot;d&quot; l&#39;e l&apos;f &#233;&#xE8;&#X20AC; &AMP;")),
            "A & B <C> \"d\" l'e l'f éè€ &");
  // An unknown entity and a lone ampersand pass through unchanged.
  EXPECT_EQ(decode_entities("&inconnu; & seul"), "&inconnu; & seul");
}

}  // namespace
}  // namespace tolvane::engine::documents
