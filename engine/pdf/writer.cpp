/*
 * Turns pages of drawing operations into PDF bytes through libharu. A PdfWriter owns one libharu
 * document inside State, whose error callback records only the first error so that check() can
 * throw after each step. add_image decodes every picture with limits before libharu sees it and
 * returns the index that DrawImage operations refer to. write() first gathers the code points
 * printed in the fallback faces and embeds one subset per weight, then paints each page into a
 * ContentStream, compresses it here at zlib's fastest level, and finally saves the document and
 * reads it back out.
 */
#include "pdf/writer.h"

#include <hpdf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "pdf/content_stream.h"
#include "pdf/encoding.h"
#include "pdf/fallback_font.h"
#include "pdf/raster.h"

namespace tolvane::engine::pdf {

namespace {

// Lets unique_ptr release the libharu document with HPDF_Free when State is destroyed.
struct DocDeleter {
  void operator()(std::remove_pointer_t<HPDF_Doc>* d) const { HPDF_Free(d); }
};

// user is State::error. Only the first error and its detail are kept; later ones are ignored until
// the slot is set back to zero, so check() reports the step that first failed.
void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
  auto* first = static_cast<std::array<unsigned long, 2>*>(user);
  if ((*first)[0] == 0) *first = {static_cast<unsigned long>(error), static_cast<unsigned long>(detail)};
}

// Control-point distance, as a fraction of the radius, that makes a cubic Bézier approximate a
// quarter circle; path() uses it for rounded corners.
constexpr double kKappa = 0.5522847498;

// Pictures are drawn at most this many pixels on their long side: a logo is
// printed a few centimetres wide.
constexpr std::uint32_t kMaxDrawnSide = 1200;

// Decoded pixels as an RGB image, their transparency as a soft mask.
HPDF_Image load_raster(HPDF_Doc doc, const Raster& r) {
  // Multiplied in size_t so large dimensions do not overflow a 32-bit product.
  const std::size_t pixels = static_cast<std::size_t>(r.width) * r.height;
  std::vector<HPDF_BYTE> rgb, alpha;
  const HPDF_BYTE* colour = r.pixels.data();
  // An alpha channel that is opaque everywhere is dropped, so no soft mask is made for it.
  const bool masked = !is_opaque(r);
  // RGBA pixels are four bytes each; the colour bytes go to a packed RGB plane and the fourth byte
  // to a grey plane. Without alpha, r.pixels is passed as it is, as 8-bit RGB.
  if (r.alpha) {
    rgb.resize(pixels * 3);
    if (masked) alpha.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* px = r.pixels.data() + i * 4;
      std::copy(px, px + 3, rgb.data() + i * 3);
      if (masked) alpha[i] = px[3];
    }
    colour = rgb.data();
  }
  auto uw = static_cast<HPDF_UINT>(r.width), uh = static_cast<HPDF_UINT>(r.height);
  HPDF_Image img = HPDF_LoadRawImageFromMem(doc, colour, uw, uh, HPDF_CS_DEVICE_RGB, 8);
  // If the mask fails to load, the image is still returned, without transparency.
  if (img && masked) {
    HPDF_Image mask = HPDF_LoadRawImageFromMem(doc, alpha.data(), uw, uh, HPDF_CS_DEVICE_GRAY, 8);
    if (mask) HPDF_Image_AddSMask(img, mask);
  }
  return img;
}

// Two-byte glyph numbers of the subset for UTF-8 text (Identity-H).
std::string glyph_codes(const FallbackSubset& subset, std::string_view utf8) {
  // Each call to next_code_point advances pos. A character missing from the subset becomes glyph
  // 0, and codes are big-endian, so glyph 0x012C is written as bytes 0x01 0x2C.
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    auto it = subset.gid.find(next_code_point(utf8, pos));
    std::uint16_t g = it == subset.gid.end() ? 0 : it->second;
    out += static_cast<char>(g >> 8);
    out += static_cast<char>(g & 0xFF);
  }
  return out;
}

