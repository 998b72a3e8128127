#include "config/keys.h"

#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvane::server::config {

namespace fs = std::filesystem;

namespace {

std::string random_base62(std::size_t n) {
  static const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  while (out.size() < n) out.push_back(alphabet[randombytes_uniform(62)]);
  return out;
}

std::string read_or_create(const fs::path& path, const std::string& fresh) {
  if (fs::exists(path)) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string v = ss.str();
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
    if (v.empty()) throw std::runtime_error("empty key file " + path.string());
    // Tighten a file whose mode was loosened by hand.
    ::chmod(path.c_str(), 0600);
    return v;
  }
  fs::path tmp = path;
  tmp += ".tmp";
  {
    // Created owner-only before anything is written into it.
    mode_t old = ::umask(0077);
    std::ofstream out(tmp, std::ios::trunc);
    ::umask(old);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out << fresh << "\n";
  }
  ::chmod(tmp.c_str(), 0600);
  fs::rename(tmp, path);
  return fresh;
}

}  // namespace

Keys load_or_create_keys(const Settings& s) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  fs::path dir = s.data_dir;
  std::error_code ec;
  if (!fs::exists(dir)) {
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create data folder " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
  }
  Keys k;
  k.jwt_secret = !s.jwt_secret.empty() ? s.jwt_secret : read_or_create(dir / "jwt_secret", random_base62(64));
  k.anon_key = !s.anon_key.empty() ? s.anon_key : read_or_create(dir / "anon_key", "sb_publishable_" + random_base62(31));
  return k;
}

}  // namespace tolvane::server::config
