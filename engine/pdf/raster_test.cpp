/*
 * Tests decode_image, fit_within and is_opaque on pictures built in memory. PNGs are assembled
 * chunk by chunk with zlib's crc32 and compress, and a bare lossless WebP header announces any
 * size with no pixel data behind it. The first test runs a table of damaged, oversized and hostile
 * inputs, matching each refusal by a word of its sentence and checking that PdfWriter::add_image
 * accepts exactly what decode_image accepts. The others check the alpha-weighted shrink and the
 * size at which SVG is drawn.
 */
#include "pdf/raster.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/writer.h"

namespace tolvane::engine::pdf {
namespace {

// Big-endian, the byte order PNG uses for chunk lengths, IHDR sizes and checksums.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk is length, type, data, then a CRC-32 over type and data only; the length counts the data
// alone, so the empty IEND takes 12 bytes.
std::string chunk(std::string type, const std::string& data) {
  std::string body = type + data;
  auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// compress writes a zlib stream, the form IDAT expects; the buffer starts at compressBound and is
// cut to the size compress reports.
std::string deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A PNG of the given header whose rows are `raw` (filter bytes included).
std::string png(std::uint32_t w, std::uint32_t h, char depth, char colour, const std::string& raw, char interlace = 0) {
  // IHDR data is 13 bytes: width, height, depth, colour type, then compression, filter and
  // interlace. The colour types used here are 0 grey, 2 RGB, 3 palette and 6 RGBA.
  std::string ihdr = be32(w) + be32(h) + std::string{depth, colour, 0, 0, interlace};
  // No PLTE chunk is ever written, which the palette case relies on to be refused.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", deflate(raw)) + chunk("IEND", "");
}

// w×h RGBA, left half opaque red, right half half-transparent blue.
std::string rgba_png(std::uint32_t w, std::uint32_t h) {
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each row opens with filter byte 0, meaning no filtering.
    raw += '\0';
    for (std::uint32_t x = 0; x < w; ++x) raw += x < w / 2 ? std::string("\xff\0\0\xff", 4) : std::string("\0\0\xff\x80", 4);
  }
  return png(w, h, 8, 6, raw);
}

// Little-endian, as RIFF sizes and the VP8L size fields are stored.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// 38 bytes of lossless WebP announcing w×h.
std::string webp_header(std::uint32_t w, std::uint32_t h) {
  // Width − 1 and height − 1 share one 32-bit field, 14 bits each, so 8192 × 8192 packs 8191 |
  // 8191 << 14. The zeros pad the payload to 18 bytes, and RIFF's 30 counts WEBP, VP8L, the size
  // field and those 18, giving 38 bytes in all.
  std::string payload = "\x2f" + le32((w - 1) | (h - 1) << 14) + std::string(13, '\0');
  return "RIFF" + le32(30) + "WEBPVP8L" + le32(18) + payload;
}

// Each row is a zero filter byte plus w zero samples, so w + 1 bytes per row.
std::string grey_rows(std::uint32_t w, std::uint32_t h) { return std::string(std::size_t(w + 1) * h, '\0'); }

TEST(Raster, BrokenAndOversizedPicturesAreRefusedWithAReason) {
  const std::string good = rgba_png(40, 30);
  std::string bad_crc = good;
  // 8 signature + 4 length + 4 type + 13 data puts offset 29 on the first byte of IHDR's CRC.
  bad_crc[29] ^= 0x55;  // inside IHDR's checksum
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // empty: decoded
  };
  // 0 × 0 fails on its zero side, and 20000 × 20000 is refused from the header before libpng runs,
  // so its 64 bytes of rows never matter. 4000 × 4000 is exactly the pixel limit and must decode,
  // while 4001 × 10 is one column over the side limit.
  const Case cases[] = {
      {"good", good, ""},
      {"bad checksum", bad_crc, "endommagée"},
      {"truncated", good.substr(0, good.size() - 20), "endommagée"},
      {"0 × 0", png(0, 0, 8, 0, "\0"), "vide"},
      {"palette without PLTE", png(8, 8, 8, 3, grey_rows(8, 8)), "endommagée"},
      {"20000 × 20000", png(20000, 20000, 8, 2, std::string(64, '\0')), "trop grande"},
      {"4001 × 10", png(4001, 10, 8, 0, grey_rows(4001, 10)), "trop grande"},
      {"4000 × 4000 of zeros", png(4000, 4000, 8, 0, grey_rows(4000, 4000)), ""},
      {"signature then garbage", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'), "endommagée"},
      {"WebP announcing 8192 × 8192", webp_header(8192, 8192), "trop grande"},
      {"JPEG markers only", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\xff\xd9", 22), "endommagée"},
      {"SVG with a picture inside", "<svg width='9' height='9'><image href='file:///etc/passwd'/></svg>", "image intégrée"},
      {"SVG not closed", "<svg width='9' height='9'><rect", "illisible"},
      {"text", "hello", "non reconnu"},
  };
  for (const auto& c : cases) {
    Decoded d = decode_image(c.bytes);
    if (std::string(c.reason).empty()) {
      ASSERT_TRUE(d.raster) << c.name << ": " << d.refusal;
      EXPECT_GT(d.raster->width, 0u);
      // Decoded buffers are packed: width × height × channels, with no row padding.
      EXPECT_EQ(d.raster->pixels.size(), std::size_t(d.raster->width) * d.raster->height * (d.raster->alpha ? 4 : 3));
    } else {
      ASSERT_FALSE(d.raster) << c.name;
      EXPECT_NE(d.refusal.find(c.reason), std::string::npos) << c.name << ": " << d.refusal;
    }
    // Whatever the bytes, the PDF writer survives them.
    PdfWriter w;
    // add_image must return a value exactly when decoding succeeds.
    EXPECT_EQ(w.add_image(c.bytes).has_value(), d.raster.has_value()) << c.name;
  }
  // 100 bytes against max_bytes 99 is refused before the format is even sniffed.
  EXPECT_NE(decode_image(std::string(100, 'x'), ImageLimits{.max_bytes = 99}).refusal.find("trop lourde"),
            std::string::npos);
}

TEST(Raster, FitWithinAveragesByOpacityAndKeepsTheShape) {
  Decoded d = decode_image(rgba_png(3000, 1500));
  ASSERT_TRUE(d.raster);
  // 3000 × 1500 has its long side at 3000, so the scale is 0.4 and the expected size 1200 × 600.
  Raster r = fit_within(std::move(*d.raster), 1200);
  ASSERT_EQ(r.width, 1200u);
  ASSERT_EQ(r.height, 600u);
  auto px = [&](std::uint32_t x, std::uint32_t y) { return r.pixels.data() + (std::size_t(y) * r.width + x) * 4; };
  // Pixel (10, 10) averages source columns 25–27 and (1100, 500) source columns 2750–2752, each
  // wholly inside one half, so averaging must give back exactly the source values.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(px(10, 10)), 4), std::string("\xff\0\0\xff", 4));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(px(1100, 500)), 4), std::string("\0\0\xff\x80", 4));
  EXPECT_FALSE(is_opaque(r));

  Decoded small = decode_image(rgba_png(10, 4));
  ASSERT_TRUE(small.raster);
  // 10 × 4 is already under 1200, so the raster comes back unchanged.
  EXPECT_EQ(fit_within(*small.raster, 1200).pixels, small.raster->pixels);
}

TEST(Raster, SvgIsDrawnAtPrintSize) {
  // The viewBox is 40 × 20 and the green square fills its left half, so it becomes 1200 × 600 with
  // green on the left.
  Decoded d = decode_image("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'>"
                           "<rect width='20' height='20' fill='#00ff00'/></svg>");
  ASSERT_TRUE(d.raster) << d.refusal;
  EXPECT_EQ(d.raster->width, 1200u);
  EXPECT_EQ(d.raster->height, 600u);
  const std::uint8_t* left = d.raster->pixels.data() + (300 * 1200 + 100) * 4;
  const std::uint8_t* right = d.raster->pixels.data() + (300 * 1200 + 1100) * 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(left), 4), std::string("\0\xff\0\xff", 4));
  // The right half is never drawn and stays fully transparent.
  EXPECT_EQ(right[3], 0);
}

}  // namespace
}  // namespace tolvane::engine::pdf
