/*
 * Produces well-formed XML text. escape_xml walks the input one UTF-8 sequence at a time using
 * utf8_length, replacing each invalid byte and escaping markup characters. XmlWriter appends
 * everything to one string and keeps a stack of open element names. The depth of that stack sets
 * the two-space indentation, and close pops the names in reverse order. finish hands over the text
 * only when every element has been closed.
 */
#include "facturx/xml_writer.h"

#include <stdexcept>

namespace tolvane::engine::facturx {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // The lead byte gives the length. Example: 0xC3 gives 2 and 0xE2 gives 3, while a continuation
  // byte 0x80–0xBF in lead position gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Lead bytes 0xC0 and 0xC1 could only encode code points below U+0080.
  if (n == 2 && c < 0xC2) return 0;                              // overlong
  if (n == 3 && c == 0xE0 && byte(i + 1) < 0xA0) return 0;       // overlong
  if (n == 3 && c == 0xED && byte(i + 1) >= 0xA0) return 0;      // surrogates
  if (n == 3 && c == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
  // F5 and above, or F4 followed by 0x90 or more, lie beyond U+10FFFF; F0 with a second byte below
  // 0x90 is overlong.
  if (n == 4 && (c > 0xF4 || (c == 0xF0 && byte(i + 1) < 0x90) || (c == 0xF4 && byte(i + 1) >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8_length(text, i);
    // Only the one bad byte is replaced, and the next byte is examined afresh. Example: "\xC3("
    // yields U+FFFD then "(".
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n == 1) {
      char c = text[i];
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
          // Other bytes below 0x20 are dropped rather than replaced.
          if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(c);
      }
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

XmlWriter::XmlWriter() : out_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

// Two spaces per open element: a tag written inside two open elements gets four.
void XmlWriter::indent() { out_.append(open_.size() * 2, ' '); }

// The tag is left unterminated so that open and leaf can finish it with ">" or "/>". Element and
// attribute names are written as given, without escaping.
void XmlWriter::start_tag(std::string_view name, Attributes attributes) {
  indent();
  out_ += '<';
  out_ += name;
  for (const auto& [key, value] : attributes) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    out_ += escape_xml(value);
    out_ += '"';
  }
}

void XmlWriter::open(std::string_view name, Attributes attributes) {
  start_tag(name, attributes);
  out_ += ">\n";
  open_.emplace_back(name);
}

void XmlWriter::close() {
  if (open_.empty()) throw std::logic_error("XmlWriter::close without open");
  // The name is moved out before pop_back, which would destroy it.
  std::string name = std::move(open_.back());
  open_.pop_back();
  indent();
  out_ += "</" + name + ">\n";
}

void XmlWriter::leaf(std::string_view name, std::string_view text, Attributes attributes) {
  start_tag(name, attributes);
  // Empty text gives a self-closing element, so an empty value and no value produce the same
  // output.
  if (text.empty()) {
    out_ += "/>\n";
    return;
  }
  out_ += '>';
  out_ += escape_xml(text);
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void XmlWriter::comment(std::string_view text) {
  indent();
  std::string safe(text);
  // XML comments may not contain "--". Example: "a---b" becomes "a- -b" after one replacement, and
  // the loop rescans until none is left.
  for (std::size_t p; (p = safe.find("--")) != std::string::npos;) safe.replace(p, 2, "- ");
  out_ += "<!-- " + safe + " -->\n";
}

std::string XmlWriter::finish() {
  if (!open_.empty()) throw std::logic_error("XmlWriter::finish with open elements");
  // The buffer is moved out, so the writer is spent after one call.
  return std::move(out_);
}

}  // namespace tolvane::engine::facturx
