/*
 * Converts a finished invoice PDF, in memory, into a PDF/A-3 file carrying the CII XML.
 * make_facturx_pdf first collects, page by page, the byte codes each font draws, through
 * CodeCollector. embed_fonts_of and embed_face then rewrite each unembedded standard Type1 font
 * dictionary that has a known replacement into an embedded subset face with whole-face widths.
 * After that it attaches the XML, rewrites the Info dictionary and a matching XMP packet from one
 * timestamp, and adds an sRGB output intent. Finally it writes the file with a deterministic ID.
 */
#include "facturx/facturx_pdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "facturx/xml_writer.h"

namespace tolvane::engine::facturx {

namespace {

constexpr const char* kAttachment = "factur-x.xml";

std::string now_utc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// "2026-04-15T10:30:00Z" -> "D:20260415103000Z"
std::string pdf_date(const std::string& iso) {
  // Keeps only the digits of the first 19 characters. Any other layout gives a digit count other
  // than 14 and throws std::invalid_argument instead of writing a malformed PDF date.
  std::string digits;
  for (char c : iso.substr(0, 19))
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != 14) throw std::invalid_argument("date attendue AAAA-MM-JJTHH:MM:SSZ : " + iso);
  return "D:" + digits + "Z";
}

// Reads the whole file in binary mode. A missing file throws std::runtime_error naming the
// resource (`what`) and the path.
std::string read_binary(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string(what) + " introuvable : " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

QPDFObjectHandle name(const char* n) { return QPDFObjectHandle::newName(n); }

QPDFObjectHandle int_array(std::initializer_list<int> values) {
  auto a = QPDFObjectHandle::newArray();
  for (int v : values) a.appendItem(QPDFObjectHandle::newInteger(v));
  return a;
}

// Codes drawn with each font, read from the pages' content streams.
using UsedCodes = std::map<QPDFObjGen, std::set<unsigned char>>;

// Content-stream callback that records, for each indirect font in one page's /Font resources, the
// set of byte codes its text operators draw. It writes into a map shared across pages.
class CodeCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  CodeCollector(QPDFObjectHandle fonts, UsedCodes& used) : fonts_(fonts), used_(used) {}

  // Operands arrive before their operator, so everything that is not an operator is buffered. The
  // buffer is cleared after each operator so that operands belong only to the next one.
  void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
    if (!obj.isOperator()) {
      operands_.push_back(obj);
      return;
    }
    std::string op = obj.getOperatorValue();
    // Tf's first operand is the resource name, looked up in this page's /Font dictionary. A direct
    // font or an unknown name sets current_ to null, so the text that follows is not recorded.
    if (op == "Tf" && !operands_.empty() && operands_[0].isName()) {
      auto font = fonts_.isDictionary() ? fonts_.getKey(operands_[0].getName()) : QPDFObjectHandle();
      current_ = font.isIndirect() ? &used_[font.getObjGen()] : nullptr;
    } else if ((op == "Tj" || op == "'" || op == "\"" || op == "TJ") && !operands_.empty()) {
      auto last = operands_.back();
      if (last.isString()) add(last.getStringValue());
      if (last.isArray())
        for (int i = 0; i < last.getArrayNItems(); ++i)
          if (last.getArrayItem(i).isString()) add(last.getArrayItem(i).getStringValue());
    }
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  void add(const std::string& bytes) {
    if (current_)
      for (unsigned char c : bytes) current_->insert(c);
  }
  QPDFObjectHandle fonts_;
  UsedCodes& used_;
  // Points into used_, a std::map, whose elements keep their address when other fonts are added
  // later.
  std::set<unsigned char>* current_ = nullptr;
  std::vector<QPDFObjectHandle> operands_;
};

// Subset tags are six capitals, the same for the same glyphs.
std::string subset_tag(const std::set<char32_t>& characters, std::string_view face) {
  // The face name and then each character are folded into a 32-bit hash, xor then multiply. The
  // set is ordered, so the same characters give the same tag whatever order they were drawn in.
  // The hash is then written as six base-26 digits, A to Z, least significant first.
  std::uint32_t h = 2166136261u;
  for (char c : face) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  for (char32_t c : characters) h = (h ^ static_cast<std::uint32_t>(c)) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

// Makes a standard-font dictionary an embedded URW face, in place, so that
// every page that refers to it follows: a subset of the glyphs of `codes`,
// with the widths of the whole face.
void embed_face(QPDF& pdf, QPDFObjectHandle font, const Type1Face& face, const std::set<unsigned char>& codes,
                const FontDirs& dirs) {
  std::set<char32_t> characters;
  // Codes for which code_character returns 0 stay out of the subset.
  for (unsigned char c : codes)
    if (char32_t ch = code_character(c, face.symbolic)) characters.insert(ch);
  std::string subset_name = subset_tag(characters, face.font_name) + "+" + face.font_name;
  auto program = QPDFObjectHandle::newStream(&pdf, subset_cff(face.font_name, characters, dirs));
  program.getDict().replaceKey("/Subtype", name("/Type1C"));

  auto desc = QPDFObjectHandle::newDictionary();
  desc.replaceKey("/Type", name("/FontDescriptor"));
  desc.replaceKey("/FontName", QPDFObjectHandle::newName("/" + subset_name));
  // Uses the PDF font descriptor flags: symbolic 4 or nonsymbolic 32, plus italic 64.
  desc.replaceKey("/Flags", QPDFObjectHandle::newInteger((face.symbolic ? 4 : 32) | (face.italic ? 64 : 0)));
  desc.replaceKey("/FontBBox", int_array({face.bbox[0], face.bbox[1], face.bbox[2], face.bbox[3]}));
  desc.replaceKey("/ItalicAngle", QPDFObjectHandle::newReal(face.italic_angle, 1));
  desc.replaceKey("/Ascent", QPDFObjectHandle::newInteger(face.ascent));
  desc.replaceKey("/Descent", QPDFObjectHandle::newInteger(face.descent));
  desc.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(face.cap_height));
  desc.replaceKey("/StemV", QPDFObjectHandle::newInteger(face.stem_v));
  desc.replaceKey("/FontFile3", program);

  // Text faces keep their WinAnsi encoding; symbolic ones use their own.
  int first = 32, last = 255;
  // Widths start at code 32. Text faces keep all of 32..255 for their WinAnsi encoding. Symbolic
  // faces trim trailing zero widths: if every width above 254 is zero, /LastChar becomes 254.
  if (face.symbolic) {
    while (last > first && face.widths[last] == 0) --last;
  }
  auto widths = QPDFObjectHandle::newArray();
  // Widths come from the whole face, not the subset, so every code in the range keeps the standard
  // metrics even if it was never collected.
  for (int c = first; c <= last; ++c) widths.appendItem(QPDFObjectHandle::newInteger(face.widths[c]));

  // The dictionary is changed in place and keeps its object number. Every page or form resource
  // pointing at it therefore gets the embedded face without being touched.
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + subset_name));
  font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(first));
  font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(last));
  font.replaceKey("/Widths", pdf.makeIndirectObject(widths));
  font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(desc));
  if (face.symbolic) {
    // A subset program keeps its glyph names but not its built-in encoding:
    // the codes drawn are named here.
    auto differences = QPDFObjectHandle::newArray();
    // Writes one code/name pair per drawn code. Codes without a built-in name are left out.
    for (unsigned char c : codes) {
      if (face.builtin_names[c].empty()) continue;
      differences.appendItem(QPDFObjectHandle::newInteger(c));
      differences.appendItem(QPDFObjectHandle::newName("/" + face.builtin_names[c]));
    }
    auto encoding = QPDFObjectHandle::newDictionary();
    encoding.replaceKey("/Type", name("/Encoding"));
    encoding.replaceKey("/Differences", differences);
    font.replaceKey("/Encoding", encoding);
  }
}

