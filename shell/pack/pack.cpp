/*
 * Looks up and unpacks the interface files held in a path-sorted table. find binary-searches for
 * an exact path, resolve layers the route fallbacks on top of find, and decompress inflates one
 * file's Brotli bytes into a buffer of its recorded size.
 */
#include "pack/pack.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace tolvane::shell::pack {

Pack::Pack(std::span<const PackedFile> files, std::span<const std::string_view> script_hashes)
    : files_(files), hashes_(script_hashes) {}

const PackedFile* Pack::find(std::string_view path) const {
  // lower_bound needs files_ sorted by path; an unsorted table makes lookups miss.
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const PackedFile& f, std::string_view p) { return f.path < p; });
  return it != files_.end() && it->path == path ? &*it : nullptr;
}

const PackedFile* Pack::resolve(std::string_view path) const {
  std::string p(path);
  if (p.empty() || p == "/") p = "/index.html";
  if (const PackedFile* f = find(p)) return f;
  if (const PackedFile* f = find(p + ".html")) return f;
  // Both /docs and /docs/ become /docs here and resolve to /docs/index.html.
  std::string dir = p.back() == '/' ? p.substr(0, p.size() - 1) : p;
  if (const PackedFile* f = find(dir + "/index.html")) return f;
  return find("/index.html");
}

std::string decompress(const PackedFile& file) {
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.brotli.size(), reinterpret_cast<const uint8_t*>(file.brotli.data()),
                                        &size, reinterpret_cast<uint8_t*>(out.data()));
  // Corrupt data, or output shorter than the recorded size, both throw.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size)
    throw std::runtime_error("fichier de l'interface illisible : " + std::string(file.path));
  return out;
}

}  // namespace tolvane::shell::pack
