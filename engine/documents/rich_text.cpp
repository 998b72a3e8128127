/*
 * Turns the editor's HTML fragment into styled runs in two passes. structure rewrites block markup
 * (list items, br, and closing p, div, blockquote and heading tags) into newlines and tidies the
 * surrounding blanks, leaving every other tag in place. parse_rich_text then walks what remains,
 * switching bold, italic, underline and highlight at each inline tag and starting a new run there.
 * Entities are decoded only when a run is flushed, after tags have been recognised, so an encoded
 * "&lt;b&gt;" prints as text and never acts as a tag.
 */
#include "documents/rich_text.h"

#include <cctype>
#include <cstdlib>

#include "pdf/encoding.h"

namespace tolvane::engine::documents {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// No-break spaces to spaces; zero-width characters and carriage returns out.
std::string clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto at = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
    // Multi-byte sequences are matched at i and skipped whole: ++i or i += 2 here, plus the loop's
    // own step, covers the two-byte and three-byte sequences.
    if (s[i] == '\r') continue;
    if (at("\xC2\xA0")) {
      out += ' ';
      ++i;
    } else if (at("\xE2\x80\x8B") || at("\xE2\x80\x8C") || at("\xE2\x80\x8D") || at("\xEF\xBB\xBF")) {
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A tag starting at s[pos] == '<': its lower-case name, whether it closes,
// and where it ends (one past '>'). Nothing when it is not a tag.
struct Tag {
  std::string name;
  bool closing = false;
  std::size_t end = 0;
  std::string_view body;  // between '<' and '>'
};

bool parse_tag(std::string_view s, std::size_t pos, Tag& tag) {
  std::size_t i = pos + 1;
  tag.closing = i < s.size() && s[i] == '/';
  if (tag.closing) ++i;
  std::size_t name_start = i;
  while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
  // The name must start with a letter, so "a <3 b" or "< b" stays as text.
  if (i == name_start || !std::isalpha(static_cast<unsigned char>(s[name_start]))) return false;
  std::size_t close = s.find('>', i);
  if (close == std::string_view::npos) return false;
  // Only whitespace or '/' may follow the name, so "<b-x>" is not a tag, while "<br/>" and "<em
  // class=...>" are.
  if (i < close && !(s[i] == ' ' || s[i] == '/' || s[i] == '\t' || s[i] == '\n')) return false;
  tag.name.clear();
  for (std::size_t k = name_start; k < i; ++k) tag.name += lower(s[k]);
  tag.end = close + 1;
  tag.body = s.substr(pos + 1, close - pos - 1);
  return true;
}

bool is_block(const std::string& n) {
  return n == "p" || n == "div" || n == "blockquote" || n == "h1" || n == "h2" || n == "h3" || n == "h4" ||
         n == "h5" || n == "h6";
}

// True when the item holds nothing but tags, whitespace and entities decoding to whitespace, as in
// "<li> <br> &nbsp; </li>"; such items are dropped.
bool blank_after_stripping(std::string_view content) {
  std::string text;
  for (std::size_t i = 0; i < content.size();) {
    Tag t;
    if (content[i] == '<' && parse_tag(content, i, t)) {
      i = t.end;
    } else {
      text += content[i++];
    }
  }
  std::string decoded = decode_entities(text);
  for (char c : decoded)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string trim_ws(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// List items and list tags (step 2), then line breaks and blocks (step 3).
std::string structure(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    Tag t;
    if (s[i] != '<' || !parse_tag(s, i, t)) {
      out += s[i++];
      continue;
    }
    // The content runs up to the next li tag, opening or closing. At an opening tag, after stays
    // on it so that item is handled next; at a closing tag, after skips past it.
    if (t.name == "li" && !t.closing) {
      // The item runs to its closing tag (or the end).
      std::size_t j = t.end, end = s.size(), after = s.size();
      while (j < s.size()) {
        Tag u;
        if (s[j] == '<' && parse_tag(s, j, u) && u.name == "li") {
          end = j;
          after = u.closing ? u.end : j;
          break;
        }
        ++j;
      }
      std::string_view content = s.substr(t.end, end - t.end);
      // Tags inside the item are kept for parse_rich_text; only the whitespace around the content
      // is trimmed.
      if (!blank_after_stripping(content)) out += "\xE2\x80\xA2 " + trim_ws(content) + "\n";
      i = after;
    } else if (t.name == "ul" || t.name == "ol" || t.name == "li") {
      i = t.end;
    } else if (t.name == "br") {
      out += '\n';
      i = t.end;
    } else if (is_block(t.name)) {
      if (t.closing) out += '\n';
      i = t.end;
    } else {
      // Other tags, inline or unknown, are copied as written; unknown ones later print as text.
      out.append(s.substr(i, t.end - i));
      i = t.end;
    }
  }
  // Spaces and tabs around line breaks go; at most one empty line in a row.
  std::string tidy;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c == '\n') {
      while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == '\t')) tidy.pop_back();
      tidy += c;
      while (i + 1 < out.size() && (out[i + 1] == ' ' || out[i + 1] == '\t')) ++i;
    } else {
      tidy += c;
    }
  }
  std::string collapsed;
  int newlines = 0;
  for (char c : tidy) {
    newlines = c == '\n' ? newlines + 1 : 0;
    // Up to two newlines in a row are kept, that is one empty line: "A\n\n\n\n\nB" becomes
    // "A\n\nB".
    if (newlines <= 2) collapsed += c;
  }
  while (!collapsed.empty() && std::isspace(static_cast<unsigned char>(collapsed.back()))) collapsed.pop_back();
  return collapsed;
}