// Walks one resource dictionary and, recursively, the form XObjects it lists. `done` is shared
// across the whole document, so each indirect font or form is handled once even when several pages
// share it. Direct objects have no identity and are handled wherever they are met.
void embed_fonts_of(QPDF& pdf, QPDFObjectHandle resources, const FontDirs& dirs,
                    std::map<std::string, Type1Face>& faces, std::set<QPDFObjGen>& done, const UsedCodes& used) {
  if (!resources.isDictionary()) return;
  auto fonts = resources.getKey("/Font");
  if (fonts.isDictionary()) {
    for (const auto& key : fonts.getKeys()) {
      auto font = fonts.getKey(key);
      if (!font.isDictionary() || (font.isIndirect() && !done.insert(font.getObjGen()).second)) continue;
      // Only Type1 fonts without a descriptor are replaced. A font already carrying one is left as
      // is, as is any base name for which urw_face_for gives nothing.
      if (!font.getKey("/Subtype").isNameAndEquals("/Type1") || font.hasKey("/FontDescriptor")) continue;
      auto base = font.getKey("/BaseFont");
      if (!base.isName()) continue;
      std::string_view urw = urw_face_for(base.getName().substr(1));
      if (urw.empty()) continue;
      auto it = faces.find(std::string(urw));
      // Each replacement face is loaded once and cached in `faces` for the other dictionaries that
      // use it.
      if (it == faces.end()) it = faces.emplace(std::string(urw), load_type1_face(urw, dirs)).first;
      // A font drawn from a form, whose codes were not read: every code.
      std::set<unsigned char> codes;
      // A font with codes read from the page contents gets exactly those codes. A font with none
      // recorded, such as a direct font, gets every code from 32 to 255: a larger subset, but a
      // complete one.
      auto u = font.isIndirect() ? used.find(font.getObjGen()) : used.end();
      if (u != used.end()) {
        codes = u->second;
      } else {
        for (int c = 32; c < 256; ++c) codes.insert(static_cast<unsigned char>(c));
      }
      embed_face(pdf, font, it->second, codes, dirs);
    }
  }
  // Forms drawn on the pages have resources of their own.
  auto xobjects = resources.getKey("/XObject");
  if (xobjects.isDictionary()) {
    for (const auto& key : xobjects.getKeys()) {
      auto x = xobjects.getKey(key);
      // A form is recursed into only the first time it is seen, which also stops an indirect form
      // that lists itself from looping.
      if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form") &&
          (!x.isIndirect() || done.insert(x.getObjGen()).second))
        embed_fonts_of(pdf, x.getDict().getKey("/Resources"), dirs, faces, done, used);
    }
  }
}

