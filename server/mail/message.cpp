/*
 * Checks the fields of an outgoing mail and builds it as MIME text. mail_problem rejects
 * addresses, copies, the subject and names that could break header lines. to_mime does no checking
 * of its own: it places addresses in headers as given, encodes a non-ASCII subject and sender name
 * as RFC 2047 words, and writes the HTML body in base64. Without an attachment the message is a
 * single text/html part. With one, it is multipart/mixed, holding the body and the attachment,
 * whose name is given both in plain ASCII and in RFC 2231 form.
 */
#include "mail/message.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/ids.h"

namespace tolvane::server::mail {

namespace {

// Standard base64 with '=' padding, wrapped with CRLF after every `line` output characters. A
// `line` of 0 gives one unbroken string. "Ma" (0x4D 0x61) yields "TWE=". A final partial line also
// ends with CRLF.
std::string base64(std::string_view in, std::size_t line = 76) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t col = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (line && ++col == line) {
      out += "\r\n";
      col = 0;
    }
  };
  std::size_t i = 0;
  // Full three-byte groups come first. `i + 2 < size` stops before a remainder of one or two
  // bytes, which is padded below.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    put(t[v >> 18]), put(t[(v >> 12) & 63]), put(t[(v >> 6) & 63]), put(t[v & 63]);
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    put(t[v >> 18]), put(t[(v >> 12) & 63]), put('='), put('=');
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    put(t[v >> 18]), put(t[(v >> 12) & 63]), put(t[(v >> 6) & 63]), put('=');
  }
  if (line && col) out += "\r\n";
  return out;
}

// Only printable ASCII passes: a control byte, DEL or any byte of a multi-byte UTF-8 character
// fails.
bool ascii_printable(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  return true;
}

// RFC 2047: non-ASCII header text as UTF-8 base64 words.
std::string encoded_word(std::string_view text) {
  // Printable ASCII is returned unchanged, and anything else becomes encoded words.
  if (ascii_printable(text)) return std::string(text);
  std::string out;
  // Words of at most 45 bytes of text stay under the 75-character limit;
  // cut on character boundaries.
  std::size_t i = 0;
  while (i < text.size()) {
    // 45 bytes encode to 60 base64 characters, and the 12 characters of "=?UTF-8?B?" and "?="
    // bring a word to 72. A cut that lands on a UTF-8 continuation byte moves back, keeping each
    // character within one word.
    std::size_t end = std::min(text.size(), i + 45);
    while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Each word after the first goes on a folded line: CRLF followed by a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(i, end - i), 0) + "?=";
    i = end;
  }
  return out;
}

std::string quoted_name(std::string_view name) {
  // A non-ASCII name becomes encoded words instead of a quoted string. An ASCII name is quoted
  // with '"' and '\' escaped, so Martin "MF" becomes "Martin \"MF\"".
  if (!ascii_printable(name)) return encoded_word(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// NUL counts along with CR and LF, since each of them could end or split a header line.
bool has_line_break(std::string_view s) {
  for (char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

}  // namespace

bool is_plain_address(std::string_view a) {
  if (a.empty() || a.size() > 254) return false;
  auto at = a.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  for (char c : a) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '(' || c == ')' ||
        c == '\\' || c == '[' || c == ']')
      return false;
  }
  return a.find('.', at) != std::string_view::npos;
}

std::string address_part(std::string_view text) {
  auto open = text.rfind('<');
  auto close = text.rfind('>');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    return std::string(text.substr(open + 1, close - open - 1));
  auto b = text.find_first_not_of(' ');
  auto e = text.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b, e - b + 1));
}

