/*
 * Tests make_facturx_pdf end to end. A fixture draws a small PDF with libharu in the five standard
 * faces, unembedded, and converts it with a fixed timestamp. It then reloads the result with qpdf,
 * so each test checks one part: the attachment, the XMP and Info, the output intent, or the
 * embedded faces. Another test renders real invoices and compares word positions before and after
 * conversion. A last one checks the error messages for a missing font directory and for input that
 * is not a PDF.
 */
#include "facturx/facturx_pdf.h"

#include <gtest/gtest.h>
#include <hpdf.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <memory>

#include "documents/document_pdf.h"
#include "facturx/fixtures_test.h"
#include "facturx/invoice_xml.h"
#include "testing/pdf_tools.h"

namespace tolvane::engine::facturx {
namespace {

const char* const kFaces[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                              "ZapfDingbats"};

// A one-page PDF drawing with the standard faces, unembedded, as the
// invoice renderer writes them.
std::string standard_font_pdf() {
  // The HPDF_Free deleter frees the document on every return path.
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(HPDF_New(nullptr, nullptr), &HPDF_Free);
  HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, "Facture FA-2026-0001");
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_AUTHOR, "Carrelages Dupont");
  HPDF_Page page = HPDF_AddPage(doc.get());
  HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
  HPDF_Page_BeginText(page);
  double y = 780;
  for (const char* face : kFaces) {
    bool dingbats = std::string_view(face) == "ZapfDingbats";
    // ZapfDingbats gets no encoding name and the text faces get WinAnsiEncoding. The PDF thus
    // holds both the symbolic and the text kind of font that embed_face handles.
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(doc.get(), face, dingbats ? nullptr : "WinAnsiEncoding"), 12);
    HPDF_Page_TextOut(page, 50, static_cast<HPDF_REAL>(y), dingbats ? "4" : "Total \x80 : 1 234,56 \xE9\xE8\xE0\xE7 \x95");
    y -= 20;
  }
  HPDF_Page_EndText(page);
  HPDF_SaveToStream(doc.get());
  // The stream size sizes the buffer. HPDF_ReadFromStream writes the count it actually read back
  // into `size`, and resize trims the buffer to that.
  std::string out(HPDF_GetStreamSize(doc.get()), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size());
  HPDF_ReadFromStream(doc.get(), reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
  out.resize(size);
  return out;
}

std::string page_content(QPDF& pdf) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  auto data = pages.at(0).getObjectHandle().getKey("/Contents").getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

class FacturxPdf : public ::testing::Test {
 protected:
  // The whole conversion runs in the constructor, so every TEST_F gets fresh output. A throw there
  // fails the test before its body runs.
  FacturxPdf() : input_(standard_font_pdf()) {
    auto fx = testing::load_fixture("ordinary");
    xml_ = build_invoice_xml(fx.facture, fx.profil).xml;
    FacturxPdfOptions o;
    o.timestamp = "2026-04-15T10:30:00Z";
    output_ = make_facturx_pdf(input_, xml_, o);
    pdf_.processMemoryFile("out.pdf", output_.data(), output_.size());
  }
  std::string input_, xml_, output_;
  QPDF pdf_;
};

TEST_F(FacturxPdf, AttachesTheXmlAsAnAlternativeRepresentation) {
  auto root = pdf_.getRoot();
  auto af = root.getKey("/AF");
  ASSERT_TRUE(af.isArray());
  ASSERT_EQ(af.getArrayNItems(), 1);
  auto fs = af.getArrayItem(0);
  EXPECT_EQ(fs.getKey("/AFRelationship").getName(), "/Alternative");
  EXPECT_EQ(fs.getKey("/F").getUTF8Value(), "factur-x.xml");
  EXPECT_EQ(fs.getKey("/UF").getUTF8Value(), "factur-x.xml");
  auto stream = fs.getKey("/EF").getKey("/F");
  EXPECT_EQ(stream.getDict().getKey("/Subtype").getName(), "/text/xml");
  auto data = stream.getStreamData(qpdf_dl_generalized);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), xml_);
  // The attachment's date is the fixed timestamp in PDF form, as in the Info dictionary.
  EXPECT_EQ(stream.getDict().getKey("/Params").getKey("/ModDate").getUTF8Value(), "D:20260415103000Z");
  QPDFEmbeddedFileDocumentHelper files(pdf_);
  ASSERT_TRUE(files.getEmbeddedFile("factur-x.xml"));
  EXPECT_EQ(files.getEmbeddedFiles().size(), 1u);
}

