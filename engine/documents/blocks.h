// The blocks quotes and invoices are made of, top to bottom.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/theme.h"
#include "model/records.h"

namespace tolvane::engine::documents {

struct Logo {
  int image = -1;
  double width = 0, height = 0;  // drawn size
};

// What every block of one document shares.
struct Frame {
  const model::Profil& profil;
  Color main;
  std::optional<Logo> logo;
};

// Logo, company identity and legal numbers.
Node header_block(const Frame& f);

// Main-colour band with the title and number at the left and dates at the right.
Node title_band(std::string_view title, std::string_view number, const std::vector<std::string>& right_lines,
                Color main);

// Two light boxes side by side.
Node info_row(Node left, Node right);
Node info_box(std::string_view title, std::vector<Node> content);
std::vector<Node> client_box_content(const std::optional<model::Client>& c);
// Lines in the style of the info boxes' body.
Node box_lines(const std::vector<std::string>& lines);

// Light box of small muted text, one line per entry.
Node mentions_box(const std::vector<std::string>& lines);
Node note_box(std::string_view notes);
// Deposits of an invoice: received or pending.
Node deposits_box(const std::vector<model::Acompte>& acomptes);

// Signature areas of the client and the company, never split.
Node signature_block(std::string_view company);
// Centred legal identity of the company under a rule.
Node company_footer(const model::Profil& p);
Node company_footer_text(std::string_view text);

// "{label}" at the left, "Page {page} / {pages}" at the right.
Node page_footer(std::string_view label, std::size_t page, std::size_t pages);
inline constexpr double kFooterBottom = 24;

}  // namespace tolvane::engine::documents
