/*
 * Turns an uploaded logo into a freshly encoded PNG or JPEG. normalise_logo screens SVG input with
 * svg_problem and, when a SvgRasteriser is given, has it draw the picture. Anything else, or an
 * SVG without a rasteriser, goes to decode_image with the bucket's byte limit. The raster is
 * fitted within kLogoLongSide and loses a fully opaque alpha channel, then is encoded as JPEG when
 * it is a photo without alpha, else as PNG. Every refusal returns with ok false and refusal set.
 */
#include "storage/logo_normaliser.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <memory>
#include <vector>

#include "pdf/raster.h"
#include "pdf/svg_check.h"
#include "storage/svg_rasteriser.h"

namespace tolvane::server::storage {

namespace {

using engine::pdf::Raster;

constexpr int kJpegQuality = 90;

std::string encode_png(const Raster& r) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = r.width;
  img.height = r.height;
  img.format = r.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // A zero row stride lets libpng derive rows from width and format. The first call only sizes the
  // buffer, the second fills it, and the returned size trims it.
  if (!png_image_write_get_memory_size(img, size, 0, r.pixels.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, r.pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

struct JpegFailure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// error_exit must not return to libjpeg. Jumping back to run_jpeg's setjmp turns any libjpeg error
// into a false result.
[[noreturn]] void jpeg_fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); }

// What the jump may cross is reached through this, never a local of the frame.
struct JpegWrite {
  jpeg_compress_struct cinfo;
  JpegFailure err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Only reached for rasters without alpha, so rows are 3 bytes per pixel and row n starts at n *
// width * 3.
bool run_jpeg(JpegWrite* job, const Raster* r) {
  if (setjmp(job->err.jump)) return false;
  jpeg_create_compress(&job->cinfo);
  jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
  job->cinfo.image_width = r->width;
  job->cinfo.image_height = r->height;
  job->cinfo.input_components = 3;
  job->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(&job->cinfo, TRUE);
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    auto* row = const_cast<JSAMPLE*>(r->pixels.data() + std::size_t(job->cinfo.next_scanline) * r->width * 3);
    jpeg_write_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  return true;
}

std::string encode_jpeg(const Raster& r) {
  auto job = std::make_unique<JpegWrite>();
  // Zeroed before creation, so jpeg_destroy_compress below sees a defined struct even when an
  // error jumped out early.
  std::memset(&job->cinfo, 0, sizeof job->cinfo);
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = jpeg_fail;
  const bool ok = run_jpeg(job.get(), &r);
  jpeg_destroy_compress(&job->cinfo);
  // The buffer jpeg_mem_dest filled is freed here whether or not encoding succeeded.
  std::string out = ok && job->buffer ? std::string(reinterpret_cast<char*>(job->buffer), job->size) : std::string();
  std::free(job->buffer);
  return out;
}

}  // namespace

NormalisedLogo normalise_logo(std::string_view bytes, std::size_t max_bytes, SvgRasteriser* svg) {
  NormalisedLogo out;
  engine::pdf::Decoded decoded;
  // Oversized bytes skip the SVG branch and go to decode_image with the same max_bytes.
  if (bytes.size() <= max_bytes && engine::pdf::sniff_image(bytes) == engine::pdf::ImageFormat::svg) {
    // What librsvg would follow or multiply is refused before any drawing.
    if (auto problem = engine::pdf::svg_problem(bytes); !problem.empty()) {
      out.refusal = "Logo refusé : " + problem + " Enregistrez-le en PNG depuis votre logiciel de dessin et envoyez ce fichier.";
      return out;
    }
    if (svg) {
      auto drawn = svg->rasterise(bytes);
      if (!drawn.raster) {
        out.refusal = std::move(drawn.refusal);
        out.busy = drawn.busy;
        return out;
      }
      decoded.raster = std::move(drawn.raster);
    }
  }
  // Reached for every non-SVG input, and for an SVG when svg is null.
  if (!decoded.raster) {
    engine::pdf::ImageLimits limits;
    limits.max_bytes = max_bytes;
    decoded = engine::pdf::decode_image(bytes, limits);
  }
  if (!decoded.raster) {
    out.refusal = "Logo refusé. " + decoded.refusal;
    return out;
  }
  Raster r = engine::pdf::fit_within(std::move(*decoded.raster), kLogoLongSide);
  if (r.alpha && engine::pdf::is_opaque(r)) {
    // An alpha channel that hides nothing is dropped: smaller files, no mask.
    std::vector<std::uint8_t> rgb(std::size_t(r.width) * r.height * 3);
    for (std::size_t i = 0, n = std::size_t(r.width) * r.height; i < n; ++i)
      std::memcpy(rgb.data() + i * 3, r.pixels.data() + i * 4, 3);
    r.pixels = std::move(rgb);
    r.alpha = false;
  }
  // JPEG has no transparency, so a photo with alpha stays PNG.
  if (r.photo && !r.alpha) {
    out.bytes = encode_jpeg(r);
    out.content_type = "image/jpeg";
  } else {
    out.bytes = encode_png(r);
    out.content_type = "image/png";
  }
  if (out.bytes.empty()) {
    out.refusal = "Logo refusé : l'image n'a pas pu être enregistrée.";
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace tolvane::server::storage
