/*
 * Wraps a HarfBuzz face and font loaded from a fixed DejaVu file path. get loads the regular and
 * bold faces at most once each and hands out nullptr when a file is missing. has and advance
 * answer the encoder and the width measurement, and subset builds the TrueType program, glyph
 * remap and widths of the characters a document uses. Metrics and widths are in 1/1000 em.
 */
#include "pdf/fallback_font.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <stdexcept>

namespace tolvane::engine::pdf {

namespace {

const char* const kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Lets std::unique_ptr release each HarfBuzz object with its matching destroy function.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Blob = std::unique_ptr<hb_blob_t, Deleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, Deleter<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, Deleter<hb_font_t, hb_font_destroy>>;
using Input = std::unique_ptr<hb_subset_input_t, Deleter<hb_subset_input_t, hb_subset_input_destroy>>;
using Plan = std::unique_ptr<hb_subset_plan_t, Deleter<hb_subset_plan_t, hb_subset_plan_destroy>>;

// TrueType stores 16-bit fields big-endian and signed.
int16_t be16(const char* p) {
  return static_cast<int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

}  // namespace

struct FallbackFace::Hb {
  Face face;
  HbFont font;
};

// Throws when the file cannot be read; get catches this and keeps nullptr for that face.
FallbackFace::FallbackFace(const char* path) : hb_(std::make_unique<Hb>()) {
  Blob blob(hb_blob_create_from_file_or_fail(path));
  if (!blob) throw std::runtime_error(std::string("police introuvable : ") + path);
  hb_->face.reset(hb_face_create(blob.get(), 0));
  hb_->font.reset(hb_font_create(hb_->face.get()));
  upem_ = hb_face_get_upem(hb_->face.get());
  // Converts font units to 1/1000 em, truncating: ascender 1901 at 2048 units per em gives 928. A
  // metric the font lacks stays 0.
  auto scaled = [&](hb_position_t v) { return static_cast<int>(v * 1000.0 / upem_); };
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(hb_->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v)) ascent_ = scaled(v);
  if (hb_ot_metrics_get_position(hb_->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v)) descent_ = scaled(v);
  if (hb_ot_metrics_get_position(hb_->font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &v)) cap_height_ = scaled(v);
  // The font's bounding box, from its 'head' table.
  Blob head(hb_face_reference_table(hb_->face.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head.get(), &length);
  // The 'head' table holds xMin, yMin, xMax, yMax as four 16-bit values from byte 36. A shorter
  // table leaves the box at zeros.
  if (length >= 44)
    for (int i = 0; i < 4; ++i) bbox_[i] = scaled(be16(data + 36 + 2 * i));
  char name[128] = {0};
  unsigned size = sizeof name;
  // A missing name leaves the zeroed buffer empty, so the fixed name is used instead.
  hb_ot_name_get_utf8(hb_->face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
  name_ = name[0] ? name : "DejaVuSans";
}

FallbackFace::~FallbackFace() = default;

const FallbackFace* FallbackFace::get(bool bold) {
  auto load = [](const char* path) -> std::unique_ptr<FallbackFace> {
    try {
      return std::unique_ptr<FallbackFace>(new FallbackFace(path));
    } catch (const std::exception&) {
      return nullptr;  // characters then print as the replacement mark, or '?'
    }
  };
  // Function-local statics are built once, on the first call. A face that failed to load stays
  // nullptr for the life of the process.
  static const std::unique_ptr<FallbackFace> regular = load(kRegular);
  static const std::unique_ptr<FallbackFace> heavy = load(kBold);
  // Bold falls back to the regular face when the bold file is missing. The result is nullptr only
  // when the regular face is missing too.
  return bold && heavy ? heavy.get() : regular.get();
}

bool FallbackFace::has(char32_t cp) const {
  hb_codepoint_t g = 0;
  // Glyph 0 is the font's missing-glyph shape, so it counts as not having the character.
  return hb_font_get_nominal_glyph(hb_->font.get(), cp, &g) && g != 0;
}

double FallbackFace::advance(char32_t cp) const {
  hb_codepoint_t g = 0;
  hb_font_get_nominal_glyph(hb_->font.get(), cp, &g);
  // A character without a glyph leaves g at 0 and so measures as glyph 0's advance.
  return hb_font_get_glyph_h_advance(hb_->font.get(), g) * 1000.0 / upem_;
}

FallbackSubset FallbackFace::subset(const std::set<char32_t>& cps) const {
  Input input(hb_subset_input_create_or_fail());
  if (!input) throw std::runtime_error("HarfBuzz : sous-ensemble de police impossible");
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (char32_t cp : cps) hb_set_add(unicodes, cp);
  // Glyphs are addressed by number: no shaping tables, no hinting.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                     HB_TAG('k', 'e', 'r', 'n'), HB_TAG('M', 'A', 'T', 'H')})
    hb_set_add(dropped, t);
  Plan plan(hb_subset_plan_create_or_fail(hb_->face.get(), input.get()));
  if (!plan) throw std::runtime_error("HarfBuzz : sous-ensemble de police impossible");
  const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  FallbackSubset out;
  // For each requested character with a glyph in the face, records its new glyph number and that
  // glyph's width rounded to the nearest 1/1000 em. Characters the face lacks, or whose glyph the
  // plan dropped, are left out of both maps.
  for (char32_t cp : cps) {
    hb_codepoint_t old = 0;
    if (!hb_font_get_nominal_glyph(hb_->font.get(), cp, &old)) continue;
    hb_codepoint_t fresh = hb_map_get(old_to_new, old);
    if (fresh == HB_MAP_VALUE_INVALID) continue;
    out.gid[cp] = static_cast<std::uint16_t>(fresh);
    out.widths[static_cast<std::uint16_t>(fresh)] =
        static_cast<int>(hb_font_get_glyph_h_advance(hb_->font.get(), old) * 1000.0 / upem_ + 0.5);
  }
  // The subset is executed from the same plan as the mapping read above, so the recorded glyph
  // numbers match the embedded program.
  Face result(hb_subset_plan_execute_or_fail(plan.get()));
  if (!result) throw std::runtime_error("HarfBuzz : sous-ensemble de police impossible");
  Blob blob(hb_face_reference_blob(result.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  // The bytes are copied out before the blob and the subset face are released at return.
  out.font_file.assign(data, length);
  return out;
}

}  // namespace tolvane::engine::pdf