// Returns an empty string for a missing Info dictionary, a missing key or a non-string value;
// xmp_packet then omits that property.
std::string info_text(QPDFObjectHandle info, const char* key) {
  if (!info.isDictionary()) return {};
  auto v = info.getKey(key);
  return v.isString() ? v.getUTF8Value() : std::string();
}

// Builds the XMP text by hand. It holds the PDF/A identification, the Dublin Core title and
// creator only when they are non-empty, the create, modify and metadata dates all equal to the
// given ISO date, the producer, and the Factur-X properties. Title, author and producer go through
// escape_xml; the date is inserted as is.
std::string xmp_packet(const std::string& title, const std::string& author, const std::string& producer,
                       const std::string& date) {
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
       "<pdfaid:part>3</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
       "<dc:format>application/pdf</dc:format>\n";
  if (!title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escape_xml(title) + "</rdf:li></rdf:Alt></dc:title>\n";
  if (!author.empty()) x += "<dc:creator><rdf:Seq><rdf:li>" + escape_xml(author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
       "<xmp:CreatorTool>" + escape_xml(producer) + "</xmp:CreatorTool>\n"
       "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n"
       "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
       "<pdf:Producer>" + escape_xml(producer) + "</pdf:Producer>\n</rdf:Description>\n";
  // The Factur-X properties, and the extension schema PDF/A requires to
  // declare any property outside its predefined schemas.
  x += "<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
       "<fx:DocumentType>INVOICE</fx:DocumentType>\n<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>\n"
       "<fx:Version>1.0</fx:Version>\n<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
       "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
       "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
       "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
       "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
       "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>\n"
       "<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n<pdfaSchema:property><rdf:Seq>\n";
  // Every property written under the fx namespace above needs an entry here to be declared. These
  // four match the four fx elements.
  const std::pair<const char*, const char*> props[] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"},
  };
  for (const auto& [prop, text] : props) {
    x += "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>" + std::string(prop) +
         "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
         "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
         std::string(text) + "</pdfaProperty:description></rdf:li>\n";
  }
  x += "</rdf:Seq></pdfaSchema:property>\n</rdf:li></rdf:Bag></pdfaExtension:schemas>\n</rdf:Description>\n";
  x += "</rdf:RDF>\n</x:xmpmeta>\n";
  // Room for editors to update the packet in place.
  for (int i = 0; i < 20; ++i) x += std::string(99, ' ') + "\n";
  // Twenty lines of 99 spaces give 2000 bytes of padding. end="w" marks the packet as writable.
  x += "<?xpacket end=\"w\"?>";
  return x;
}

}  // namespace

