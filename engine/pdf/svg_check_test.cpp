/*
 * Checks that svg_problem refuses hostile drawings with a clause containing the expected French
 * phrase, and that it passes ordinary logos with an empty string. Passed logos must also decode
 * through decode_image, and decode_image must refuse a drawing the check refuses, putting the
 * clause after its own prefix. Every case is built by wrapping a body in kOpen and repeating
 * fragments, so the sizes that cross SvgCheckLimits follow directly from the counts written in the
 * cases.
 */
#include "pdf/svg_check.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/raster.h"

namespace tolvane::engine::pdf {
namespace {

// Declares both the SVG and xlink namespaces, so cases can use either xlink:href or plain href.
const std::string kOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'>";

// An unbalanced body such as "<g>" leaves the root open, which makes the whole file malformed XML.
std::string svg(const std::string& body) { return kOpen + body + "</svg>"; }

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// <use> ten times over `levels` levels: 10^levels shapes.
std::string nested_uses(int levels) {
  // With the default max_instances of 50 000, four levels (10^4 = 10 000 shapes) pass and seven
  // levels (10^7) are refused.
  std::string body = "<defs><rect id='l0' width='1' height='1'/>";
  for (int l = 1; l <= levels; ++l)
    body += "<g id='l" + std::to_string(l) + "'>" + repeat("<use xlink:href='#l" + std::to_string(l - 1) + "'/>", 10) + "</g>";
  return svg(body + "</defs><use href='#l" + std::to_string(levels) + "'/>");
}

// Each entity li stands for ten references to l(i-1), so &l9; alone stands for 10^9 copies of
// "lol". That is far above max_entity_bytes, while the ten declarations stay under max_entities.
std::string billion_laughs() {
  std::string dtd = "<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i)
    dtd += "<!ENTITY l" + std::to_string(i) + " '" + repeat("&l" + std::to_string(i - 1) + ";", 10) + "'>";
  return "<!DOCTYPE svg [" + dtd + "]>" + svg("<text>&l9;</text>");
}

// Each case pairs its bytes with one phrase the clause must contain, not the whole clause.
TEST(SvgCheck, HostileDrawingsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const std::string data_doc = "data:image/svg+xml;base64,PHN2Zy8+";
  // Case sizes against the defaults: one 4000-byte entity referenced 100 times stands for 400 000
  // bytes (limit 65 536); 100 nested groups exceed max_depth 64; 30 000 rectangles exceed
  // max_elements 20 000; some 5000 path vertices, each drawing a twenty-rectangle marker, make
  // about 100 000 instances.
  const Case cases[] = {
      {"filter element", svg("<filter id='b'><feGaussianBlur stdDeviation='5'/></filter><rect filter='url(#b)'/>"), "filtre"},
      {"css blur", svg("<rect width='5' height='5' style='fill:red;filter: blur(4px)'/>"), "filtre"},
      {"blur in a style sheet", svg("<style><![CDATA[rect{filter:url(#x)}]]></style>"), "filtre"},
      {"10^7 uses", nested_uses(7), "répète ses formes"},
      {"markers at 5000 vertices", svg("<marker id='m'>" + repeat("<rect/>", 20) + "</marker><path marker-mid='url(#m)' d='" +
                                       repeat("L1 1 ", 5000) + "'/>"), "répète ses formes"},
      {"use loop", svg("<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>"), "circulaire"},
      {"xi:include", svg("<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' parse='xml' href='" + data_doc + "'/>"),
       "inclut un autre document"},
      {"use of a data: document", svg("<use href='" + data_doc + "#a'/>"), "document intégré"},
      {"external use", svg("<use xlink:href='https://example.com/a.svg#a'/>"), "fichier extérieur"},
      {"external paint", svg("<rect fill='url(file:///etc/passwd#a)'/>"), "fichier extérieur"},
      {"css import", svg("<style>@import url(http://example.com/a.css);</style>"), "feuille de style"},
      {"xml-stylesheet", "<?xml-stylesheet type='text/css' href='" + data_doc + "'?>" + svg(""), "feuille de style"},
      {"embedded image", svg("<image href='#a' width='1' height='1'/>"), "image intégrée"},
      {"billion laughs", billion_laughs(), "entités XML"},
      {"external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" + svg("<text>&e;</text>"), "entités XML"},
      {"parameter entity", "<!DOCTYPE svg [<!ENTITY % p SYSTEM 'http://example.com/p'> %p;]>" + svg(""), "entités XML"},
      {"one entity repeated", "<!DOCTYPE svg [<!ENTITY a '" + std::string(4000, 'x') + "'>]>" + svg("<text>" + repeat("&a;", 100) + "</text>"),
       "répète trop ses entités"},
      {"default attributes", "<!DOCTYPE svg [<!ATTLIST use href CDATA '" + data_doc + "'>]>" + svg("<use/>"), "attributs par défaut"},
      {"100 levels", svg(repeat("<g>", 100) + repeat("</g>", 100)), "niveaux"},
      {"30000 elements", svg(repeat("<rect/>", 30000)), "éléments"},
      {"not XML", svg("<g>"), "pas un dessin SVG valide"},
  };
  // On failure the case name and the full clause are printed, so a wrong reason is visible.
  for (const auto& c : cases) {
    const std::string problem = svg_problem(c.bytes);
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
  }
}

// Covers what ordinary files from drawing tools contain: a DTD declared on the web, simple
// internal entities, gradients, clip paths, fifty uses of one symbol and a hyperlink.
TEST(SvgCheck, OrdinaryLogosPassAndAreDrawn) {
  const std::string cases[] = {
      svg("<rect width='10' height='5' fill='#c00'/>"),
      // Illustrator's namespace entities, a DTD on the web that is never read.
      "<?xml version='1.0'?><!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
      "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [<!ENTITY ns_svg 'http://www.w3.org/2000/svg'>]>"
      "<svg xmlns='&ns_svg;' width='10' height='10'><rect width='4' height='4'/></svg>",
      // Gradients, clip paths, symbols used a few times, a link, Inkscape's metadata.
      svg("<defs><linearGradient id='g'><stop offset='0'/></linearGradient><clipPath id='c'><rect width='9' height='9'/>"
          "</clipPath><symbol id='s'><circle r='2'/></symbol><style>.a{fill:url(#g)}</style></defs>"
          "<g clip-path='url(#c)' style='filter:none'>" + repeat("<use href='#s'/>", 50) + "</g>"
          "<a href='https://example.fr/'><text>Durand</text></a>"
          "<sodipodi:namedview xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd'/>"),
      nested_uses(4),  // 10 000 shapes
  };
  for (const auto& bytes : cases) {
    EXPECT_EQ(svg_problem(bytes), "") << bytes.substr(0, 200);
    // librsvg keeps declared entities' values for good: such files are
    // drawn by the child process only, never in a long-lived one.
    if (bytes.find("<!ENTITY") != std::string::npos) continue;
    // decode_image is the path PdfWriter::add_image takes, so this shows the logo would actually
    // be drawn.
    Decoded d = decode_image(bytes);
    EXPECT_TRUE(d.raster) << d.refusal;
  }
}

// The check alone is not enough; decoding itself must refuse the same file.
TEST(SvgCheck, DecodingRefusesWhatTheCheckRefuses) {
  Decoded d = decode_image(nested_uses(7));
  EXPECT_FALSE(d.raster);
  // rfind with position 0 tests a prefix: the refusal must start with the decoder's own words
  // followed by the check's clause.
  EXPECT_EQ(d.refusal.rfind("Logo SVG refusé : le dessin répète ses formes", 0), 0u) << d.refusal;
}

}  // namespace
}  // namespace tolvane::engine::pdf
