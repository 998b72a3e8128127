/*
 * Rewrites HTML in one left-to-right pass into escaped text whose only markup is <p>, </p> and
 * <br/>. Cleaner keeps a read position, an output buffer and a flag for an open paragraph. run
 * copies text and character references and hands each '<' to markup, which skips comments,
 * declarations and processing instructions and passes tags to tag. A tag naming a content-dropping
 * element makes skip_to_end_tag jump to that element's end tag. run closes any paragraph left open
 * at the end.
 */
#include "mail/html_body.h"

#include <array>
#include <cctype>

namespace tolvane::server::mail {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Elements whose content a reader never sees as text of the message.
bool drops_content(std::string_view name) {
  // Compared against names already lowercased in tag, so the list is in lower case.
  static constexpr std::array<std::string_view, 17> kNames = {
      "script", "style",   "head",     "title", "textarea", "xmp",  "iframe", "noembed", "noframes",
      "noscript", "template", "object", "applet", "svg",    "math", "select", "frameset"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

// Length of a well-formed character reference at the start of `s` ("&amp;",
// "&#39;", "&#x27;"), or 0.
std::size_t reference_length(std::string_view s) {
  std::size_t i = 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t start = i;
    // Accepts at most seven digits, or a name of at most 32 letters and digits that starts with a
    // letter, and requires a ';' after it. "&#233;" and "&nbsp;" both give 6, while "&bogus "
    // gives 0.
    while (i < s.size() && i - start < 7 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) : std::isdigit(static_cast<unsigned char>(s[i]))))
      ++i;
    if (i == start) return 0;
  } else {
    std::size_t start = i;
    if (i >= s.size() || !is_alpha(s[i])) return 0;
    while (i < s.size() && i - start < 32 && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
  }
  return i < s.size() && s[i] == ';' ? i + 1 : 0;
}

class Cleaner {
 public:
  explicit Cleaner(std::string_view in) : in_(in) { out_.reserve(in.size()); }

  // Text is copied, except that '>' and '"' become references and NUL bytes are dropped. An '&'
  // that does not start a well-formed reference becomes "&amp;".
  std::string run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '<') {
        markup();
      } else if (c == '&') {
        std::size_t n = reference_length(in_.substr(pos_));
        if (n) {
          out_.append(in_.substr(pos_, n));
          pos_ += n;
        } else {
          out_ += "&amp;";
          ++pos_;
        }
      } else {
        if (c == '>') out_ += "&gt;";
        else if (c == '"') out_ += "&quot;";
        else if (c != '\0') out_.push_back(c);
        ++pos_;
      }
    }
    // Closes a paragraph the input left open, so "<p>a" gives "<p>a</p>".
    if (open_paragraph_) out_ += "</p>";
    return std::move(out_);
  }

 private:
  // Reads past the end as NUL, so lookahead checks need no separate bounds test.
  char at(std::size_t i) const { return i < in_.size() ? in_[i] : '\0'; }

  bool starts_with(std::size_t i, std::string_view s) const { return in_.substr(i, s.size()) == s; }

  // Moves past the next '>' from `i`, or to the end.
  void skip_past(char end, std::size_t i) {
    std::size_t found = in_.find(end, i);
    pos_ = found == std::string_view::npos ? in_.size() : found + 1;
  }

  // `pos_` is on '<'.
  void markup() {
    // Dispatches on the character after '<'. '!' and '?' forms are skipped to their end, '/' plus
    // a letter is an end tag, and "</>" vanishes. Other "</" forms are skipped to '>', and a
    // letter starts a tag. Anything else leaves '<' as "&lt;", so "1 < 2" stays text.
    char next = at(pos_ + 1);
    if (next == '!') {
      if (starts_with(pos_, "<!--")) {
        std::size_t end = in_.find("-->", pos_ + 4);
        pos_ = end == std::string_view::npos ? in_.size() : end + 3;
      } else {
        skip_past('>', pos_ + 2);
      }
      return;
    }
    if (next == '?') return skip_past('>', pos_ + 2);
    if (next == '/') {
      if (is_alpha(at(pos_ + 2))) return tag(pos_ + 2, true);
      if (at(pos_ + 2) == '>') {
        pos_ += 3;
        return;
      }
      return skip_past('>', pos_ + 2);
    }
    if (is_alpha(next)) return tag(pos_ + 1, false);
    out_ += "&lt;";
    ++pos_;
  }

  // A start or end tag whose name begins at `i`: its name, then its
  // attributes, skipped with their quoted values, up to the closing '>'.
  void tag(std::size_t i, bool closing) {
    std::string name;
    while (i < in_.size() && !is_space(in_[i]) && in_[i] != '/' && in_[i] != '>') {
      // The name is lowercased and capped at 16 characters, while the scan still runs to the
      // name's end.
      if (name.size() < 16) name.push_back(lower(in_[i]));
      ++i;
    }
    while (i < in_.size() && in_[i] != '>') {
      if (in_[i] == '=') {
        ++i;
        while (i < in_.size() && is_space(in_[i])) ++i;
        // A quoted value is jumped over whole, so a '>' inside it, as in alt='a > b', does not end
        // the tag. A quote that is never closed runs to the end of the input.
        if (i < in_.size() && (in_[i] == '"' || in_[i] == '\'')) {
          std::size_t end = in_.find(in_[i], i + 1);
          i = end == std::string_view::npos ? in_.size() : end + 1;
          continue;
        }
      }
      ++i;
    }
    if (i >= in_.size()) {
      pos_ = in_.size();  // a tag cut off by the end is no text
      return;
    }
    pos_ = i + 1;
    // End tags other than </p> produce nothing. A </p> with no paragraph open is dropped, which
    // keeps paragraphs balanced.
    if (closing) {
      if (name == "p" && open_paragraph_) {
        out_ += "</p>";
        open_paragraph_ = false;
      }
      return;
    }
    // A new <p> closes the previous one first, so "<p>a<p>b" gives "<p>a</p><p>b</p>".
    if (name == "p") {
      if (open_paragraph_) out_ += "</p>";
      out_ += "<p>";
      open_paragraph_ = true;
    } else if (name == "br") {
      out_ += "<br/>";
    } else if (name == "plaintext") {
      pos_ = in_.size();
    } else if (drops_content(name)) {
      // The element's content is skipped up to its end tag. run then reads that end tag as an
      // ordinary closing tag, which outputs nothing.
      skip_to_end_tag(name);
    }
  }

  // Leaves `pos_` on the "</name" that ends the element, or at the end.
  void skip_to_end_tag(const std::string& name) {
    for (std::size_t i = pos_; (i = in_.find("</", i)) != std::string_view::npos; i += 2) {
      std::size_t k = 0;
      while (k < name.size() && lower(at(i + 2 + k)) == name[k]) ++k;
      char after = at(i + 2 + k);
      // Matches case-insensitively, and only when the name is followed by a space, '/', '>' or the
      // end, so "</scr" inside a script does not end it. With no match, the rest of the input is
      // dropped.
      if (k == name.size() && (is_space(after) || after == '/' || after == '>' || after == '\0')) {
        pos_ = i;
        return;
      }
    }
    pos_ = in_.size();
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  bool open_paragraph_ = false;
};

}  // namespace

std::string clean_html_body(std::string_view html) { return Cleaner(html).run(); }

}  // namespace tolvane::server::mail
