/*
 * Writes gzip-compressed tar archives by hand. write_tar_gz walks the entries in order and passes
 * each one to put_entry. put_entry builds a 512-byte ustar header, writes the content and pads it
 * to a 512-byte boundary. Every write goes through put, so a short gzwrite throws. Link entries
 * carry their target in the header and no data, while other entries carry their content as data.
 * Two zero blocks close the archive.
 */
#include "testing/tar_builder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tolvane::update::testing {
namespace {

void octal_field(char* field, std::size_t width, unsigned long long value) {
  // Fills width-1 zero-padded octal digits and a NUL; for example, width 8 and 0755 gives
  // "0000755".
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

void put(gzFile file, const char* data, std::size_t length) {
  if (length > 0 && gzwrite(file, data, static_cast<unsigned>(length)) != static_cast<int>(length)) {
    throw std::runtime_error("gzwrite failed");
  }
}

void put_entry(gzFile file, char type, const std::string& name, const std::string& link, const std::string& data) {
  std::array<char, 512> header{};
  std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  octal_field(header.data() + 100, 8, type == '5' ? 0755 : 0644);
  octal_field(header.data() + 108, 8, 0);
  octal_field(header.data() + 116, 8, 0);
  octal_field(header.data() + 124, 12, data.size());
  octal_field(header.data() + 136, 12, 0);
  header[156] = type;
  std::memcpy(header.data() + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(header.data() + 257, "ustar\0" "00", 8);
  // The checksum is summed with its own field set to spaces. snprintf then writes six digits and a
  // NUL, so the field's eighth byte stays a space.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  put(file, header.data(), header.size());
  put(file, data.data(), data.size());
  std::array<char, 512> zeros{};
  // Pads to the next 512-byte boundary: 1000 bytes of data need 24 zeros, and 512 bytes need none.
  put(file, zeros.data(), (512 - data.size() % 512) % 512);
}

}  // namespace

void write_tar_gz(const std::filesystem::path& archive, const std::vector<TarEntry>& entries) {
  gzFile file = gzopen(archive.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("gzopen failed");
  for (const TarEntry& entry : entries) {
    bool is_link = entry.type == '1' || entry.type == '2';
    put_entry(file, entry.type, entry.name, is_link ? entry.content : "", is_link ? "" : entry.content);
  }
  std::array<char, 1024> end{};
  put(file, end.data(), end.size());
  gzclose(file);
}

}  // namespace tolvane::update::testing