// Only the low 16 bits are printed, so code points above 0xFFFF must be split into surrogates
// first.
std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// Characters of each glyph, for text extraction and search.
std::string to_unicode_cmap(const FallbackSubset& subset) {
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint16_t, char32_t>> pairs;
  for (const auto& [cp, g] : subset.gid) pairs.emplace_back(g, cp);
  // Entries go out in blocks of at most 100 per beginbfchar, so 250 glyphs make blocks of 100, 100
  // and 50.
  for (std::size_t i = 0; i < pairs.size(); i += 100) {
    std::size_t n = std::min<std::size_t>(100, pairs.size() - i);
    m += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      char32_t cp = pairs[k].second;
      // Example: U+1F600 minus 0x10000 is 0xF600; shifted right by 10 this gives 0x3D, so D83D,
      // and the low ten bits 0x200 give DE00.
      std::string utf16 = cp < 0x10000 ? hex4(cp)
                                       : hex4(0xD800 + ((cp - 0x10000) >> 10)) + hex4(0xDC00 + ((cp - 0x10000) & 0x3FF));
      m += "<" + hex4(pairs[k].first) + "> <" + utf16 + ">\n";
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

// Subset tags are six capitals, the same for the same glyphs.
std::string subset_tag(const std::set<char32_t>& cps) {
  // An FNV-1a style hash over the code points in ascending set order, read as six base-26 digits,
  // so equal glyph sets always get the same tag.
  std::uint32_t h = 2166136261u;
  for (char32_t cp : cps) h = (h ^ static_cast<std::uint32_t>(cp)) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

// The stream is marked for Flate, so libharu compresses it when the document is saved.
HPDF_Dict stream_of(HPDF_Doc doc, const std::string& data) {
  HPDF_Dict d = HPDF_DictStream_New(doc->mmgr, doc->xref);
  if (!d) return nullptr;
  d->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
  HPDF_Stream_Write(d->stream, reinterpret_cast<const HPDF_BYTE*>(data.data()), static_cast<HPDF_UINT>(data.size()));
  return d;
}

// Registering the dictionary in the cross-reference table makes it an indirect object that other
// dictionaries can point to.
HPDF_Dict indirect_dict(HPDF_Doc doc) {
  HPDF_Dict d = HPDF_Dict_New(doc->mmgr);
  if (d) HPDF_Xref_Add(doc->xref, d);
  return d;
}

// A Type0 font over a CID-keyed TrueType subset, glyph numbers as codes.
HPDF_Dict embed_fallback(HPDF_Doc doc, const FallbackFace& face, const FallbackSubset& subset, const std::string& name) {
  // Builds the chain Type0 font, CIDFontType2, FontDescriptor, FontFile2 stream. Identity-H
  // encoding with an Identity CIDToGIDMap makes the two-byte codes from glyph_codes the glyph
  // numbers themselves.
  HPDF_MMgr mm = doc->mmgr;
  HPDF_Dict file = stream_of(doc, subset.font_file);
  // Length1 is the size of the font program before compression.
  HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(subset.font_file.size()));

  HPDF_Dict desc = indirect_dict(doc);
  HPDF_Dict_AddName(desc, "Type", "FontDescriptor");
  HPDF_Dict_AddName(desc, "FontName", name.c_str());
  HPDF_Dict_AddNumber(desc, "Flags", 4);
  HPDF_Array bbox = HPDF_Array_New(mm);
  for (int i = 0; i < 4; ++i) HPDF_Array_AddNumber(bbox, face.bbox()[i]);
  HPDF_Dict_Add(desc, "FontBBox", bbox);
  HPDF_Dict_AddNumber(desc, "ItalicAngle", 0);
  HPDF_Dict_AddNumber(desc, "Ascent", face.ascent());
  HPDF_Dict_AddNumber(desc, "Descent", face.descent());
  HPDF_Dict_AddNumber(desc, "CapHeight", face.cap_height());
  HPDF_Dict_AddNumber(desc, "StemV", 80);
  HPDF_Dict_Add(desc, "FontFile2", file);

  HPDF_Dict info = HPDF_Dict_New(mm);
  HPDF_Dict_Add(info, "Registry", HPDF_String_New(mm, "Adobe", nullptr));
  HPDF_Dict_Add(info, "Ordering", HPDF_String_New(mm, "Identity", nullptr));
  HPDF_Dict_AddNumber(info, "Supplement", 0);
  HPDF_Array widths = HPDF_Array_New(mm);
  // W is written as one "glyph [width]" pair per glyph of the subset.
  for (const auto& [g, w] : subset.widths) {
    HPDF_Array_AddNumber(widths, g);
    HPDF_Array one = HPDF_Array_New(mm);
    HPDF_Array_AddNumber(one, w);
    HPDF_Array_Add(widths, one);
  }
  HPDF_Dict cid = indirect_dict(doc);
  HPDF_Dict_AddName(cid, "Type", "Font");
  HPDF_Dict_AddName(cid, "Subtype", "CIDFontType2");
  HPDF_Dict_AddName(cid, "BaseFont", name.c_str());
  HPDF_Dict_Add(cid, "CIDSystemInfo", info);
  HPDF_Dict_Add(cid, "FontDescriptor", desc);
  HPDF_Dict_Add(cid, "W", widths);
  HPDF_Dict_AddName(cid, "CIDToGIDMap", "Identity");

  HPDF_Dict font = indirect_dict(doc);
  HPDF_Dict_AddName(font, "Type", "Font");
  HPDF_Dict_AddName(font, "Subtype", "Type0");
  HPDF_Dict_AddName(font, "BaseFont", name.c_str());
  HPDF_Dict_AddName(font, "Encoding", "Identity-H");
  HPDF_Array descendants = HPDF_Array_New(mm);
  HPDF_Array_Add(descendants, cid);
  HPDF_Dict_Add(font, "DescendantFonts", descendants);
  HPDF_Dict_Add(font, "ToUnicode", stream_of(doc, to_unicode_cmap(subset)));
  return font;
}

}  // namespace

// Shared by PdfWriter and each PagePainter; fonts, images and transparency states are created once
// and reused across pages.
struct PdfWriter::State {
  std::array<unsigned long, 2> error{0, 0};
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocDeleter> doc;
  // Base fonts indexed by the Font enum, loaded on first use.
  std::array<HPDF_Font, kFontCount> fonts{};
  std::vector<HPDF_Image> images;
  std::string image_problem;
  // One graphics state per distinct alpha value.
  std::map<std::uint8_t, HPDF_ExtGState> alphas;
  // Embedded subsets of the fallback faces, regular and bold.
  std::array<HPDF_Dict, 2> fallback{};
  std::array<FallbackSubset, 2> subsets;

  // Throws if any error has been recorded since the slot was last cleared; the message names the
  // step and the libharu code in hex.
  void check(const char* what) {
    if (error[0] != 0) {
      char msg[160];
      std::snprintf(msg, sizeof msg, "PDF writer: %s failed (libharu error 0x%04lX, detail %lu)", what, error[0],
                    error[1]);
      throw std::runtime_error(msg);
    }
  }

  // check runs even on a cached slot, so an error left by an earlier call is still reported.
  HPDF_Font font(Font f) {
    auto& slot = fonts[static_cast<int>(f)];
    if (!slot) slot = HPDF_GetFont(doc.get(), font_name(f), font_encoding(f));
    check("loading a font");
    return slot;
  }

  // Fill opacity is alpha/255, so 128 gives about 0.502.
  HPDF_ExtGState alpha_state(std::uint8_t alpha) {
    auto it = alphas.find(alpha);
    if (it != alphas.end()) return it->second;
    HPDF_ExtGState gs = HPDF_CreateExtGState(doc.get());
    HPDF_ExtGState_SetAlphaFill(gs, alpha / 255.0f);
    check("creating a transparency state");
    alphas.emplace(alpha, gs);
    return gs;
  }
};

// The callback keeps a pointer to s_->error; State is on the heap, so that address does not
// change.
PdfWriter::PdfWriter() : s_(std::make_unique<State>()) {
  s_->doc.reset(HPDF_New(&on_error, &s_->error));
  if (!s_->doc) throw std::runtime_error("PDF writer: cannot create a document");
  HPDF_SetCompressionMode(s_->doc.get(), HPDF_COMP_ALL);
  s_->check("setting compression");
}

PdfWriter::~PdfWriter() = default;

// On a decoder refusal, the refusal is kept for image_problem() and no index is returned.
std::optional<int> PdfWriter::add_image(std::string_view bytes) {
  // Every picture goes through the decoder with limits first: libharu's own
  // PNG reader is never given the bytes.
  Decoded decoded = decode_image(bytes);
  if (!decoded.raster) {
    s_->image_problem = std::move(decoded.refusal);
    return std::nullopt;
  }
  // Scales the raster down so its long side is at most 1200 pixels.
  Raster r = fit_within(std::move(*decoded.raster), kMaxDrawnSide);
  HPDF_Image img = nullptr;
  // A JPEG that decoded cleanly and needs no scaling is kept compressed.
  if (r.plain_jpeg) {
    img = HPDF_LoadJpegImageFromMem(s_->doc.get(), reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                    static_cast<HPDF_UINT>(bytes.size()));
    if (s_->error[0] != 0) {
      img = nullptr;
      s_->error = {0, 0};
      HPDF_ResetError(s_->doc.get());
    }
  }
  if (!img) img = load_raster(s_->doc.get(), r);
  // image_problem keeps the last refusal; a later successful image does not clear it.
  if (s_->error[0] != 0 || !img) {
    // An unreadable picture is left out, not fatal.
    s_->error = {0, 0};
    HPDF_ResetError(s_->doc.get());
    s_->image_problem = "Image refusée par le générateur PDF.";
    return std::nullopt;
  }
  s_->images.push_back(img);
  return static_cast<int>(s_->images.size() - 1);
}

const std::string& PdfWriter::image_problem() const { return s_->image_problem; }

// images.at throws std::out_of_range for an index add_image never returned. The size is in pixels
// of the stored image, after fit_within.
ImageSize PdfWriter::image_size(int image) const {
  HPDF_Point p = HPDF_Image_GetSize(s_->images.at(image));
  return {p.x, p.y};
}

void PdfWriter::set_info(std::string_view title, std::string_view author) {
  HPDF_SetInfoAttr(s_->doc.get(), HPDF_INFO_TITLE, to_pdfdoc(title).c_str());
  HPDF_SetInfoAttr(s_->doc.get(), HPDF_INFO_AUTHOR, to_pdfdoc(author).c_str());
  s_->check("setting the document information");
}

namespace {

// Drawing operations of one page as content-stream operators, the faces,
// images and transparency states registered in the page's resources.
class PagePainter {
 public:
  // One painter is made per page, so the cached font, colour and text position start afresh on
  // each page's content stream.
  PagePainter(HPDF_Page page, PdfWriter::State& s, ContentStream& out) : page_(page), s_(s), out_(out) {}

  void operator()(const FillRect& r) {
    // Path operators cannot appear inside a text object, so any open BT is closed first. A zero or
    // negative width or height draws nothing.
    end_text();
    if (r.w <= 0 || r.h <= 0) return;
    bool translucent = r.alpha != 255;
    // The translucent fill is wrapped in q/Q and its colour is written directly rather than
    // through fill_color, because Q restores the earlier colour and the cache must not record this
    // one.
    if (translucent) {
      out_.op("q").name(HPDF_Page_GetExtGStateName(page_, s_.alpha_state(r.alpha))).op("gs\n");
      out_.fill_color(r.color);
    } else {
      fill_color(r.color);
    }
    path(r);
    out_.op("f\n");
    if (translucent) out_.op("Q\n");
  }

  void operator()(const TextRun& t) {
    if (t.bytes.empty()) return;
    // Td in a new text object counts from the origin, so the remembered line start is reset with
    // each BT.
    if (!in_text_) {
      out_.op("BT\n");
      in_text_ = true;
      line_x_ = line_y_ = 0;
    }
    // size_ starts at -1, so the first run on a page always emits Tf. The fallback index is 1 for
    // FallbackBold and 0 otherwise.
    if (t.font != font_ || t.size != size_) {
      HPDF_Font face = is_fallback(t.font) ? s_.fallback[t.font == Font::FallbackBold] : s_.font(t.font);
      out_.name(HPDF_Page_GetLocalFontName(page_, face)).num(t.size).op("Tf\n");
      font_ = t.font;
      size_ = t.size;
    }
    if (t.char_space != char_space_) {
      out_.num(t.char_space).op("Tc\n");
      char_space_ = t.char_space;
    }
    fill_color(t.color);
    // Td moves from the previous line start: shorter than a full matrix.
    double y = kA4Height - t.baseline;
    out_.num(t.x - line_x_).num(y - line_y_).op("Td");
    // Fallback faces take two-byte glyph codes; the other fonts take the run's bytes unchanged.
    out_.string(is_fallback(t.font) ? glyph_codes(s_.subsets[t.font == Font::FallbackBold], t.bytes) : t.bytes);
    out_.op("Tj\n");
    line_x_ = t.x;
    line_y_ = y;
  }

  void operator()(const DrawImage& d) {
    end_text();
    // The cm matrix maps the image's unit square to w by h with its lower-left corner at kA4Height
    // - y - h, because images are placed from their bottom edge.
    out_.op("q").num(d.w).op("0 0").num(d.h).num(d.x).num(kA4Height - d.y - d.h).op("cm");
    out_.name(HPDF_Page_GetXObjectName(page_, s_.images.at(d.image))).op("Do Q\n");
  }

  // Must run before a page's content is taken; write calls it after the last operation.
  void end_text() {
    if (in_text_) out_.op("ET\n");
    in_text_ = false;
  }

 private:
  void fill_color(Color c) {
    // Skips a repeated colour operator; has_color_ marks that nothing has been set yet on this
    // page.
    if (has_color_ && c == color_) return;
    out_.fill_color(c);
    color_ = c;
    has_color_ = true;
  }

  void path(const FillRect& r) {
    double x0 = r.x, x1 = r.x + r.w, top = kA4Height - r.y, bottom = top - r.h;
    // The radius is clamped to half the shorter side: w 40, h 10, radius 8 gives 5.
    double rad = std::min(r.radius, std::min(r.w, r.h) / 2);
    if (rad <= 0 || (!r.round_top && !r.round_bottom)) {
      out_.rect(x0, bottom, r.w, r.h);
      return;
    }
    double rt = r.round_top ? rad : 0, rb = r.round_bottom ? rad : 0, k = kKappa;
    // Traced counter-clockwise from the bottom edge. Only corners on a side flagged round_top or
    // round_bottom get curves; the others stay square with a radius of 0.
    out_.move_to(x0 + rb, bottom);
    out_.line_to(x1 - rb, bottom);
    if (rb > 0) out_.curve_to(x1 - rb + rb * k, bottom, x1, bottom + rb - rb * k, x1, bottom + rb);
    out_.line_to(x1, top - rt);
    if (rt > 0) out_.curve_to(x1, top - rt + rt * k, x1 - rt + rt * k, top, x1 - rt, top);
    out_.line_to(x0 + rt, top);
    if (rt > 0) out_.curve_to(x0 + rt - rt * k, top, x0, top - rt + rt * k, x0, top - rt);
    out_.line_to(x0, bottom + rb);
    if (rb > 0) out_.curve_to(x0, bottom + rb - rb * k, x0 + rb - rb * k, bottom, x0 + rb, bottom);
    out_.op("h");
  }

  HPDF_Page page_;
  PdfWriter::State& s_;
  ContentStream& out_;
  bool in_text_ = false;
  Font font_ = Font::Regular;
  double size_ = -1;
  double char_space_ = 0;
  double line_x_ = 0, line_y_ = 0;
  Color color_;
  bool has_color_ = false;
};

// libharu deflates streams at zlib's default level, which dominates the time
// of a long document; content streams are deflated here at the fastest level
// instead. libharu drops a "Filter" key from a stream it does not compress, so
// the key is written by the dictionary's own write hook.
HPDF_STATUS write_flate_filter(HPDF_Dict, HPDF_Stream stream) {
  // The trailing line feed ends the dictionary entry before libharu writes its other keys.
  return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// buffer is passed in so its memory is reused from one page to the next.
void write_content(HPDF_Page page, const std::string& content, std::string& buffer) {
  auto* attr = static_cast<HPDF_PageAttr>(page->attr);
  // compressBound is the worst-case output size, so compress2 cannot run out of room; it then sets
  // size to the bytes actually produced.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  buffer.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(buffer.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                static_cast<uLong>(content.size()), Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("PDF writer: compressing a page failed");
  // Setting the filter to none stops libharu from compressing the already-deflated bytes a second
  // time; the write hook puts the Filter key back.
  attr->contents->filter = HPDF_STREAM_FILTER_NONE;
  attr->contents->write_fn = &write_flate_filter;
  HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(buffer.data()), static_cast<HPDF_UINT>(size));
}

}  // namespace

std::vector<std::uint8_t> PdfWriter::write(const std::vector<PageOps>& pages) {
  HPDF_Doc doc = s_->doc.get();
  // Only the glyphs the pages print go into the fallback faces.
  std::array<std::set<char32_t>, 2> used;
  // Collects, separately for each weight, every code point printed in a fallback face.
  for (const auto& p : pages)
    for (const auto& op : p.ops)
      if (auto* t = std::get_if<TextRun>(&op); t && is_fallback(t->font)) {
        std::size_t pos = 0;
        while (pos < t->bytes.size()) used[t->font == Font::FallbackBold].insert(next_code_point(t->bytes, pos));
      }
  for (int bold = 0; bold < 2; ++bold) {
    const FallbackFace* face = FallbackFace::get(bold == 1);
    // A weight with no text, or with no face available, gets no subset, and its fallback entry
    // stays null.
    if (used[bold].empty() || !face) continue;
    s_->subsets[bold] = face->subset(used[bold]);
    // The name is the tag, a plus sign and the face's PostScript name, the usual form for a subset
    // font.
    s_->fallback[bold] = embed_fallback(doc, *face, s_->subsets[bold], subset_tag(used[bold]) + "+" + face->postscript_name());
    s_->check("embedding a font");
  }
  ContentStream content;
  std::string buffer;
  for (const auto& p : pages) {
    // Every page is A4, with a fresh content buffer and a fresh painter.
    HPDF_Page page = HPDF_AddPage(doc);
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kA4Width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kA4Height));
    content.clear();
    PagePainter painter(page, *s_, content);
    for (const auto& op : p.ops) std::visit(painter, op);
    painter.end_text();
    write_content(page, content.data(), buffer);
    s_->check("drawing a page");
  }
  // The document is saved to libharu's memory stream and copied out in chunks. The loop stops on
  // an error status or a zero-length read, and out is then trimmed to the bytes actually read.
  HPDF_SaveToStream(doc);
  s_->check("saving");
  std::vector<std::uint8_t> out(HPDF_GetStreamSize(doc));
  std::size_t done = 0;
  while (done < out.size()) {
    HPDF_UINT32 n = static_cast<HPDF_UINT32>(out.size() - done);
    HPDF_STATUS st = HPDF_ReadFromStream(doc, out.data() + done, &n);
    done += n;
    if (st != HPDF_OK || n == 0) break;
  }
  // Any status left by the final read is cleared in both libharu and State, so later calls start
  // from an empty error slot.
  HPDF_ResetError(doc);
  s_->error = {0, 0};
  out.resize(done);
  return out;
}

}  // namespace tolvane::engine::pdf
