/*
 * Supplies the font data a PDF writer needs to embed the fourteen standard fonts, using
 * replacement faces read from disk. urw_face_for maps a standard name to a face name.
 * load_type1_face then parses that face's AFM metrics into widths indexed by WinAnsi code, or by
 * the font's own codes for the two symbolic faces, and splits its PFB program into the three part
 * lengths. subset_cff uses HarfBuzz to cut the face's OpenType file down to the characters used
 * and returns only its CFF table; code_character turns byte codes into the characters for that
 * set. Missing or unreadable files throw runtime_error with a French message.
 */
#include "facturx/pdfa_fonts.h"

#include <hb-subset.h>
#include <hb.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tolvane::engine::facturx {

namespace {

// Each standard name maps to the face name under which the AFM, PFB and OTF files are looked up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kStandardFaces{{
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"Times-Roman", "NimbusRoman-Regular"},
    {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"Symbol", "StandardSymbolsPS"},
    {"ZapfDingbats", "D050000L"},
}};

// WinAnsiEncoding from code 128 on (below, the ASCII names).
constexpr std::array<std::string_view, 128> kWinAnsiHigh{
    "Euro", "", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "", "Zcaron", "",
    "", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "", "zcaron", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// Glyph names for codes 32 to 126 in order, indexed by code minus 32; code 127 has no entry.
constexpr std::array<std::string_view, 95> kAscii{
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

// Reads the whole file in binary mode so the PFB's binary segments are not altered; a missing file
// throws with the package to install.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("police introuvable : " + path + " (paquet fonts-urw-base35)");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The three parts of a .pfb: segments of type 1 (text) and 2 (binary).
void read_pfb(const std::string& data, Type1Face& face) {
  // Each segment starts with a marker byte, a type byte and a 4-byte length stored low byte first.
  // The loop stops at a missing marker, at end type 3, or at a header cut short.
  std::size_t pos = 0;
  while (pos + 2 <= data.size() && static_cast<unsigned char>(data[pos]) == 0x80) {
    int type = static_cast<unsigned char>(data[pos + 1]);
    if (type == 3) break;
    if (pos + 6 > data.size()) break;
    std::size_t len = 0;
    // Builds the length from the highest byte down: length bytes 10 02 00 00 give 0x0210, which is
    // 528.
    for (int k = 3; k >= 0; --k) len = (len << 8) | static_cast<unsigned char>(data[pos + 2 + k]);
    pos += 6;
    // A length running past the data throws instead of reading out of range.
    if (pos + len > data.size()) throw std::runtime_error("programme de police tronqué : " + face.font_name);
    face.program.append(data, pos, len);
    // Text before the encrypted part, the encrypted part, the text trailer.
    std::size_t& slot = type == 2 ? face.length2 : (face.length2 == 0 ? face.length1 : face.length3);
    // Several binary segments add up in length2, and text segments after the first binary one add
    // up in length3.
    slot += len;
    pos += len;
  }
  // A program without its leading text or its encrypted part is refused, while length3 may stay 0.
  if (face.length1 == 0 || face.length2 == 0) throw std::runtime_error("programme de police illisible : " + face.font_name);
}

}  // namespace

// Linear search over the fourteen entries; an unknown name yields an empty view.
std::string_view urw_face_for(std::string_view standard_name) {
  for (const auto& [standard, urw] : kStandardFaces)
    if (standard == standard_name) return urw;
  return {};
}

// 'A' (65) gives kAscii[33], "A"; 0xE9 gives kWinAnsiHigh[105], "eacute". Control codes, 127 and
// the unused high slots give an empty view.
std::string_view winansi_glyph(unsigned char code) {
  if (code >= 32 && code < 127) return kAscii[code - 32];
  if (code >= 128) return kWinAnsiHigh[code - 128];
  return {};
}

Type1Face load_type1_face(std::string_view urw_name, const FontDirs& dirs) {
  Type1Face face;
  face.font_name = std::string(urw_name);
  // Only these two faces keep their own built-in encoding; every other face is re-encoded to
  // WinAnsi below.
  face.symbolic = urw_name == "D050000L" || urw_name == "StandardSymbolsPS";
  std::istringstream afm(read_file(dirs.afm + "/" + face.font_name + ".afm"));
  // by_name keeps the width of every named glyph, including unencoded ones with code -1, for
  // lookup by WinAnsi name; by_code holds only codes 0 to 255.
  std::map<std::string, int, std::less<>> by_name;
  std::array<int, 256> by_code{};
  int ascender = 0, descender = 0;
  std::string line;
  while (std::getline(afm, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "FontBBox") ls >> face.bbox[0] >> face.bbox[1] >> face.bbox[2] >> face.bbox[3];
    else if (key == "ItalicAngle") ls >> face.italic_angle;
    else if (key == "Ascender") ls >> ascender;
    else if (key == "Descender") ls >> descender;
    else if (key == "CapHeight") ls >> face.cap_height;
    else if (key == "StdVW") ls >> face.stem_v;
    else if (key == "C") {
      // C 97 ; WX 556 ; N a ; B ...
      int code = -1, width = 0;
      std::string name, tok;
      ls >> code;
      // Tokens other than WX and N, such as the semicolons and the bounding box values, are read
      // and skipped.
      while (ls >> tok) {
        if (tok == "WX") ls >> width;
        else if (tok == "N") ls >> name;
      }
      // A glyph named twice keeps the last width read.
      if (!name.empty()) by_name[name] = width;
      if (code >= 0 && code < 256) {
        by_code[code] = width;
        face.builtin_names[code] = name;
      }
    }
  }
  // Any non-zero italic angle marks the face as italic.
  face.italic = face.italic_angle != 0;
  // These AFM files carry 0 for both; the bounding box stands in.
  face.ascent = ascender != 0 ? ascender : face.bbox[3];
  face.descent = descender != 0 ? descender : face.bbox[1];
  // Symbolic widths are indexed by the font's own codes. Otherwise each WinAnsi code takes the
  // width of its glyph name, and codes with no name or with a name missing from the AFM keep the
  // widths Type1Face starts with.
  if (face.symbolic) {
    face.widths = by_code;
  } else {
    for (int c = 0; c < 256; ++c) {
      auto glyph = winansi_glyph(static_cast<unsigned char>(c));
      if (glyph.empty()) continue;
      auto it = by_name.find(glyph);
      if (it != by_name.end()) face.widths[c] = it->second;
    }
  }
  // The PFB is read last, once font_name is set, so its errors name the face.
  read_pfb(read_file(dirs.pfb + "/" + face.font_name + ".pfb"), face);
  return face;
}

namespace {

// Code points of WinAnsi bytes 0x80..0x9F (0 where the byte is unused).
constexpr char32_t kWinAnsiC1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Binds a HarfBuzz destroy function into the deleter type, so each handle below is released on
// every exit path, including the throws in subset_cff.
template <typename T, void (*F)(T*)>
struct HbDeleter {
  void operator()(T* p) const { F(p); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using HbInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

}  // namespace

// Non-symbolic faces: printable ASCII and codes from 0xA0 up keep their number as the code point,
// so 0xE9 gives U+00E9. Bytes 0x80 to 0x9F go through the table, where 0 marks an unused byte.
// Control codes and 0x7F give 0, as do control codes for symbolic faces.
char32_t code_character(unsigned char code, bool symbolic) {
  // The symbolic faces' character map is by code.
  if (symbolic) return code >= 0x20 ? code : 0;
  if (code >= 0x20 && code < 0x7F) return code;
  if (code >= 0x80 && code < 0xA0) return kWinAnsiC1[code - 0x80];
  if (code >= 0xA0) return code;
  return 0;
}

std::string subset_cff(std::string_view urw_name, const std::set<char32_t>& characters, const FontDirs& dirs) {
  std::string path = dirs.otf + "/" + std::string(urw_name) + ".otf";
  // The _or_fail variant returns null when the file cannot be read, which the next check relies
  // on.
  HbBlob blob(hb_blob_create_from_file_or_fail(path.c_str()));
  if (!blob) throw std::runtime_error("police introuvable : " + path + " (paquet fonts-urw-base35)");
  HbFace face(hb_face_create(blob.get(), 0));
  HbInput input(hb_subset_input_create_or_fail());
  if (!input) throw std::runtime_error("HarfBuzz : sous-ensemble de police impossible");
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (char32_t c : characters) hb_set_add(unicodes, c);
  // The no-break space is drawn with the space glyph.
  if (characters.count(0xA0)) hb_set_add(unicodes, 0x20);
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_GLYPH_NAMES);
  HbFace subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) throw std::runtime_error("HarfBuzz : sous-ensemble de " + std::string(urw_name) + " impossible");
  // Only the CFF table of the subset is returned; the rest of the subset font is dropped.
  HbBlob cff(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
  unsigned length = 0;
  const char* data = hb_blob_get_data(cff.get(), &length);
  if (length == 0) throw std::runtime_error("police sans table CFF : " + path);
  // The bytes are copied before cff is released at return, so the string stays valid once the
  // HarfBuzz objects are destroyed.
  return std::string(data, length);
}

}  // namespace tolvane::engine::facturx
