/*
 * Streams a tar archive through zlib's gz reader, which also passes uncompressed input through
 * unchanged, and recreates its files, folders and symbolic links under a destination folder.
 * unpack_tar reads each 512-byte header, checks its checksum and the entry and size limits, and
 * keeps long-name and pax records aside for the next real entry. Writer creates every entry
 * relative to a descriptor of the destination and opens each folder with O_NOFOLLOW. Each branch
 * must consume its entry's body and padding, since the next header follows right after.
 */
#include "tar_unpack.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "update_error.h"

namespace tolvane::update {
namespace {

constexpr std::size_t kBlock = 512;
// Caps the sum of every header's declared size, including metadata records, folders and links.
constexpr std::uint64_t kMaxTotal = 4ull << 30;  // unpacked bytes
constexpr std::size_t kMaxEntries = 200000;
constexpr std::uint64_t kMaxMetadata = 1 << 20;  // long names, pax records

struct GzCloser {
  void operator()(gzFile_s* file) const { gzclose(file); }
};

class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : file_(gzopen(path.c_str(), "rb")) {
    if (!file_) throw UpdateError("archive illisible : " + path.string());
    gzbuffer(file_.get(), 1 << 16);
  }

  // Exactly `length` bytes, or an error: a short archive is a broken one.
  void read(char* data, std::size_t length) {
    while (length > 0) {
      unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(length, 1 << 20));
      int n = gzread(file_.get(), data, chunk);
      // Zero is an early end of stream and a negative count is a decoding error; both stop the
      // unpacking.
      if (n <= 0) throw UpdateError("archive tronquée ou corrompue");
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  void skip(std::uint64_t length) {
    std::array<char, 8192> buffer;
    while (length > 0) {
      std::size_t chunk = std::min<std::uint64_t>(length, buffer.size());
      read(buffer.data(), chunk);
      length -= chunk;
    }
  }

 private:
  std::unique_ptr<gzFile_s, GzCloser> file_;
};

// Rounds up to whole blocks: a 700-byte body takes 1024 bytes, and an empty one takes 0.
std::uint64_t padded(std::uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

std::string field(const char* data, std::size_t length) {
  return std::string(data, strnlen(data, length));
}

std::uint64_t octal(const char* data, std::size_t length) {
  // A set high bit marks the base-256 number form used for large values, which is refused.
  if (static_cast<unsigned char>(data[0]) & 0x80) throw UpdateError("archive : taille d'entrée hors limites");
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < length && data[i] == ' ') ++i;
  // Leading spaces are skipped, and parsing stops at the first non-octal byte, such as the NUL or
  // space ending the field.
  for (; i < length && data[i] >= '0' && data[i] <= '7'; ++i) {
    value = value * 8 + static_cast<std::uint64_t>(data[i] - '0');
    // Checked at each digit, so the value stops just above 4 GiB, long before it could overflow.
    if (value > kMaxTotal) throw UpdateError("archive : taille d'entrée hors limites");
  }
  return value;
}

bool checksum_ok(const char* header) {
  std::uint64_t stored = octal(header + 148, 8);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The checksum field itself counts as eight spaces, 256 in all, as it did when the sum was
    // computed.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return sum == stored;
}

// The name's parts without "." and empty parts; refuses absolute names and "..".
std::vector<std::string> safe_parts(const std::string& name) {
  if (name.empty() || name.front() == '/') throw UpdateError("archive : chemin absolu refusé : " + name);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Using <= lets the text after the last slash be examined; "./a//b/" gives {"a", "b"}.
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(pos, end - pos);
    // Any ".." is refused, even one that would stay inside, such as "a/../b".
    if (part == "..") throw UpdateError("archive : chemin sortant refusé : " + name);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

// A link may only point down from where it sits.
void check_link_target(const std::string& name, const std::string& target) {
  if (target.empty() || target.front() == '/') throw UpdateError("archive : lien absolu refusé : " + name);
  // Since safe_parts refuses every "..", a relative target that passes always resolves below the
  // link's folder; "." or "./" leave no parts and are refused.
  if (safe_parts(target).empty()) throw UpdateError("archive : lien vide refusé : " + name);
}

// "len key=value\n" records of a pax header.
void read_pax(const std::string& records, std::string& path, std::string& link) {
  std::size_t pos = 0;
  while (pos < records.size()) {
    std::size_t space = records.find(' ', pos);
    if (space == std::string::npos) break;
    std::size_t length = std::strtoull(records.c_str() + pos, nullptr, 10);
    // The length counts the whole record, including digits, space and newline, and must reach past
    // the space and end inside the data.
    if (length <= space - pos || pos + length > records.size()) throw UpdateError("archive : en-tête pax invalide");
    // Drops the digits, the space and the trailing newline: in "20 path=abcdefghijk\n" the record
    // is the 16 characters from "path" on.
    std::string record = records.substr(space + 1, pos + length - space - 2);
    std::size_t equals = record.find('=');
    if (equals != std::string::npos) {
      std::string key = record.substr(0, equals);
      if (key == "path") path = record.substr(equals + 1);
      if (key == "linkpath") link = record.substr(equals + 1);
      // A pax size would override the header's size, which the loop has already used for the
      // limits and for skipping.
      if (key == "size") throw UpdateError("archive : taille pax non prise en charge");
    }
    pos += length;
  }
}

class Writer {
 public:
  explicit Writer(const std::filesystem::path& folder) : root_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (root_ < 0) throw UpdateError("dossier de destination introuvable : " + folder.string());
  }
  ~Writer() { ::close(root_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The folder holding the last part, created as needed; answers its descriptor.
  int parent_of(const std::vector<std::string>& parts) {
    // Duplicated so that each walk owns a descriptor that enter may close, leaving root_ open.
    int dir = ::dup(root_);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) dir = enter(dir, parts[i]);
    return dir;
  }

  void make_directory(const std::vector<std::string>& parts) {
    int dir = parent_of(parts);
    ::close(enter(dir, parts.back()));
  }

  void make_file(const std::vector<std::string>& parts, unsigned mode, std::uint64_t size, Reader& reader) {
    int dir = parent_of(parts);
    // O_EXCL refuses a name already present, such as a second entry with the same name, and
    // O_NOFOLLOW refuses a link at the last part.
    int fd = ::openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    ::close(dir);
    if (fd < 0) throw UpdateError("archive : entrée en double ou impossible à créer : " + parts.back());
    std::array<char, 65536> buffer;
    std::uint64_t left = size;
    try {
      while (left > 0) {
        std::size_t chunk = std::min<std::uint64_t>(left, buffer.size());
        reader.read(buffer.data(), chunk);
        for (std::size_t done = 0; done < chunk;) {
          ssize_t n = ::write(fd, buffer.data() + done, chunk - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) throw UpdateError("archive : écriture impossible : " + parts.back());
          done += static_cast<std::size_t>(n);
        }
        left -= chunk;
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    reader.skip(padded(size) - size);
  }

  void make_link(const std::vector<std::string>& parts, const std::string& target) {
    int dir = parent_of(parts);
    // symlinkat fails when the name exists, so a link never replaces an entry.
    int rc = ::symlinkat(target.c_str(), dir, parts.back().c_str());
    ::close(dir);
    if (rc != 0) throw UpdateError("archive : lien impossible à créer : " + parts.back());
  }

 private:
  // Opens (creating when missing) the folder `name` inside `dir`, never
  // through a link; closes `dir`.
  int enter(int dir, const std::string& name) {
    // An existing entry is accepted here; openat below then refuses it unless it is a real folder
    // rather than a link to one.
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(dir);
      throw UpdateError("archive : dossier impossible à créer : " + name);
    }
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) throw UpdateError("archive : " + name + " n'est pas un dossier");
    return next;
  }

  int root_;
};

}  // namespace

void unpack_tar(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  Reader reader(archive);
  Writer writer(folder);
  std::uint64_t total = 0;
  std::size_t entries = 0;
  std::string long_name, long_link;
  std::array<char, kBlock> header;

  for (;;) {
    reader.read(header.data(), kBlock);
    // The first all-zero block ends the archive; any blocks after it are not read.
    if (std::all_of(header.begin(), header.end(), [](char c) { return c == 0; })) return;
    if (!checksum_ok(header.data())) throw UpdateError("archive corrompue (somme de contrôle)");
    if (++entries > kMaxEntries) throw UpdateError("archive : trop d'entrées");

    char type = header[156];
    std::uint64_t size = octal(header.data() + 124, 12);
    // Sizes add up before the type is known, so metadata and folder sizes count toward the limit
    // too.
    total += size;
    if (total > kMaxTotal) throw UpdateError("archive trop grande une fois dépaquetée");

    // GNU long-name ('L') and long-link ('K') records and pax headers ('x', plus global 'g' ones
    // that are read but ignored) hold data for the next entry and are not entries themselves.
    if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
      if (size > kMaxMetadata) throw UpdateError("archive : en-tête trop long");
      std::string data(size, '\0');
      reader.read(data.data(), size);
      reader.skip(padded(size) - size);
      if (type == 'L') long_name = field(data.data(), data.size());
      if (type == 'K') long_link = field(data.data(), data.size());
      if (type == 'x') read_pax(data, long_name, long_link);
      continue;
    }

    std::string name = long_name;
    if (name.empty()) {
      name = field(header.data(), 100);
      // ustar keeps a prefix apart; GNU's "ustar  " header uses that space otherwise.
      if (std::memcmp(header.data() + 257, "ustar\0", 6) == 0) {
        std::string prefix = field(header.data() + 345, 155);
        if (!prefix.empty()) name = prefix + "/" + name;
      }
    }
    std::string link = long_link.empty() ? field(header.data() + 157, 100) : long_link;
    // Long names apply to one entry only, so they are cleared before that entry is handled.
    long_name.clear();
    long_link.clear();

    std::vector<std::string> parts = safe_parts(name);
    // Masking with 0755 drops setuid, setgid, sticky and write access for group and others.
    unsigned mode = static_cast<unsigned>(octal(header.data() + 100, 8)) & 0755;
    if (parts.empty()) {  // the archive's own root, "./"
      if (type != '5') throw UpdateError("archive : entrée sans nom");
      continue;
    }
    switch (type) {
      case '0':
      case '\0':
        // Owner read and write are always added, so 0444 in the archive becomes 0644.
        writer.make_file(parts, mode | 0600, size, reader);
        break;
      case '5':
        writer.make_directory(parts);
        // Folders and links normally declare size 0, but any declared body is skipped to stay
        // aligned.
        reader.skip(padded(size));
        break;
      case '2':
        check_link_target(name, link);
        writer.make_link(parts, link);
        reader.skip(padded(size));
        break;
      // Hard links ('1'), device files and every other type are refused.
      default:
        throw UpdateError("archive : type d'entrée refusé (" + std::string(1, type) + ") : " + name);
    }
  }
}

}  // namespace tolvane::update