bool mentions_hilitecolor(std::string_view body) {
  std::string l;
  for (char c : body) l += lower(c);
  return l.find("hilitecolor") != std::string::npos;
}

}  // namespace

std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    std::size_t semi = s.find(';', i);
    // With no semicolon, or with one more than 12 characters away, the ampersand is kept as a
    // literal.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i];
      continue;
    }
    std::string name;
    // Names are lower-cased, so "&AMP;" and "&#X20AC;" decode too.
    for (char c : s.substr(i + 1, semi - i - 1)) name += lower(c);
    std::string rep;
    if (name == "nbsp") rep = " ";
    else if (name == "amp") rep = "&";
    else if (name == "lt") rep = "<";
    else if (name == "gt") rep = ">";
    else if (name == "quot") rep = "\"";
    else if (name == "#39" || name == "apos") rep = "'";
    else if (name.size() > 1 && name[0] == '#') {
      bool hexa = name[1] == 'x';
      std::string digits = name.substr(hexa ? 2 : 1);
      char* end = nullptr;
      unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hexa ? 16 : 10);
      // The digits must all be consumed and give a code point from 1 to 0x10FFFF; otherwise rep
      // stays empty and the ampersand is kept literally.
      if (!digits.empty() && end && *end == '\0' && cp > 0 && cp <= 0x10FFFF) pdf::append_utf8(rep, static_cast<char32_t>(cp));
    }
    if (rep.empty()) {
      out += s[i];
      continue;
    }
    out += rep;
    i = semi;
  }
  return out;
}

std::vector<StyledRun> parse_rich_text(std::string_view html) {
  std::string text = structure(clean(html));
  std::vector<StyledRun> runs;
  StyledRun current;
  std::string raw;
  auto flush = [&] {
    if (!raw.empty()) {
      // clean runs again after decoding, so a no-break space or zero-width character written as an
      // entity is treated like a literal one. A run that ends up empty is not pushed.
      current.text = clean(decode_entities(raw));
      if (!current.text.empty()) runs.push_back(current);
    }
    raw.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    Tag t;
    if (text[i] != '<' || !parse_tag(text, i, t)) {
      raw += text[i++];
      continue;
    }
    const std::string& n = t.name;
    // Only these tags change the style; any other tag left by structure goes into the run's text
    // verbatim.
    bool inline_tag = n == "strong" || n == "b" || n == "em" || n == "i" || n == "u" || n == "mark" || n == "span";
    if (!inline_tag) {
      raw.append(text, i, t.end - i);
      i = t.end;
      continue;
    }
    // Every inline tag ends the current run, even one that changes nothing, so
    // "<span>simple</span>" stands as a run of its own.
    flush();
    bool on = !t.closing;
    // Opening tags set their flag and closing tags clear it. A closing span never clears
    // highlight; only a closing mark does.
    if (n == "strong" || n == "b") current.bold = on;
    else if (n == "em" || n == "i") current.italic = on;
    else if (n == "u") current.underline = on;
    else if (n == "mark") current.highlight = on;
    else if (n == "span" && on && mentions_hilitecolor(t.body)) current.highlight = true;
    i = t.end;
  }
  flush();
  return runs;
}

}  // namespace tolvane::engine::documents
