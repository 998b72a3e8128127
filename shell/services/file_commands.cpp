// fs.write_file: the bytes of a saved document, to a path the save dialog
// returned in this run and to no other.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/services.h"

namespace tolvane::shell::services {

namespace {

std::string error_text(int err) { return std::strerror(err); }

// Beside the target first, then renamed over it: a failed write leaves the
// previous file as it was.
void write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The temporary file sits beside the target so rename stays within one file system; mkstemp
  // replaces the XXXXXX and creates the file readable and writable by its owner only.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw std::runtime_error(error_text(errno));
  // umask can be read only by setting it, so it is set and restored, and the file then gets the
  // permissions a newly created one would.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes where it stopped, and it retries
  // after a signal.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error(error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the name points at it.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(error_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(error_text(err));
  }
}

}  // namespace

void register_files(Commands& commands, ServiceContext& ctx) {
  commands.add("fs.write_file", [&ctx](const boost::json::object& args, Reply reply) {
    const boost::json::string* path = args.contains("path") ? args.at("path").if_string() : nullptr;
    const boost::json::string* data = args.contains("data") ? args.at("data").if_string() : nullptr;
    if (!path || !data) return reply.fail("Chemin ou contenu absent");
    std::string target(*path);
    if (!ctx.saved.allows(target))
      return reply.fail("Ecriture refusee : " + target + " n'a pas ete choisi dans la boite d'enregistrement");
    // Room for the decoded bytes: 8 Base64 characters decode to at most 6 bytes, and 8*3/4+3 gives
    // 9.
    std::vector<unsigned char> bytes(data->size() * 3 / 4 + 3);
    std::size_t size = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), data->data(), data->size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
      return reply.fail("Contenu de fichier invalide");
    bytes.resize(size);
    // A failure here throws; Commands::call catches it and fails the call with the system's
    // message.
    write_whole_file(target, bytes);
    reply.ok();
  });
}

}  // namespace tolvane::shell::services