TEST_F(FacturxPdf, DeclaresPdfA3bAndTheFacturXProfileInXmpMatchingTheInfoDictionary) {
  auto metadata = pdf_.getRoot().getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  EXPECT_FALSE(metadata.getDict().hasKey("/Filter"));  // readable without decoding
  auto raw = metadata.getRawStreamData();
  std::string xmp(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  for (const char* expected :
       {"<pdfaid:part>3</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
        "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>", "<fx:DocumentType>INVOICE</fx:DocumentType>",
        "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>", "<fx:Version>1.0</fx:Version>",
        "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>",
        "<rdf:li xml:lang=\"x-default\">Facture FA-2026-0001</rdf:li>", "<rdf:li>Carrelages Dupont</rdf:li>",
        "<xmp:CreateDate>2026-04-15T10:30:00Z</xmp:CreateDate>", "<pdf:Producer>BRELANE</pdf:Producer>"})
    EXPECT_NE(xmp.find(expected), std::string::npos) << expected;
  auto info = pdf_.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Facture FA-2026-0001");
  EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "BRELANE");
  EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:20260415103000Z");
  // Even with a deterministic ID, the trailer carries the usual two-element /ID.
  auto id = pdf_.getTrailer().getKey("/ID");
  ASSERT_TRUE(id.isArray());
  EXPECT_EQ(id.getArrayNItems(), 2);
  EXPECT_EQ(pdf_.getPDFVersion(), "1.7");
}

TEST_F(FacturxPdf, HasAnSrgbOutputIntent) {
  auto intents = pdf_.getRoot().getKey("/OutputIntents");
  ASSERT_TRUE(intents.isArray());
  auto intent = intents.getArrayItem(0);
  EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFA1");
  EXPECT_EQ(intent.getKey("/OutputConditionIdentifier").getUTF8Value(), "sRGB IEC61966-2.1");
  auto profile = intent.getKey("/DestOutputProfile");
  EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
  auto icc = profile.getStreamData(qpdf_dl_generalized);
  ASSERT_GT(icc->getSize(), 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icc->getBuffer()) + 16, 4), "RGB ");  // ICC colour space
}

TEST_F(FacturxPdf, EmbedsMetricallyIdenticalFacesAndLeavesThePageDrawingUntouched) {
  QPDF before;
  before.processMemoryFile("in.pdf", input_.data(), input_.size());
  // The content streams are compared after decoding. The conversion may change font dictionaries
  // but never the drawing operators.
  EXPECT_EQ(page_content(pdf_), page_content(before));

  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(HPDF_New(nullptr, nullptr), &HPDF_Free);
  const std::map<std::string, std::string> urw = {{"NimbusSans-Regular", "Helvetica"},
                                                  {"NimbusSans-Bold", "Helvetica-Bold"},
                                                  {"NimbusSans-Italic", "Helvetica-Oblique"},
                                                  {"NimbusSans-BoldItalic", "Helvetica-BoldOblique"},
                                                  {"D050000L", "ZapfDingbats"}};
  std::set<std::string> seen;
  auto page = QPDFPageDocumentHelper(pdf_).getAllPages().at(0);
  auto fonts = page.getAttribute("/Resources", false).getKey("/Font");
  for (const auto& key : fonts.getKeys()) {
    auto font = fonts.getKey(key);
    // A subset: "ABCDEF+NimbusSans-Regular", as a compact font program.
    std::string subset = font.getKey("/BaseFont").getName().substr(1);
    // The size check keeps subset[6] in range for a short name, failing on ' ' instead. A tag is
    // six letters followed by '+', so the base name starts at index 7.
    ASSERT_EQ(subset.size() > 7 ? subset[6] : ' ', '+') << subset;
    std::string base = subset.substr(7);
    ASSERT_TRUE(urw.count(base)) << base;
    seen.insert(base);
    EXPECT_EQ(font.getKey("/FontDescriptor").getKey("/FontName").getName(), "/" + subset);
    auto program = font.getKey("/FontDescriptor").getKey("/FontFile3");
    ASSERT_TRUE(program.isStream()) << base;
    EXPECT_EQ(program.getDict().getKey("/Subtype").getName(), "/Type1C");
    auto data = program.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(data->getBuffer()[0], 1) << "CFF major version";
    // The whole faces weigh 30 to 120 KB; a subset of a dozen glyphs, a few.
    EXPECT_LT(data->getSize(), 8000u) << base;
    // Widths equal to the standard face's, code by code: text placed with
    // Helvetica's metrics lands in the same place.
    const std::string& standard = urw.at(base);
    bool dingbats = standard == "ZapfDingbats";
    HPDF_Font hf = HPDF_GetFont(doc.get(), standard.c_str(), dingbats ? nullptr : "WinAnsiEncoding");
    // Widths[i] belongs to code FirstChar + i. Each one is compared with libharu's width for the
    // same code in the standard face.
    int first = static_cast<int>(font.getKey("/FirstChar").getIntValue());
    auto widths = font.getKey("/Widths");
    int compared = 0;
    for (int i = 0; i < widths.getArrayNItems(); ++i) {
      auto code = static_cast<HPDF_BYTE>(first + i);
      HPDF_INT expected = HPDF_Font_TextWidth(hf, &code, 1).width;
      int actual = static_cast<int>(widths.getArrayItem(i).getIntValue());
      // Codes outside the encoding, and the soft hyphen (173), which libharu
      // measures as 278 while every Helvetica-metric font program draws 333.
      if (actual == 0 || expected == 0 || code == 173) continue;
      EXPECT_EQ(actual, expected) << base << " code " << int(code);
      ++compared;
    }
    // The lower bounds make sure most codes were really compared, so an array of mostly zero
    // widths would fail.
    EXPECT_GT(compared, dingbats ? 150 : 200) << base;
  }
  EXPECT_EQ(seen.size(), 5u);
}

