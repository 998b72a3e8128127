/*
 * Tests Pack against a four-file table built in memory: route resolution and its fallbacks, the
 * null answer when no index exists, decompression round trips and failures, and the format of
 * script hash sources.
 */
#include "pack/pack.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/script_hash.h"

namespace tolvane::shell::pack {
namespace {

std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  // contents and packed own the bytes that files points into, so a Fixture must outlive any Pack
  // built on it.
  std::vector<std::string> contents = {"about page", "app()", "docs index", "<html>index</html>"};
  std::vector<std::string> packed;
  std::vector<PackedFile> files;
  Fixture() {
    // Paths are listed in sorted order, as Pack requires for its binary search.
    const char* paths[] = {"/about.html", "/assets/app.js", "/docs/index.html", "/index.html"};
    for (const auto& c : contents) packed.push_back(brotli(c));
    for (std::size_t i = 0; i < contents.size(); ++i) files.push_back({paths[i], packed[i], contents[i].size()});
  }
};

TEST(PackTest, ResolvesPathsInTheirFallbackOrder) {
  Fixture f;
  Pack pack(f.files, {});
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/factures", "/index.html"},
      {"/devis/42/edit", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  // /devis/42/edit, for example, matches no file, no .html and no /devis/42/edit/index.html, so it
  // falls through to /index.html.
  for (const auto& c : cases) {
    const PackedFile* file = pack.resolve(c.request);
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(file->path, c.served) << c.request;
  }
  // find has no fallback: an unknown path gives null.
  EXPECT_EQ(pack.find("/factures"), nullptr);
}

TEST(PackTest, AnswersNothingWithoutAnIndex) {
  Fixture f;
  // The first three files leave out /index.html, so an unmatched route gets null while /about
  // still finds /about.html.
  Pack pack(std::span<const PackedFile>(f.files.data(), 3), {});
  EXPECT_EQ(pack.resolve("/factures"), nullptr);
  EXPECT_NE(pack.resolve("/about"), nullptr);
}

TEST(PackTest, DecompressesEachFileToItsBytes) {
  Fixture f;
  Pack pack(f.files, {});
  EXPECT_EQ(decompress(*pack.find("/index.html")), "<html>index</html>");
  EXPECT_EQ(decompress(*pack.resolve("/docs")), "docs index");
  // Two bytes of a stream cannot decode to the recorded size, so decompress throws.
  PackedFile damaged{"/x.js", std::string_view(f.packed[1]).substr(0, 2), f.contents[1].size()};
  EXPECT_THROW(decompress(damaged), std::runtime_error);
  // A recorded size one larger than the real content fails the size check.
  PackedFile wrong_size{"/x.js", f.packed[1], f.contents[1].size() + 1};
  EXPECT_THROW(decompress(wrong_size), std::runtime_error);
}

TEST(PackTest, HashesAScriptAsAPolicySource) {
  // printf 'alert(1)' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(script_hash("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace tolvane::shell::pack
