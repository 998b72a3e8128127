#include "auth/client_address.h"

#include <algorithm>

namespace tolvane::server::auth {

namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// IPv4 peers may be reported in their IPv6-mapped form.
std::string plain(std::string address) {
  if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos) address.erase(0, 7);
  return address;
}

bool is_address(const std::string& a) {
  return !a.empty() && a.size() <= 45 && a.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
}

}  // namespace

std::string client_address(const http::Request& req, const std::vector<std::string>& trusted_proxies) {
  const std::string peer = req.remote == "-" ? std::string() : plain(req.remote);
  auto trusted = [&](const std::string& a) {
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), a) != trusted_proxies.end();
  };
  if (peer.empty() || !trusted(peer)) return peer;
  std::string forwarded = req.header("x-forwarded-for");
  std::string_view rest = forwarded;
  std::string client = peer;
  while (!rest.empty()) {
    auto comma = rest.rfind(',');
    std::string hop = plain(trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    // A hop that is not an address was written by someone we cannot trust:
    // the last trusted hop is all that is known.
    if (!is_address(hop)) break;
    client = hop;
    if (!trusted(hop)) break;
  }
  return client;
}

}  // namespace tolvane::server::auth
