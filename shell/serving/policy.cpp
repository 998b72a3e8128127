#include "serving/policy.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace tolvane::shell::serving {

namespace {

// The hosted backend and its live channel, the PISTE gateway (Chorus Pro),
// the publisher's sites, and a backend on this machine.
constexpr std::string_view kConnect =
    "'self' https://*.supabase.co wss://*.supabase.co "
    "https://api.piste.gouv.fr https://sandbox-api.piste.gouv.fr "
    "https://brelane.fr https://www.brelane.fr https://maj.brelane.fr "
    "http://localhost:* http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*";

}  // namespace

std::string content_security_policy(const PolicySources& sources) {
  std::string scripts = "'self' 'wasm-unsafe-eval'";
  for (auto hash : sources.script_hashes)
    if (!hash.empty()) scripts += " " + std::string(hash);
  if (!sources.script_nonce.empty()) scripts += " 'nonce-" + sources.script_nonce + "'";
  std::string connect(kConnect);
  for (const auto& origin : sources.connect)
    if (!origin.empty()) connect += " " + origin;
  // A nonce in style-src would switch off 'unsafe-inline', which the
  // interface's style attributes need; the shell injects no style.
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self' data:; connect-src " +
         connect + "; frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'";
}

std::string new_nonce() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  unsigned char b64[25];
  int n = EVP_EncodeBlock(b64, bytes, sizeof bytes);
  return std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n));
}

std::string origin_of(std::string_view url, bool websocket) {
  std::string_view scheme;
  if (url.rfind("https://", 0) == 0) scheme = websocket ? "wss://" : "https://";
  else if (url.rfind("http://", 0) == 0) scheme = websocket ? "ws://" : "http://";
  else return {};
  std::string_view rest = url.substr(url.find("://") + 3);
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // Only plain host[:port] characters reach the policy.
  if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
                          std::string_view::npos)
    return {};
  return std::string(scheme) + std::string(host);
}

}  // namespace tolvane::shell::serving
