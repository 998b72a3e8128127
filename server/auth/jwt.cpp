/*
 * Encodes and verifies compact HS256 tokens. base64url_encode and base64url_decode convert each
 * segment without padding. sign_jwt serializes Claims into a fixed payload under a header built
 * once. verify_jwt splits a token into exactly three segments and checks the HMAC over the first
 * two before trusting anything. It then requires the header to name HS256, reads the claims back,
 * and refuses an empty subject or an expiry at or before now.
 */
#include "auth/jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/json.hpp>

namespace tolvane::server::auth {

namespace json = boost::json;

namespace {

// HMAC with SHA-256 yields 32 bytes; out is sized for the largest digest OpenSSL supports, and len
// reports the real length.
std::string hmac_sha256(const std::string& key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

std::string base64url_encode(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // An upper bound: unpadded output never exceeds four characters per started three-byte group.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Full three-byte groups become four characters; a tail of one or two bytes becomes two or three
  // characters, with no '=' padding. For example, the single byte 'M' (0x4D) gives "TQ".
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63]};
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63]};
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  // A remainder of one character carries only six bits, not a whole byte, so no valid encoding has
  // that length; remainders of two or three give one or two bytes.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0) return std::nullopt;
    // Each character adds six bits, and a byte is emitted as soon as eight are pending, taken from
    // just above the bits still waiting. High bits shift off the unsigned buffer without effect,
    // since only the low bits are read, and bits left over after the last character are dropped.
    buf = (buf << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buf >> bits) & 0xff));
    }
  }
  return out;
}

std::string sign_jwt(const Claims& c, const std::string& secret) {
  // Static: the header never changes, so it is encoded once. The payload's aud is always
  // "authenticated".
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  json::object payload{{"sub", c.sub},
                       {"email", c.email},
                       {"role", c.role},
                       {"aud", "authenticated"},
                       {"session_id", c.session_id},
                       {"iat", c.iat},
                       {"exp", c.exp}};
  std::string signing_input = header + "." + base64url_encode(json::serialize(payload));
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

std::optional<Claims> verify_jwt(std::string_view token, const std::string& secret, std::int64_t now) {
  auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  auto d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  auto header = base64url_decode(token.substr(0, d1));
  auto payload = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  auto sig = base64url_decode(token.substr(d2 + 1));
  if (!header || !payload || !sig) return std::nullopt;
  // The MAC is computed over the token text exactly as received, up to the second dot, and
  // compared before any JSON is parsed. The size check comes first because CRYPTO_memcmp compares
  // a fixed length, taking the same time wherever the bytes differ.
  std::string expected = hmac_sha256(secret, token.substr(0, d2));
  if (sig->size() != expected.size() || CRYPTO_memcmp(sig->data(), expected.data(), expected.size()) != 0)
    return std::nullopt;
  boost::system::error_code ec;
  json::value h = json::parse(*header, ec);
  if (ec || !h.is_object()) return std::nullopt;
  // Only our own algorithm: no "none", no algorithm confusion.
  auto* alg = h.as_object().if_contains("alg");
  // Checked even though the MAC already matched, so a header naming none or another algorithm is
  // refused whatever its signature.
  if (!alg || !alg->is_string() || alg->get_string() != "HS256") return std::nullopt;
  json::value p = json::parse(*payload, ec);
  if (ec || !p.is_object()) return std::nullopt;
  const json::object& o = p.as_object();
  Claims c;
  auto text = [&](const char* k) -> std::string {
    auto* v = o.if_contains(k);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  // Missing or non-numeric values give 0; unsigned and floating values are cast, with a double
  // truncated toward zero.
  auto number = [&](const char* k) -> std::int64_t {
    auto* v = o.if_contains(k);
    if (!v) return 0;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
    if (v->is_double()) return static_cast<std::int64_t>(v->get_double());
    return 0;
  };
  c.sub = text("sub");
  c.email = text("email");
  c.role = text("role");
  c.session_id = text("session_id");
  c.iat = number("iat");
  c.exp = number("exp");
  // exp <= now means a token is already dead in the second its exp names, and a missing exp reads
  // as 0 and fails too. iat is read but not checked.
  if (c.sub.empty() || c.exp <= now) return std::nullopt;
  return c;
}

}  // namespace tolvane::server::auth
