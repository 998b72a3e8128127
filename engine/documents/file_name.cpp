/*
 * Builds file names from arbitrary text. safe_file_name first repairs the text, then walks it by
 * code point. Along the way it folds accented Latin letters to their base letters and turns
 * forbidden characters and every kind of white space into single underscores. It then trims the
 * end and cuts the name at 120 characters. The two document helpers add the kind prefix and the
 * .pdf extension after that cut.
 */
#include "documents/file_name.h"

#include "documents/numbers.h"
#include "documents/text_repair.h"
#include "pdf/encoding.h"

namespace tolvane::engine::documents {

namespace {

// Base letter of the accented Latin letters (U+00C0..U+017F), 0 when the
// character has no decomposition.
char32_t strip_accent(char32_t c) {
  static constexpr char kLatin1[] =  // U+00C0..U+00FF
      "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY\0\0aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y";
  static constexpr char kExtA[] =  // U+0100..U+017F
      "AaAaAaCcCcCcCcDd\0\0EeEeEeEeEeGgGgGgGgHh\0\0IiIiIiIiI\0\0\0JjKk\0LlLlLl\0\0\0\0NnNnNn\0\0\0OoOoOo\0\0RrRrRrSsSsSsSsTtTt\0\0UuUuUuUuUuUuWwYyYZzZzZz\0";
  // Each table is indexed by the offset from its first code point, and a zero entry means the
  // character is kept as it is.
  if (c >= 0xC0 && c <= 0xFF) return static_cast<unsigned char>(kLatin1[c - 0xC0]);
  if (c >= 0x100 && c <= 0x17F) return static_cast<unsigned char>(kExtA[c - 0x100]);
  return 0;
}

bool forbidden(char32_t c) {
  return c < 32 || c == '<' || c == '>' || c == ':' || c == '/' || c == '\\' || c == '|' || c == '?' || c == '*' ||
         c == '"';
}

bool white(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x202F ||
         c == 0x2007 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || c == 0xFEFF || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::string repaired = repair_text(name);
  std::u32string chars;
  std::size_t pos = 0;
  while (pos < repaired.size()) {
    char32_t c = pdf::next_code_point(repaired, pos);
    // next_code_point has already moved pos past the character, so continue just drops it. A
    // decomposed accent vanishes and its base letter stays.
    if (c >= 0x300 && c <= 0x36F) continue;  // combining accents
    if (char32_t base = strip_accent(c)) c = base;
    if (forbidden(c) || white(c)) c = ' ';
    // Leading spaces are dropped and runs collapse to one, so "  a  b" keeps "a b".
    if (c == ' ' && (chars.empty() || chars.back() == ' ')) continue;
    chars += c;
  }
  while (!chars.empty() && (chars.back() == ' ' || chars.back() == '.')) chars.pop_back();
  std::string out;
  std::size_t kept = 0;
  for (char32_t c : chars) {
    // The cut counts code points, not bytes: a 130-character name keeps 120.
    if (kept++ == 120) break;
    pdf::append_utf8(out, c == ' ' ? U'_' : c);
  }
  return out;
}

std::string devis_pdf_file_name(const model::Devis& d) {
  // The prefix and extension are added after the cut, so the extension always survives.
  return "Devis_" + safe_file_name(display_number(d.numero)) + ".pdf";
}

std::string facture_pdf_file_name(const model::Facture& f) {
  return (f.is_credit_note() ? "Avoir_" : "Facture_") + safe_file_name(display_number(f.numero)) + ".pdf";
}

}  // namespace tolvane::engine::documents