std::string clean_display_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    auto u = static_cast<unsigned char>(c);
    // Invisible and direction-changing characters (U+200B-U+200F,
    // U+2028-U+202E, U+2066-U+2069) would let a name read otherwise than it is.
    if (u == 0xE2 && i + 2 < name.size()) {
      auto b1 = static_cast<unsigned char>(name[i + 1]), b2 = static_cast<unsigned char>(name[i + 2]);
      if ((b1 == 0x80 && ((b2 >= 0x8B && b2 <= 0x8F) || (b2 >= 0xA8 && b2 <= 0xAE))) ||
          (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    // A 0xC2 lead byte followed by a byte below 0xA0 encodes U+0080 to U+009F, and both bytes
    // become one space.
    if (u == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      ++i;  // C1 controls
      c = ' ';
    } else if (u < 0x20 || u == 0x7f || c == '@' || c == '<' || c == '>' || c == '"' || c == '\\') {
      c = ' ';
    }
    // Runs of spaces collapse to one and leading spaces are dropped, so "  Jean\t\tDupont" gives
    // "Jean Dupont".
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  constexpr std::size_t kMaxName = 64;
  // Cuts to 64 bytes, moving back off UTF-8 continuation bytes so the last character stays whole.
  // Trailing spaces left by the cut are removed below.
  if (out.size() > kMaxName) {
    std::size_t end = kMaxName;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<std::string> mail_problem(const Mail& m) {
  // The checks run in this order, and the message of the first failure is returned. nullopt means
  // every check passed.
  if (!is_plain_address(m.to)) return "Adresse du destinataire invalide : indiquez une seule adresse.";
  if (m.cc.size() > kMaxCopies) return "Trop de copies : " + std::to_string(kMaxCopies) + " adresses au plus.";
  for (const auto& c : m.cc)
    if (!is_plain_address(c)) return "Adresse en copie invalide : une adresse par copie.";
  if (!is_plain_address(m.from_address)) return "Adresse d'expédition du serveur invalide (TOLVANE_MAIL_FROM).";
  if (!m.reply_to.empty() && !is_plain_address(m.reply_to)) return "Adresse de réponse invalide.";
  if (has_line_break(m.subject)) return "L'objet ne doit pas contenir de retour à la ligne.";
  if (has_line_break(m.from_name)) return "Le nom de l'expéditeur ne doit pas contenir de retour à la ligne.";
  // A message without attachment has neither a name nor bytes.
  if (has_line_break(m.attachment_name) || (m.attachment_name.empty() && !m.attachment.empty()))
    return "Nom de pièce jointe invalide.";
  // The subject is capped at 998 bytes, the RFC 5322 line length.
  if (m.subject.size() > 998) return "Objet trop long.";
  return std::nullopt;
}

std::string rfc5322_date_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r gives UTC, which matches the fixed +0000 offset. The day and month names come from
  // strftime under the current C locale.
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

std::string to_mime(const Mail& m, const std::string& message_id, const std::string& date) {
  // '_' never appears in base64 output, so the boundary cannot occur inside the encoded parts.
  std::string boundary = "=_tolvane_" + random_hex(12);
  std::string out;
  // Addresses go inside angle brackets as given, and a display name, if any, goes through
  // quoted_name first.
  out += "From: " + (m.from_name.empty() ? std::string() : quoted_name(m.from_name) + " ") + "<" + m.from_address + ">\r\n";
  out += "To: <" + m.to + ">\r\n";
  if (!m.cc.empty()) {
    out += "Cc: ";
    for (std::size_t i = 0; i < m.cc.size(); ++i) out += (i ? ", <" : "<") + m.cc[i] + ">";
    out += "\r\n";
  }
  if (!m.reply_to.empty()) out += "Reply-To: <" + m.reply_to + ">\r\n";
  out += "Subject: " + encoded_word(m.subject) + "\r\n";
  out += "Date: " + date + "\r\n";
  out += "Message-ID: <" + message_id + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  // With no attachment name and no bytes, the message is a single HTML part with no boundary.
  if (m.attachment_name.empty() && m.attachment.empty()) {
    out += "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += base64("<!doctype html><html><body>" + m.html_body + "</body></html>");
    return out;
  }
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64("<!doctype html><html><body>" + m.html_body + "</body></html>");
  out += "--" + boundary + "\r\n";
  // RFC 2231 keeps accented file names intact; the plain name is a fallback.
  std::string ascii_name;
  std::string encoded_name;
  static const char* hex = "0123456789ABCDEF";
  // Each byte of the name feeds two forms. ascii_name keeps printable ASCII except '"' and '\' and
  // turns everything else into '_'. encoded_name percent-encodes every byte that is not a letter,
  // digit, '.', '-' or '_'. "é.pdf" (bytes C3 A9) gives "__.pdf" and "%C3%A9.pdf".
  for (char c : m.attachment_name) {
    auto u = static_cast<unsigned char>(c);
    bool plain = std::isalnum(u) || c == '.' || c == '-' || c == '_';
    ascii_name.push_back(u < 0x80 && u >= 0x20 && c != '"' && c != '\\' ? c : '_');
    if (plain) encoded_name.push_back(c);
    else {
      encoded_name.push_back('%');
      encoded_name.push_back(hex[u >> 4]);
      encoded_name.push_back(hex[u & 15]);
    }
  }
  out += "Content-Type: " + m.attachment_type + "; name=\"" + ascii_name + "\"\r\n";
  out += "Content-Transfer-Encoding: base64\r\n";
  out += "Content-Disposition: attachment; filename=\"" + ascii_name + "\"; filename*=UTF-8''" + encoded_name + "\r\n\r\n";
  out += base64(m.attachment);
  // The closing boundary, with "--" after it, ends the last part.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace tolvane::server::mail
