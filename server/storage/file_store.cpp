/*
 * Keeps each object's bytes as one file and makes every change appear whole or not at all. stage
 * writes the bytes to a fresh file in the owner-only ".tmp" folder under the root and returns a
 * Staged that unlinks that temporary name when destroyed. publish hard-links it to
 * {root}/{bucket}/{name}, so the published file outlives the Staged. Removal renames files into
 * the temporary folder, then either unlinks them on commit or links them back from its destructor,
 * so a removal abandoned before commit leaves the files in place.
 */
#include "storage/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/ids.h"

namespace tolvane::server::storage {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it on scope exit. close() sets -1 so the destructor does not
// close it a second time.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (a late write error) is seen.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error("stockage de fichiers : " + what + " : " + std::strerror(err));
}

// Makes a new directory entry durable; a failure here only weakens
// durability after a crash, so it is not reported.
void sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

// create_directories on the temporary folder also creates the root. Both are then set to
// owner-only access, replacing any wider mode.
FileStore::FileStore(fs::path root) : root_(std::move(root)), temp_dir_(root_ / ".tmp") {
  fs::create_directories(temp_dir_);
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(temp_dir_, fs::perms::owner_all, fs::perm_options::replace);
}

fs::path FileStore::location(std::string_view bucket, std::string_view name) const {
  return root_ / std::string(bucket) / std::string(name);
}

fs::path FileStore::temp_path() const { return temp_dir_ / ("t-" + random_hex(12)); }

FileStore::Staged::Staged(Staged&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

FileStore::Staged::~Staged() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

FileStore::Staged FileStore::stage(std::string_view bytes) const {
  fs::path p = temp_path();
  // O_EXCL makes a clash with an existing temporary name an error instead of writing into another
  // upload's file.
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("création d'un fichier temporaire impossible", errno);
  Staged staged(p);  // from here on the file is removed on any failure
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at done. EINTR retries the same
  // call.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("écriture impossible", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) fail("écriture impossible", errno);
  // The data is flushed and the close checked before publish links the file under its real name.
  if (fd.close() != 0) fail("écriture impossible", errno);
  return staged;
}

bool FileStore::publish(const Staged& staged, std::string_view bucket, std::string_view name) const {
  fs::path target = location(bucket, name);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // A file where a folder is needed ("a" taken, "a/b" asked): the name is taken.
  if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) return false;
  if (ec) fail("création du dossier impossible", ec.value());
  // link() refuses an existing name atomically, unlike rename().
  if (::link(staged.path().c_str(), target.c_str()) != 0) {
    // ENOTDIR means a file sits where a folder of the path should be, so the name counts as taken,
    // as with EEXIST.
    if (errno == EEXIST || errno == ENOTDIR) return false;
    fail("publication du fichier impossible", errno);
  }
  sync_directory(target.parent_path());
  return true;
}

void FileStore::unpublish(std::string_view bucket, std::string_view name) const {
  ::unlink(location(bucket, name).c_str());
}

std::optional<std::string> FileStore::read(std::string_view bucket, std::string_view name) const {
  fs::path p = location(bucket, name);
  // O_NOFOLLOW makes a symlink at the last component fail with ELOOP, which is answered as no
  // file, like a missing name.
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
    fail("lecture impossible", errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("lecture impossible", errno);
  // A directory at the name opens, for example "u1" when "u1/a.png" exists, but is answered as no
  // such file.
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("lecture impossible", errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool FileStore::Removal::set_aside(std::string_view bucket, std::string_view name) {
  fs::path original = store_.location(bucket, name);
  fs::path aside = store_.temp_path();
  // The aside path is inside the root's temporary folder, so the rename is a single move on one
  // file system. ENOENT or ENOTDIR means there is nothing to set aside.
  if (::rename(original.c_str(), aside.c_str()) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail("suppression impossible", errno);
  }
  moved_.emplace_back(std::move(original), std::move(aside));
  return true;
}

void FileStore::Removal::commit() {
  committed_ = true;
  for (const auto& [original, aside] : moved_) ::unlink(aside.c_str());
}

FileStore::Removal::~Removal() {
  if (committed_) return;
  // Put files back without replacing anything that took their name since.
  for (const auto& [original, aside] : moved_) {
    // link fails when the original name was taken meanwhile. The set-aside file then stays in the
    // temporary folder.
    if (::link(aside.c_str(), original.c_str()) == 0) ::unlink(aside.c_str());
  }
}

}  // namespace tolvane::server::storage
