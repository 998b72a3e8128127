/*
 * Checks object names before they become paths, and gives the owner folder of a checked name.
 * object_name_problem rejects, in this order, empty or over-long names, a leading slash,
 * backslashes and control bytes, malformed UTF-8, and then any slash-separated segment that is
 * empty, "." or "..", or over 255 bytes. The first failure is the message returned. owner_folder
 * relies on these checks having passed.
 */
#include "storage/object_path.h"

namespace tolvane::server::storage {

namespace {

constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxSegmentBytes = 255;  // the file-name limit of common file systems

// Names come back in JSON replies and become file names: only well-formed
// UTF-8 is accepted.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1, min = 0x80, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2, min = 0x800, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and all its continuation bytes must lie inside s, so a lead byte in the last
    // position fails here.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Rejects overlong forms, where the value would fit in fewer bytes. Also rejects values above
    // U+10FFFF and surrogate halves.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string object_name_problem(std::string_view name) {
  if (name.empty()) return "Chemin de fichier vide.";
  if (name.size() > kMaxNameBytes) return "Chemin de fichier trop long (1024 octets au plus).";
  if (name.front() == '/') return "Chemin de fichier absolu refusé : il doit commencer par votre dossier.";
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') return "Chemin de fichier refusé : la barre oblique inverse n'est pas permise.";
    if (c < 0x20 || c == 0x7f) return "Chemin de fichier refusé : caractère de contrôle.";
  }
  if (!valid_utf8(name)) return "Chemin de fichier refusé : texte UTF-8 invalide.";
  std::size_t start = 0;
  while (true) {
    std::size_t slash = name.find('/', start);
    std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // "u1//a.png" and "u1/" both fail here: the empty text between two slashes, or after the last
    // one, is a segment.
    if (seg.empty()) return "Chemin de fichier refusé : segment vide (« // » ou « / » final).";
    if (seg == "." || seg == "..") return "Chemin de fichier refusé : les segments « . » et « .. » ne sont pas permis.";
    if (seg.size() > kMaxSegmentBytes) return "Chemin de fichier refusé : un segment dépasse 255 octets.";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

// "u1/logo.png" gives "u1". A name without a slash is its own owner folder.
std::string_view owner_folder(std::string_view name) { return name.substr(0, name.find('/')); }

}  // namespace tolvane::server::storage
