/*
 * Breaks a paragraph into lines using the standard font metrics. Wrapper walks each run's bytes
 * and splits them into stretches of spaces and of other bytes. Non-space fragments gather in word_
 * across run boundaries, so one word may mix faces, while spaces wait in spaces_ until the next
 * word decides whether they are kept. flush_word puts the word on the current line or opens a new
 * one, append merges contiguous bytes of one run into a single piece, and end_line starts a fresh
 * line. natural_width, line_advance and baseline_offset derive widths and vertical metrics from
 * the same paragraph.
 */
#include "layout/text_wrap.h"

#include <limits>
#include <string_view>

#include "pdf/encoding.h"

namespace tolvane::engine::layout {

namespace {

const pdf::FontMetrics& metrics() { return pdf::FontMetrics::standard(); }

struct Frag {
  std::size_t run;
  std::size_t begin, end;  // byte range in the run
  double width;
};

class Wrapper {
 public:
  Wrapper(const Paragraph& p, double max_width) : p_(p), max_(max_width) {}

  std::vector<TextLine> run() {
    for (std::size_t r = 0; r < p_.runs.size(); ++r) {
      const std::string& b = p_.runs[r].bytes;
      std::size_t i = 0;
      while (i < b.size()) {
        char c = b[i];
        // A hard break ends the line even when it is empty, so "un\n\ndeux" gives three lines;
        // spaces before the break are dropped.
        if (c == '\n') {
          flush_word();
          end_line();
          spaces_.clear();
          ++i;
          continue;
        }
        std::size_t j = i;
        bool is_space = c == ' ';
        while (j < b.size() && b[j] != '\n' && (b[j] == ' ') == is_space) ++j;
        if (is_space) {
          flush_word();
          spaces_.push_back(frag(r, i, j));
        } else {
          word_.push_back(frag(r, i, j));
        }
        i = j;
      }
    }
    flush_word();
    // Pending spaces after the last word are never appended, and a paragraph that ends in a break
    // adds no empty last line.
    if (!line_.pieces.empty()) end_line();
    return std::move(lines_);
  }

 private:
  Frag frag(std::size_t r, std::size_t b, std::size_t e) const {
    const Run& run = p_.runs[r];
    return {r, b, e, metrics().width(run.font, std::string_view(run.bytes).substr(b, e - b), p_.size, p_.char_space)};
  }

  // A word held by non-breaking spaces (an amount) overflows rather than
  // being cut.
  bool joined(const std::vector<Frag>& fs) const {
    for (const auto& f : fs)
      if (std::string_view(p_.runs[f.run].bytes).substr(f.begin, f.end - f.begin).find('\xA0') != std::string_view::npos)
        return true;
    return false;
  }

  static double total(const std::vector<Frag>& fs) {
    double w = 0;
    for (const auto& f : fs) w += f.width;
    return w;
  }

  void append(const Frag& f) {
    const std::string& bytes = p_.runs[f.run].bytes;
    // last_end_ is reset to the maximum at each line end, so the first fragment of a line always
    // opens a new piece.
    if (!line_.pieces.empty() && line_.pieces.back().run == f.run &&
        last_end_ == f.begin) {
      line_.pieces.back().bytes.append(bytes, f.begin, f.end - f.begin);
      line_.pieces.back().width += f.width;
    } else {
      line_.pieces.push_back({f.run, bytes.substr(f.begin, f.end - f.begin), line_.width, f.width});
    }
    last_end_ = f.end;
    line_.width += f.width;
  }

  void flush_word() {
    if (word_.empty()) return;
    double ww = total(word_);
    // Spaces at the start of a line are dropped, and so are spaces before a word that moves to the
    // next line.
    if (line_.pieces.empty()) {
      spaces_.clear();
    } else if (line_.width + total(spaces_) + ww > max_) {
      end_line();
      spaces_.clear();
    }
    for (const auto& s : spaces_) append(s);
    spaces_.clear();
    // A word is cut only when it stands alone on a line and still does not fit; a joined word
    // overflows instead.
    if (line_.pieces.empty() && ww > max_ && !joined(word_))
      break_word();
    else
      for (const auto& f : word_) append(f);
    word_.clear();
  }

  // A word longer than the line: cut it between characters.
  void break_word() {
    for (const auto& f : word_) {
      const std::string& bytes = p_.runs[f.run].bytes;
      bool utf8 = pdf::is_fallback(p_.runs[f.run].font);
      for (std::size_t i = f.begin, next = i; i < f.end; i = next) {
        // Fallback runs hold UTF-8: a character is cut whole.
        next = i;
        if (utf8)
          pdf::next_code_point(bytes, next);
        else
          ++next;
        Frag one = frag(f.run, i, next);
        // The line ends before a character that would overflow it, but never while the line is
        // empty, so each line holds at least one character. E.g. ten letters of 5.56 at width 20
        // give three per line and four lines.
        if (!line_.pieces.empty() && line_.width + one.width > max_) end_line();
        append(one);
      }
    }
  }

  void end_line() {
    lines_.push_back(std::move(line_));
    line_ = {};
    last_end_ = std::numeric_limits<std::size_t>::max();
  }

  const Paragraph& p_;
  double max_;
  std::vector<TextLine> lines_;
  TextLine line_;
  std::size_t last_end_ = std::numeric_limits<std::size_t>::max();
  std::vector<Frag> word_, spaces_;
};

}  // namespace

std::vector<TextLine> wrap(const Paragraph& p, double max_width) { return Wrapper(p, max_width).run(); }

double natural_width(const Paragraph& p) {
  double widest = 0;
  for (const auto& l : wrap(p, std::numeric_limits<double>::infinity())) widest = std::max(widest, l.width);
  return widest;
}

double line_advance(const Paragraph& p) {
  return p.size * (p.line_height > 0 ? p.line_height : kNaturalLineHeight);
}

double baseline_offset(const Paragraph& p) {
  double asc = metrics().ascent(Font::Regular), desc = metrics().descent(Font::Regular);
  // Centres the Regular face's ascent-to-descent span in the line advance and adds the ascent,
  // whatever faces the runs use.
  return (line_advance(p) - (asc - desc) * p.size) / 2 + asc * p.size;
}

}  // namespace tolvane::engine::layout
