#include <gtest/gtest.h>

#include "mail/html_body.h"

namespace tolvane::server::mail {
namespace {

TEST(MailHtmlBody, KeepsWhatTheDialogWritesAndNothingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // The dialog's own markup passes unchanged.
      {"<p>Bonjour Martin &amp; Fils,</p>\n<p>Ligne 1<br/>L&#39;autre &lt;b&gt;</p>",
       "<p>Bonjour Martin &amp; Fils,</p>\n<p>Ligne 1<br/>L&#39;autre &lt;b&gt;</p>"},
      {"<P CLASS=x onclick='alert(1)'>a<BR>b<br />c</P>", "<p>a<br/>b<br/>c</p>"},
      // Hostile elements go with their content.
      {"<p>a<script>alert(1)</script>b</p>", "<p>ab</p>"},
      {"<SCRIPT type=module>x</SCRIPT >y", "y"},
      {"<style>p{background:url(https://evil.example/t.png)}</style><p>t</p>", "<p>t</p>"},
      {"<script>var s = '</scr' + 'ipt>'; </script>z", "z"},
      {"<script>never closed <p>x</p>", ""},
      {"<iframe src=\"https://evil.example\"></iframe><svg><script>1</script></svg>k", "k"},
      {"<template><img src=x onerror=alert(1)></template>ok", "ok"},
      // Other elements are dropped, their text kept, attributes never.
      {"<img src=x onerror=\"alert(1)\">", ""},
      {"<img src=\"x\" alt='a > b' onerror=alert(1)>c", "c"},
      {"<a href=\"javascript:alert(1)\">Payer</a>", "Payer"},
      {"<a href=\"https://evil.example/login\">Votre banque</a>", "Votre banque"},
      {"<div style=\"position:fixed\"><b>gras</b> <form action=x><input name=p></form></div>", "gras "},
      {"<meta http-equiv=refresh content=\"0;url=https://evil.example\">m", "m"},
      // Comments, declarations and processing instructions vanish.
      {"a<!-- <script>alert(1)</script> -->b<!DOCTYPE html><?xml x?>c", "abc"},
      {"a<!-- never closed <script>", "a"},
      // Lone markup characters become text.
      {"1 < 2 > 0 & \"q\" &bogus &#xZZ; &nbsp; &#233;", "1 &lt; 2 &gt; 0 &amp; &quot;q&quot; &amp;bogus &amp;#xZZ; &nbsp; &#233;"},
      {"<<script>x</script>", "&lt;"},
      {"<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
      {"a</>b</ p>c</3>d", "abcd"},
      // A tag cut off by the end, or a quote never closed, is no text.
      {"x<img src=\"y onerror=alert(1)>", "x"},
      {"x<p", "x"},
      // Paragraphs stay balanced.
      {"<p>a<p>b", "<p>a</p><p>b</p>"},
      {"</p>a</p>", "a"},
      {"<plaintext><p>x", ""},
      {std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_html_body(c.in), c.out) << c.in;
}

// Whatever comes in, the only markup that comes out is <p>, </p> and <br/>.
TEST(MailHtmlBody, OutputHoldsNoOtherMarkup) {
  std::string alphabet = "<>/=\"' ab&#;!-?pPbrRsScript\n";
  std::uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      in.push_back(alphabet[(seed >> 16) % alphabet.size()]);
    }
    std::string out = clean_html_body(in);
    for (std::size_t i = out.find('<'); i != std::string::npos; i = out.find('<', i + 1)) {
      std::string_view rest = std::string_view(out).substr(i);
      ASSERT_TRUE(rest.starts_with("<p>") || rest.starts_with("</p>") || rest.starts_with("<br/>")) << in << " -> " << out;
    }
    ASSERT_EQ(out.find('"'), std::string::npos) << in;
  }
}

}  // namespace
}  // namespace tolvane::server::mail
