/*
 * Builds the closing blocks of a quote or invoice as layout nodes: the legal mentions, the note,
 * the deposit tracking, the signature areas, the company's legal footer and the per-page footer.
 * Two local helpers give the shared looks. light_box makes a rounded, padded box with a bottom
 * margin, and footer_rule_block puts content under a thin rule. Every function returns a fresh
 * Node that the caller places in the document flow.
 */
#include "documents/blocks.h"
#include "documents/formats.h"

namespace tolvane::engine::documents {

namespace {

// The 12-unit bottom margin keeps consecutive boxes, such as mentions followed by a note, apart.
Node light_box(std::vector<Node> content, Color background) {
  Node box = layout::column(std::move(content));
  box.background = background;
  box.radius = 6;
  box.padding = Edges::vh(8, 10);
  box.margin.bottom = 12;
  return box;
}

// The top margin separates the rule from the block above, and the top padding separates the text
// from the rule.
Node footer_rule_block(Node content) {
  Node block = layout::column({std::move(content)});
  block.margin.top = 20;
  block.border_top = {1, colors::rule};
  block.padding.top = 10;
  return block;
}

}  // namespace

Node mentions_box(const std::vector<std::string>& lines) {
  return light_box({lines_node(lines, {.size = 7.5, .color = colors::muted, .line_height = 1.6})}, colors::light);
}

Node note_box(std::string_view notes) {
  return light_box({text_node("Note : " + std::string(notes), {.size = 7.5, .color = colors::note_text, .line_height = 1.6})},
                   colors::note_background);
}

// Each deposit gives one row, such as "label (percent%) - ✓ Reçu", with its amount at the right.
// Any statut other than "recu" reads "En attente".
Node deposits_box(const std::vector<model::Acompte>& acomptes) {
  std::vector<Node> content;
  Node title = text_node("Suivi des acomptes", {.size = 9, .bold = true});
  title.margin.bottom = 6;
  content.push_back(std::move(title));
  for (const auto& a : acomptes) {
    std::string left = a.label + " (" + format_number(a.pourcentage) + "%) - " +
                       (a.statut == "recu" ? "✓ Reçu" : "En attente");
    Node r = layout::row({text_node(left, {.size = 8.5, .color = colors::muted}),
                          text_node(unbreakable(format_amount(a.montant_ttc) + " TTC"), {.size = 8.5})});
    r.justify = layout::Justify::SpaceBetween;
    r.padding = Edges::vh(3, 0);
    content.push_back(std::move(r));
  }
  return light_box(std::move(content), colors::light);
}

Node signature_block(std::string_view company) {
  // Both areas have weight 1, so they share the row's width equally. The rule on top of each is
  // the line to sign on.
  auto area = [](std::vector<Node> content) {
    Node c = layout::column(std::move(content));
    c.weight = 1;
    c.border_top = {1, colors::rule};
    c.padding.top = 6;
    return c;
  };
  Node agree = text_node("Bon pour accord - Signature et cachet client", {.size = 7.2, .color = colors::muted});
  agree.margin.bottom = 14;
  Node left = area({std::move(agree), text_node("Date : _______________", {.size = 7.5, .color = colors::muted})});
  Node right = area({text_node("Signature et cachet " + std::string(company), {.size = 7.2, .color = colors::muted})});
  Node block = layout::row({std::move(left), std::move(right)});
  block.gap = 20;
  block.margin.top = 10;
  // min_height keeps room to sign even though the text in each area is short.
  block.min_height = 46;
  block.keep_together = true;
  // Never alone on a page: what precedes it comes along.
  block.keep_with_previous = true;
  return block;
}

// The first line joins the name with each non-empty legal item using " - ". With only a name and a
// SIRET it reads "Name - SIRET : …".
Node company_footer(const model::Profil& p) {
  std::string first = p.nom;
  if (!p.forme_juridique.empty()) first += " - " + p.forme_juridique;
  if (!p.capital_social.empty()) first += " - Capital : " + p.capital_social;
  if (!p.siret.empty()) first += " - SIRET : " + p.siret;
  if (!p.rcs_ville.empty()) first += " - " + p.rcs_ville;
  std::string second;
  // The address opens the second line only when adresse is set. Otherwise that line starts
  // directly with the first VAT or insurance item present.
  if (!p.adresse.empty()) second = p.adresse + ", " + p.code_postal + " " + p.ville;
  auto add = [&](const std::string& prefix, const std::string& v) {
    if (!v.empty()) second += prefix + v;
  };
  add(" - N° TVA : ", p.tva_intracommunautaire);
  add(" - Assurance déc. : ", p.assurance_decennale_assureur);
  add(" - Police : ", p.assurance_decennale_numero);
  return company_footer_text(first + "\n" + second);
}

Node company_footer_text(std::string_view text) {
  return footer_rule_block(
      text_node(text, {.size = 7, .color = colors::muted, .line_height = 1.6, .align = Align::Center}));
}

// The caller supplies both the page number and the total, so the total must be known before any
// footer is built.
Node page_footer(std::string_view label, std::size_t page, std::size_t pages) {
  TextStyle s{.size = 7, .color = colors::muted};
  Node footer = layout::row({text_node(label, s), text_node("Page " + std::to_string(page) + " / " +
                                                                std::to_string(pages), s)});
  footer.justify = layout::Justify::SpaceBetween;
  footer.border_top = {1, colors::rule};
  footer.padding.top = 6;
  return footer;
}

}  // namespace tolvane::engine::documents
