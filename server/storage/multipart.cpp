/*
 * Reads multipart/form-data bodies into parts without copying them. multipart_boundary takes the
 * boundary parameter from the Content-Type. parse_multipart walks the body from delimiter to
 * delimiter, reading each part's headers up to the blank line and its content up to the next CRLF
 * plus delimiter. parse_header_value splits a header into its first item and parameters for both
 * steps. Part bodies are views into the body passed in, so that body must outlive the parts.
 */
#include "storage/multipart.h"

#include <strings.h>

#include <cctype>

namespace tolvane::server::storage {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits `a; b=1; c="x;y"` into its first item and its parameters.
struct HeaderValue {
  std::string_view first;
  std::vector<std::pair<std::string, std::string>> params;

  const std::string* param(std::string_view name) const {
    for (const auto& [n, v] : params) {
      if (iequals(n, name)) return &v;
    }
    return nullptr;
  }
};

// `form-data; name="f"; filename="a;b.png"` gives first "form-data" with name=f and
// filename=a;b.png, because a ';' inside quotes belongs to the value. A parameter with no '='
// before the next ';' is skipped, and a backslash in quotes keeps the next character as is. Text
// between a closing quote and the next ';' is dropped. Names are lowercased and values keep their
// case.
HeaderValue parse_header_value(std::string_view v) {
  HeaderValue out;
  std::size_t i = v.find(';');
  out.first = trim(v.substr(0, i));
  while (i != std::string_view::npos && i < v.size()) {
    ++i;  // past ';'
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    std::size_t eq = v.find_first_of("=;", i);
    if (eq == std::string_view::npos || v[eq] == ';') {
      i = eq;
      continue;
    }
    std::string name(trim(v.substr(i, eq - i)));
    std::string value;
    i = eq + 1;
    if (i < v.size() && v[i] == '"') {
      for (++i; i < v.size() && v[i] != '"'; ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        value.push_back(v[i]);
      }
      i = v.find(';', i);
    } else {
      std::size_t end = v.find(';', i);
      value = std::string(trim(v.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end;
    }
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.params.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  HeaderValue v = parse_header_value(content_type);
  if (!iequals(v.first, "multipart/form-data")) return std::nullopt;
  const std::string* b = v.param("boundary");
  // Only boundaries of 1 to 200 bytes are returned.
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return *b;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<FormPart> parts;
  // The first delimiter may follow a preamble; later ones follow a CRLF.
  std::size_t pos;
  // With boundary "X", a body "--X\r\n…" matches at offset 0, while "preamble\r\n--X\r\n…" is
  // found by searching for CRLF plus the delimiter. Either way pos lands just after the delimiter.
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find("\r\n" + delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += 2 + delimiter.size();
  }
  const std::string next_delimiter = "\r\n" + delimiter;
  while (true) {
    // The closing test comes before padding is skipped, so "--" must follow the delimiter
    // directly.
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    // Transport padding may follow a delimiter before its CRLF.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    std::size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) return std::nullopt;
    FormPart part;
    std::string_view headers = body.substr(pos, header_end - pos);
    bool disposition_seen = false;
    while (!headers.empty()) {
      std::size_t eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers.remove_prefix(eol == std::string_view::npos ? headers.size() : eol + 2);
      std::size_t colon = line.find(':');
      // Header lines without a colon are ignored rather than refused.
      if (colon == std::string_view::npos) continue;
      std::string_view name = trim(line.substr(0, colon));
      std::string_view value = trim(line.substr(colon + 1));
      if (iequals(name, "content-disposition")) {
        HeaderValue hv = parse_header_value(value);
        // Any other disposition, such as attachment, invalidates the whole body.
        if (!iequals(hv.first, "form-data")) return std::nullopt;
        disposition_seen = true;
        if (const auto* n = hv.param("name")) part.name = *n;
        if (const auto* f = hv.param("filename")) part.filename = *f;
      } else if (iequals(name, "content-type")) {
        part.content_type = std::string(value);
      }
    }
    // A part without Content-Disposition refuses the whole body, not just that part.
    if (!disposition_seen) return std::nullopt;
    std::size_t content_start = header_end + 4;
    // The content stops before the CRLF that precedes the next delimiter, so that CRLF is not part
    // of the body.
    std::size_t content_end = body.find(next_delimiter, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;
    part.body = body.substr(content_start, content_end - content_start);
    parts.push_back(std::move(part));
    // pos now sits after the delimiter, where the next turn expects either "--" or padding and a
    // CRLF.
    pos = content_end + next_delimiter.size();
  }
}

}  // namespace tolvane::server::storage