std::string make_facturx_pdf(std::string_view invoice_pdf, std::string_view xml, const FacturxPdfOptions& options) {
  // The timestamp and the colour profile are handled before parsing. A malformed timestamp or a
  // missing profile throws before any PDF work, even when the PDF itself is unreadable.
  const std::string date = options.timestamp.empty() ? now_utc() : options.timestamp;
  const std::string pdate = pdf_date(date);
  const std::string icc = read_binary(options.icc_profile, "profil de couleur sRGB (paquet icc-profiles-free)");

  QPDF pdf;
  pdf.setSuppressWarnings(true);
  try {
    // Any parse failure is rethrown as std::runtime_error with the "illisible" prefix that the
    // tests look for.
    pdf.processMemoryFile("facture.pdf", invoice_pdf.data(), invoice_pdf.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("PDF de la facture illisible : ") + e.what());
  }
  auto root = pdf.getRoot();

  // Fonts: PDF/A embeds every font program.
  std::map<std::string, Type1Face> faces;
  std::set<QPDFObjGen> done;
  UsedCodes used;
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  // The first pass merges every page's codes into `used`, keyed by font object. A font shared by
  // several pages thus has the union of its codes before the second pass embeds it.
  for (auto& page : pages) {
    auto resources = page.getAttribute("/Resources", false);
    // A page without a resource dictionary gets a null font dictionary, and none of its fonts can
    // be resolved.
    CodeCollector collect(resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle(), used);
    page.parseContents(&collect);
  }
  for (auto& page : pages) embed_fonts_of(pdf, page.getAttribute("/Resources", false), options.fonts, faces, done, used);

  // The attachment.
  auto ef = QPDFEFStreamObjectHelper::createEFStream(pdf, std::string(xml));
  // The MIME type is stored as the name /text/xml. The modification date is the same PDF date as
  // in the Info dictionary.
  ef.setSubtype("text/xml");
  ef.setModDate(pdate);
  auto fs = QPDFFileSpecObjectHelper::createFileSpec(pdf, kAttachment, ef);
  fs.setDescription("Factur-X invoice");
  auto fs_handle = fs.getObjectHandle();
  fs_handle.replaceKey("/AFRelationship", name("/Alternative"));
  // The file is registered both in the embedded-file name tree and in the catalog's /AF array. The
  // array is replaced, so any earlier associated files are dropped from it.
  QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(kAttachment, fs);
  auto af = QPDFObjectHandle::newArray();
  af.appendItem(fs_handle);
  root.replaceKey("/AF", af);

  // Document information and its XMP twin: PDF/A wants them equal.
  auto trailer = pdf.getTrailer();
  auto info = trailer.getKey("/Info");
  // A missing or non-dictionary /Info is replaced by a new indirect dictionary.
  if (!info.isDictionary()) {
    info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  const std::string producer = "BRELANE";
  info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));
  info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(producer));
  info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdate));
  info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdate));
  // The XMP packet below has no counterpart for these keys, so they are removed to keep Info and
  // XMP equal.
  for (const char* unsupported : {"/Subject", "/Keywords", "/Trapped"}) info.removeKey(unsupported);
  // Title and author are read back from Info after its edits, so the XMP carries the invoice's own
  // values.
  auto metadata = QPDFObjectHandle::newStream(
      &pdf, xmp_packet(info_text(info, "/Title"), info_text(info, "/Author"), producer, date));
  metadata.getDict().replaceKey("/Type", name("/Metadata"));
  metadata.getDict().replaceKey("/Subtype", name("/XML"));
  root.replaceKey("/Metadata", metadata);

  // Colours: sRGB for the device colour spaces the pages use.
  auto profile = QPDFObjectHandle::newStream(&pdf, icc);
  // Three colour components, for an RGB profile.
  profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
  auto intent = QPDFObjectHandle::newDictionary();
  intent.replaceKey("/Type", name("/OutputIntent"));
  intent.replaceKey("/S", name("/GTS_PDFA1"));
  intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
  intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
  intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
  intent.replaceKey("/DestOutputProfile", profile);
  auto intents = QPDFObjectHandle::newArray();
  intents.appendItem(pdf.makeIndirectObject(intent));
  root.replaceKey("/OutputIntents", intents);

  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.setMinimumPDFVersion("1.7");
  // PDF 1.7 at least. With a deterministic ID, the same input and timestamp give the same output
  // bytes.
  w.setDeterministicID(true);
  w.write();
  auto buffer = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace tolvane::engine::facturx