// A real one-page invoice, with characters of the fallback face: small, every
// font embedded, and every word where the plain PDF has it.
TEST(FacturxInvoice, SubsetFontsKeepEveryWordInPlace) {
  for (const std::string& name : {"ordinary", "several_rates", "progress"}) {
    auto fx = testing::load_fixture(name);
    // These characters are expected to need the fallback face, which the checks below require to
    // be embedded as a subset.
    fx.facture.lignes.at(0).description += " (Δ ≥ 2 cm)";
    auto plain = render_facture_pdf(fx.facture, fx.profil).bytes;
    FacturxPdfOptions o;
    o.timestamp = "2026-04-15T10:30:00Z";
    std::string out = make_facturx_pdf(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()),
                                       build_invoice_xml(fx.facture, fx.profil).xml, o);
    engine::testing::TempPdf before(plain), after(std::vector<std::uint8_t>(out.begin(), out.end()));
    EXPECT_EQ(after.pages(), before.pages()) << name;
    // Stays under 50 KB per page, so the subsets really are small.
    EXPECT_LT(out.size(), 50u * 1024u * static_cast<unsigned>(after.pages())) << name;
    int status = 0;
    // qpdf --check must exit with 0; its output is shown on failure. The path is single-quoted for
    // the shell.
    std::string check = engine::testing::run("qpdf --check '" + after.path() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string fonts = after.fonts();
    EXPECT_NE(fonts.find("+DejaVuSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("+NimbusSans-Regular"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  no "), std::string::npos) << "a font left unembedded:\n" << fonts;
    // Ordered by horizontal place (the tops of the boxes follow each face's
    // declared ascent, not the drawing): pdftotext may list blocks differently.
    auto sorted = [](std::vector<engine::testing::Word> w) {
      auto key = [](const engine::testing::Word& x) {
        // The x coordinates are rounded to hundredths as integers, so tiny floating differences
        // cannot reorder words that share a place. The text breaks the remaining ties.
        return std::make_tuple(x.page, std::lround(x.x0 * 100), std::lround(x.x1 * 100), x.text);
      };
      std::sort(w.begin(), w.end(), [&](const auto& l, const auto& r) { return key(l) < key(r); });
      return w;
    };
    auto a = sorted(before.words()), b = sorted(after.words());
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text) << name;
      EXPECT_EQ(a[i].page, b[i].page) << name;
      // Each word's left and right edges must match to within 0.01.
      EXPECT_NEAR(a[i].x0, b[i].x0, 0.01) << name << " " << a[i].text;
      EXPECT_NEAR(a[i].x1, b[i].x1, 0.01) << name << " " << a[i].text;
    }
  }
}

TEST(FacturxPdfFailures, ReportMissingResourcesAndUnreadableInput) {
  FacturxPdfOptions no_fonts;
  // The standard faces in this PDF force a font load, which fails on this directory before any
  // output.
  no_fonts.fonts.afm = "/nonexistent";
  try {
    make_facturx_pdf(standard_font_pdf(), "<x/>", no_fonts);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("police introuvable"), std::string::npos) << e.what();
  }
  try {
    // Default options read the colour profile before parsing, so this message needs the default
    // profile installed; otherwise the profile error comes first.
    make_facturx_pdf("not a pdf", "<x/>");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("PDF de la facture illisible"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tolvane::engine::facturx
