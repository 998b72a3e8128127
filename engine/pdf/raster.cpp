/*
 * Turns untrusted PNG, JPEG, WebP and SVG bytes into 8-bit RGB or RGBA rasters, or into a French
 * refusal sentence. decode_image checks the byte count, picks a decoder from the leading bytes
 * through sniff_image, and turns an allocation failure into a refusal. Each decoder checks the
 * announced width and height with size_problem before any pixel buffer is sized. JPEG runs inside
 * a setjmp frame whose state lives in a heap JpegJob, and SVG is vetted by svg_problem before
 * librsvg draws it on a cairo surface. fit_within shrinks by alpha-weighted area averaging, and
 * is_opaque scans the alpha bytes.
 */
#include "pdf/raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <cmath>
#include <cstring>
#include <new>

#include "pdf/svg_check.h"

namespace tolvane::engine::pdf {

namespace {

// True only when s begins with prefix; substr clamps to s's length, so a shorter s simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Reads four bytes at `at` as a big-endian value, casting through unsigned char so bytes above
// 0x7F do not sign-extend; the caller must ensure at + 4 <= s.size(). Example: bytes 00 00 01 2C
// give 300.
std::uint32_t be32(std::string_view s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Every decoder failure returns through this: no raster, only the message.
Decoded refused(std::string message) { return Decoded{std::nullopt, std::move(message)}; }

// Whole mebibytes, rounded by printf: the default max_bytes of 5 * 1024 * 1024 prints as 5.
std::string mega(std::size_t bytes) {
  char out[32];
  std::snprintf(out, sizeof out, "%.0f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return out;
}

// Empty when the announced size is acceptable.
std::string size_problem(std::uint64_t w, std::uint64_t h, const ImageLimits& limits) {
  // A zero side is refused first, so an empty picture never reaches the pixel allocations.
  if (w == 0 || h == 0) return "Image vide : sa largeur ou sa hauteur est nulle.";
  // Sides and area are checked separately. Each caller in this file passes values that fit in 32
  // bits, so the 64-bit product cannot overflow. With the defaults, 4001 × 10 fails on the side,
  // 4000 × 4000 = 16 000 000 passes exactly, and 4000 × 4001 fails on the area.
  if (w > limits.max_side || h > limits.max_side || w * h > limits.max_pixels) {
    return "Image trop grande : " + std::to_string(w) + " × " + std::to_string(h) + " pixels (" +
           std::to_string(limits.max_side) + " × " + std::to_string(limits.max_side) + " et " +
           std::to_string(limits.max_pixels / 1'000'000) + " millions de pixels au plus).";
  }
  // The callers test the result with empty(), so no problem is an empty string.
  return {};
}

// One wording for any unreadable file, whatever went wrong inside the library.
std::string damaged(std::string_view format) {
  return "Image " + std::string(format) + " endommagée ou incomplète : elle ne peut pas être lue.";
}

// ---- PNG: libpng's simplified reader keeps its error handling to itself.

Decoded decode_png(std::string_view bytes, const ImageLimits& limits) {
  // The first chunk must be IHDR: its size is checked before libpng runs.
  if (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR") return refused(damaged("PNG"));
  // Width and height sit big-endian at offsets 16 and 20 (8-byte signature, 4-byte length, 4-byte
  // type), so an oversized picture is refused before libpng allocates anything.
  if (auto p = size_problem(be32(bytes, 16), be32(bytes, 20), limits); !p.empty()) return refused(p);

  // The simplified API needs a zeroed png_image with its version set before begin_read.
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // Even on failure the structure is freed, so libpng's internal state is released on every path.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    png_image_free(&img);
    return refused(damaged("PNG"));
  }
  // Checked again on the size libpng reports, since that is what PNG_IMAGE_SIZE below sizes the
  // buffer from.
  if (auto p = size_problem(img.width, img.height, limits); !p.empty()) {
    png_image_free(&img);
    return refused(p);
  }
  Raster r;
  r.width = img.width;
  r.height = img.height;
  // Greyscale and palette sources are expanded by libpng to the requested format, so the raster is
  // only ever RGB or RGBA.
  r.alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  r.source = ImageFormat::png;
  img.format = r.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE follows the format just requested: 40 × 30 RGBA gives 4800 bytes.
  r.pixels.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 asks for packed rows, matching Raster's layout with no padding.
  if (!png_image_finish_read(&img, nullptr, r.pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return refused(damaged("PNG"));
  }
  png_image_free(&img);
  return Decoded{std::move(r), {}};
}

// ---- JPEG: libjpeg reports errors by calling back; we jump out of it.

struct JpegError {
  // Must stay the first member: libjpeg keeps a pointer to pub, and the callbacks cast that
  // pointer back to the whole JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Set by jpeg_warn when the data ends early; run_jpeg checks it after each row.
  bool truncated = false;
  int max_scans = 0;
};

// Replaces libjpeg's default error_exit, which ends the process; libjpeg requires this callback
// not to return, so it jumps back to the setjmp in run_jpeg.
[[noreturn]] void jpeg_fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Corrupt-data warnings are tolerated, except a file cut short.
void jpeg_warn(j_common_ptr c, int level) {
  // Only warnings (level < 0) are inspected; other corrupt-data warnings let decoding go on.
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(c->err)->truncated = true;
}

// A progressive file of thousands of tiny passes costs time, not memory.
void jpeg_progress(j_common_ptr c) {
  // libjpeg calls the monitor while it decodes; once the input scan number passes max_jpeg_scans
  // (100 by default), the decode is abandoned through jpeg_fail and ends in the same refusal as a
  // damaged file.
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > reinterpret_cast<JpegError*>(c->err)->max_scans) jpeg_fail(c);
}

// Everything the jump may cross lives here, reached through a pointer, so
// that nothing in the decoding frame is left indeterminate by longjmp.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  // Set only when the header announces a bad size, so decode_jpeg can report that instead of the
  // damage sentence.
  std::string refusal;
  Raster raster;
  // One scanline in libjpeg's output colour space, either converted or copied into raster.pixels.
  std::vector<std::uint8_t> row;
};

// CMYK as Adobe writes it (inverted) or plain, to RGB.
void cmyk_row_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted) {
  // Four input bytes become three. Adobe files store inverted values, where 255 means no ink, and
  // plain ones are flipped to that convention first. Each channel is then scaled by k/255:
  // inverted c = 255 with k = 128 gives 255 * 128 / 255 = 128. All products stay below 65 026.
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[0] = static_cast<std::uint8_t>(c * k / 255);
    out[1] = static_cast<std::uint8_t>(m * k / 255);
    out[2] = static_cast<std::uint8_t>(y * k / 255);
  }
}

bool run_jpeg(JpegJob* job, std::string_view bytes, const ImageLimits& limits) {
  // Returns false here when jpeg_fail longjmps; nothing read after the jump lives in this frame.
  if (setjmp(job->err.jump)) return false;
  jpeg_decompress_struct& ci = job->cinfo;
  // Created after setjmp, so an error raised while creating also lands in the jump.
  jpeg_create_decompress(&ci);
  // Hooks the scan limit enforced by jpeg_progress.
  ci.progress = &job->progress;
  // Within the pixel limit; beyond it libjpeg stops instead of swapping.
  ci.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(&ci, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  // With require_image TRUE, a stream with markers but no image (start, an APP0 segment, then end)
  // ends in jpeg_fail and so in the damage message.
  if (jpeg_read_header(&ci, TRUE) != JPEG_HEADER_OK) return false;
  // Checked before jpeg_start_decompress, which is where libjpeg allocates its working buffers.
  job->refusal = size_problem(ci.image_width, ci.image_height, limits);
  if (!job->refusal.empty()) return false;

  // CMYK and YCCK are both decoded to CMYK and converted row by row; every other space, grey
  // included, is requested as RGB, so each output row is three bytes per pixel.
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Only these spaces mark the source as one a PDF may carry unchanged; CMYK and YCCK never do.
  job->raster.plain_jpeg = ci.jpeg_color_space == JCS_GRAYSCALE || ci.jpeg_color_space == JCS_YCbCr ||
                           ci.jpeg_color_space == JCS_RGB;
  jpeg_start_decompress(&ci);
  const std::uint32_t w = ci.output_width, h = ci.output_height;
  job->raster.width = w;
  job->raster.height = h;
  // Computed in size_t from sides already within max_side.
  job->raster.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  job->row.resize(static_cast<std::size_t>(w) * ci.output_components);
  // output_scanline is the row about to be read; it is captured before jpeg_read_scanlines
  // advances it.
  while (ci.output_scanline < h) {
    std::uint32_t y = ci.output_scanline;
    JSAMPROW rows[1] = {job->row.data()};
    if (jpeg_read_scanlines(&ci, rows, 1) != 1) return false;
    std::uint8_t* out = job->raster.pixels.data() + static_cast<std::size_t>(y) * w * 3;
    if (cmyk) {
      // saw_Adobe_marker selects the inverted convention.
      cmyk_row_to_rgb(job->row.data(), out, w, ci.saw_Adobe_marker);
    } else {
      std::memcpy(out, job->row.data(), static_cast<std::size_t>(w) * 3);
    }
    // A file cut short still yields padded rows with only a warning, so the flag is checked after
    // every row and the picture is refused rather than returned with a filled-in bottom.
    if (job->err.truncated) return false;
  }
  jpeg_finish_decompress(&ci);
  // Checked again, because finishing may read the last of the data and raise the warning.
  return !job->err.truncated;
}

Decoded decode_jpeg(std::string_view bytes, const ImageLimits& limits) {
  // make_unique keeps the job outside run_jpeg's frame and frees it on every return path.
  auto job = std::make_unique<JpegJob>();
  // Zeroed so jpeg_destroy_decompress is harmless even when the jump came before
  // jpeg_create_decompress finished.
  std::memset(&job->cinfo, 0, sizeof job->cinfo);
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = jpeg_fail;
  // The standard manager is kept, with only the exit and message callbacks replaced.
  job->err.pub.emit_message = jpeg_warn;
  job->err.max_scans = limits.max_jpeg_scans;
  job->progress.progress_monitor = jpeg_progress;
  const bool ok = run_jpeg(job.get(), bytes, limits);
  jpeg_destroy_decompress(&job->cinfo);  // nothing is left to fail

  // A size refusal wins; every other failure reads as a damaged file.
  if (!ok) return refused(job->refusal.empty() ? damaged("JPEG") : job->refusal);
  job->raster.source = ImageFormat::jpeg;
  job->raster.photo = true;
  return Decoded{std::move(job->raster), {}};
}

// ---- WebP: the header is read alone first.

Decoded decode_webp(std::string_view bytes, const ImageLimits& limits) {
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures f;
  // WebPGetFeatures reads only the header, so the size is known before any pixel buffer exists.
  if (WebPGetFeatures(data, bytes.size(), &f) != VP8_STATUS_OK) return refused(damaged("WebP"));
  // Negative sides are clamped to 0, so size_problem reports them as empty instead of their
  // wrapping to huge unsigned values.
  if (auto p = size_problem(static_cast<std::uint32_t>(std::max(f.width, 0)),
                            static_cast<std::uint32_t>(std::max(f.height, 0)), limits);
      !p.empty())
    return refused(p);
  // Animation is refused after the size check, so an oversized animated file gets the size
  // message.
  if (f.has_animation) return refused("Image WebP animée : envoyez une image fixe (PNG, JPEG ou WebP).");
  Raster r;
  r.width = static_cast<std::uint32_t>(f.width);
  r.height = static_cast<std::uint32_t>(f.height);
  r.alpha = f.has_alpha != 0;
  r.source = ImageFormat::webp;
  // An alpha-bearing lossy picture is not marked as a photo.
  r.photo = f.format == 1 && !r.alpha;  // lossy
  const int channels = r.alpha ? 4 : 3;
  r.pixels.resize(static_cast<std::size_t>(r.width) * r.height * channels);
  // Fits in int because the width is within max_side; the buffer is packed with no padding.
  const int stride = f.width * channels;
  // Both calls decode straight into the preallocated buffer and return null on failure.
  auto* done = r.alpha ? WebPDecodeRGBAInto(data, bytes.size(), r.pixels.data(), r.pixels.size(), stride)
                       : WebPDecodeRGBInto(data, bytes.size(), r.pixels.data(), r.pixels.size(), stride);
  if (!done) return refused(damaged("WebP"));
  return Decoded{std::move(r), {}};
}

// ---- SVG: librsvg, with its own parsing limits and no base address, so that
// nothing outside the file is ever loaded; what it would follow or multiply
// is refused before it runs (svg_check.h).

Decoded decode_svg(std::string_view bytes, const ImageLimits& limits) {
  // kSvgMalformed is both part of this message and the marker svg_problem returns for XML that
  // does not parse.
  const std::string unreadable = "Logo SVG illisible : " + std::string(kSvgMalformed);
  // The raw bytes are vetted before librsvg sees them. A parse failure gets the unreadable
  // wording, and any other reason is shown after the refused wording.
  if (auto problem = svg_problem(bytes); !problem.empty())
    return refused(problem == kSvgMalformed ? unreadable : "Logo SVG refusé : " + problem);
  // With no destroy function the stream only borrows the bytes, and it is released as soon as the
  // handle is built.
  GInputStream* in = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  GError* error = nullptr;
  // The error is freed right away: only the handle's presence decides success.
  RsvgHandle* handle = rsvg_handle_new_from_stream_sync(in, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
  g_object_unref(in);
  if (error) g_error_free(error);
  if (!handle) return refused(unreadable);

  double w = 0, h = 0;
  // Without a usable width and height in pixels, the viewBox size is taken instead: viewBox 0 0 40
  // 20 gives w = 40 and h = 20.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
    if (has_box) w = box.width, h = box.height;
  }
  // !(w > 0) also rejects NaN, and isfinite rejects infinities.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    g_object_unref(handle);
    return refused("Logo SVG sans dimensions : indiquez width et height, ou un viewBox.");
  }
  // The long side is brought to svg_long_side: 40 × 20 with the default 1200 gives scale 30 and a
  // 1200 × 600 surface.
  const double scale = limits.svg_long_side / std::max(w, h);
  // Clamped to at least one pixel, so a drawing of 10000 × 1 still gets a 1200 × 1 surface.
  const auto pw = static_cast<std::uint32_t>(std::clamp(std::lround(w * scale), 1L, long(limits.svg_long_side)));
  const auto ph = static_cast<std::uint32_t>(std::clamp(std::lround(h * scale), 1L, long(limits.svg_long_side)));

  // A new cairo image surface starts fully transparent, so undrawn areas keep alpha 0.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
  // Success needs both librsvg's result and a clean cairo context.
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) &&
                     cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (error) g_error_free(error);
  cairo_destroy(cr);
  g_object_unref(handle);
  // cairo returns an error surface rather than null when creation fails, so the surface status
  // also covers that case.
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return refused(unreadable);
  }
  // Flushed before its memory is read directly.
  cairo_surface_flush(surface);

  // Cairo keeps premultiplied 0xAARRGGBB words; we keep straight RGBA bytes.
  Raster r;
  r.width = pw;
  r.height = ph;
  r.alpha = true;
  r.source = ImageFormat::svg;
  r.pixels.resize(static_cast<std::size_t>(pw) * ph * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride may exceed pw * 4, so rows are addressed through it.
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < ph; ++y) {
    // Each pixel is read as a native 32-bit word, so the ARGB channel order holds on either byte
    // order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = r.pixels.data() + static_cast<std::size_t>(y) * pw * 4;
    for (std::uint32_t x = 0; x < pw; ++x, out += 4) {
      std::uint32_t px = row[x];
      unsigned a = px >> 24;
      // Undoes premultiplication with rounding, (v * 255 + a / 2) / a, capped at 255; a
      // transparent pixel gets black. Example: a = 128, v = 64 gives (16320 + 64) / 128 = 128.
      auto straight = [a](unsigned v) { return static_cast<std::uint8_t>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
      out[0] = straight((px >> 16) & 0xff);
      out[1] = straight((px >> 8) & 0xff);
      out[2] = straight(px & 0xff);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return Decoded{std::move(r), {}};
}

}  // namespace

ImageFormat sniff_image(std::string_view b) {
  // PNG and JPEG are told apart by fixed leading bytes, WebP by the RIFF container with its form
  // type at offset 8.
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::png;
  if (starts_with(b, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return ImageFormat::webp;
  std::string_view t = b;
  // A UTF-8 byte-order mark and leading whitespace are skipped before looking for markup.
  if (starts_with(t, "\xEF\xBB\xBF")) t.remove_prefix(3);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  // Only the first 4096 bytes are searched, so any XML declaration, comment or doctype before the
  // svg tag must be short.
  if (starts_with(t, "<") && t.substr(0, 4096).find("<svg") != std::string_view::npos) return ImageFormat::svg;
  return ImageFormat::unknown;
}

Decoded decode_image(std::string_view bytes, const ImageLimits& limits) {
  // Checked before sniffing, so an oversized file of any kind, even an unrecognised one, gets the
  // weight message.
  if (bytes.size() > limits.max_bytes) {
    return refused("Image trop lourde : " + mega(limits.max_bytes) + " Mo au plus.");
  }
  // An allocation failure inside any decoder becomes a refusal instead of escaping to the caller.
  try {
    switch (sniff_image(bytes)) {
      case ImageFormat::png: return decode_png(bytes, limits);
      case ImageFormat::jpeg: return decode_jpeg(bytes, limits);
      case ImageFormat::webp: return decode_webp(bytes, limits);
      case ImageFormat::svg: return decode_svg(bytes, limits);
      case ImageFormat::unknown: break;
    }
  } catch (const std::bad_alloc&) {
    return refused("Image trop grande pour être lue.");
  }
  return refused("Format d'image non reconnu : utilisez PNG, JPEG, WebP ou SVG.");
}

// r is taken by value and returned untouched when no shrinking is needed; a long_side of 0 also
// means no limit.
Raster fit_within(Raster r, std::uint32_t long_side) {
  const std::uint32_t side = std::max(r.width, r.height);
  if (side <= long_side || long_side == 0) return r;
  // Both sides use the same factor, rounded and kept at least 1: 3000 × 1500 to 1200 gives 0.4,
  // hence 1200 × 600.
  const double scale = static_cast<double>(long_side) / side;
  const std::uint32_t w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(r.width * scale)));
  const std::uint32_t h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(r.height * scale)));
  const unsigned n = r.alpha ? 4 : 3;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * n);
  std::vector<std::uint64_t> sum(static_cast<std::size_t>(w) * n);
  std::vector<std::uint32_t> x_of(r.width);
  // Each source column goes to floor(x * w / width). From 3000 to 1200, columns 0–2 land in 0 and
  // columns 3–4 in 1, so count alternates 3 and 2.
  for (std::uint32_t x = 0; x < r.width; ++x) x_of[x] = static_cast<std::uint32_t>(std::uint64_t(x) * w / r.width);
  std::vector<std::uint32_t> count(w);
  for (std::uint32_t x = 0; x < r.width; ++x) ++count[x_of[x]];

  std::uint32_t src_y = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    // src_y carries over between output rows, so each source row is summed exactly once; from 1500
    // to 600 rows, output rows take 2 or 3 source rows in turn.
    const std::uint32_t y_end = static_cast<std::uint32_t>(std::uint64_t(y + 1) * r.height / h);
    std::fill(sum.begin(), sum.end(), 0);
    const std::uint32_t rows = y_end - src_y;
    for (; src_y < y_end; ++src_y) {
      const std::uint8_t* in = r.pixels.data() + static_cast<std::size_t>(src_y) * r.width * n;
      for (std::uint32_t x = 0; x < r.width; ++x, in += n) {
        std::uint64_t* s = sum.data() + static_cast<std::size_t>(x_of[x]) * n;
        // Colours weigh by their opacity, so that transparent pixels do not darken edges.
        const unsigned a = n == 4 ? in[3] : 255;
        // Each product is at most 255 * 255, well within unsigned, before it is added to the
        // 64-bit sums.
        s[0] += in[0] * a;
        s[1] += in[1] * a;
        s[2] += in[2] * a;
        if (n == 4) s[3] += a;
      }
    }
    std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * w * n;
    for (std::uint32_t x = 0; x < w; ++x, o += n) {
      const std::uint64_t* s = sum.data() + static_cast<std::size_t>(x) * n;
      // The number of source pixels in this box.
      const std::uint64_t cells = std::uint64_t(count[x]) * rows;
      // For RGB the weight is cells * 255, since each pixel was multiplied by an implicit alpha of
      // 255; for RGBA it is the summed alpha, giving an alpha-weighted mean colour.
      const std::uint64_t weight = n == 4 ? s[3] : cells * 255;
      // Rounded division; a box with no opacity at all gets black.
      for (unsigned c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(weight ? (s[c] + weight / 2) / weight : 0);
      // Alpha itself is a plain rounded mean over the box.
      if (n == 4) o[3] = static_cast<std::uint8_t>(cells ? (s[3] + cells / 2) / cells : 0);
    }
  }
  r.width = w;
  r.height = h;
  r.pixels = std::move(out);
  // Resampled pixels no longer match the JPEG data, so the source can no longer be carried
  // unchanged.
  r.plain_jpeg = false;
  return r;
}

// Every fourth byte from index 3 is alpha, and the scan stops at the first one below 255; an RGBA
// raster with no pixels counts as opaque.
bool is_opaque(const Raster& r) {
  if (!r.alpha) return true;
  for (std::size_t i = 3; i < r.pixels.size(); i += 4) {
    if (r.pixels[i] != 255) return false;
  }
  return true;
}

}  // namespace tolvane::engine::pdf
