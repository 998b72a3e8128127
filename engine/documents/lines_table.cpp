/*
 * Turns a document's lines into one table node: a dark header row, then one row per line, chosen
 * by the line's kind. Retention lines show only their label and amount. Sections become a tinted
 * full-width band. Sub-sections and free text fill the middle columns with empty cells, and priced
 * lines fill every column. The header, section and sub-section rows are marked `keep_with_next` so
 * that none of them ends a page, and `repeat_first` repeats the header on each page the table
 * spans.
 */
#include "documents/lines_table.h"

#include "documents/formats.h"
#include "documents/rich_text.h"
#include "model/arithmetic.h"

namespace tolvane::engine::documents {

namespace {

// Right padding inside the description cell, so its text stops short of the quantity column.
constexpr double kDescriptionInnerRight = 6;

// Each flag is OR-ed in, so a line's own formatting can only add to the base style. A bold base,
// for example, stays bold.
TextStyle with_line_format(TextStyle s, const model::Ligne& l) {
  s.bold = s.bold || l.texte_gras;
  s.italic = s.italic || l.texte_italique;
  s.underline = s.underline || l.texte_souligne;
  s.highlight = s.highlight || l.texte_surligne;
  return s;
}

// The cell's share of the row width comes from its column's weight. Only the description column
// gets the inner right padding.
Node cell(Node content, const TableColumn& col, bool description) {
  content.weight = col.weight;
  if (description) content.padding.right = kDescriptionInnerRight;
  return content;
}

Node empty_cell(const TableColumn& col, bool description) {
  return cell(text_node("", {}), col, description);
}

// The stripe follows the line's index in `lines`: even indices stay plain and odd ones get the
// light background. The bottom rule and the minimum height of 22 apply to every ordinary row.
Node table_row(std::vector<Node> cells, bool odd) {
  Node r = layout::row(std::move(cells));
  r.padding = Edges::vh(5, 8);
  r.border_bottom = {1, colors::rule};
  r.min_height = 22;
  if (odd) r.background = colors::light;
  return r;
}

Node label_cell(const model::Ligne& l, bool option, const TextStyle& base, const TableColumn& col) {
  return cell(layout::text(line_label(l, option, base)), col, true);
}

// "Avancement 40 % (cumul 70 %)": what a progress invoice bills of the line,
// so that quantity x price x progress reads true.
std::string progress_text(const model::Ligne& l) {
  // With neither value set, it returns empty and the caller prints the plain label. With only a
  // cumul, it prints "Cumul 70 %". With the current progress, it prints "Avancement 40 %" and
  // appends " (cumul 70 %)" when a cumul is set.
  if (!l.avt_actuel && !l.avt_cumul) return {};
  if (!l.avt_actuel) return "Cumul " + format_percent(*l.avt_cumul) + " %";
  std::string s = "Avancement " + format_percent(*l.avt_actuel) + " %";
  if (l.avt_cumul) s += " (cumul " + format_percent(*l.avt_cumul) + " %)";
  return s;
}

}  // namespace

// Weights are relative shares. With VAT they sum to 12.3, so the description gets 7/12.3, about 57
// % of the width. Erasing index 5 removes the "TVA" entry.
std::vector<TableColumn> table_columns(bool with_vat) {
  std::vector<TableColumn> cols = {{"Designation", 7, Align::Left},   {"Qte", 0.7, Align::Center},
                                   {"Unite", 0.75, Align::Center},    {"PU HT", 1.15, Align::Right},
                                   {"Rem.", 0.75, Align::Right},      {"TVA", 0.75, Align::Center},
                                   {"Total", 1.2, Align::Right}};
  if (!with_vat) cols.erase(cols.begin() + 5);
  return cols;
}

// Parts are appended in this order: "OPTION - ", then the line number followed by ". ", then
// either the rich-text runs, each passed with `s`, or the plain description when the HTML is
// absent or empty.
Paragraph line_label(const model::Ligne& l, bool option, const TextStyle& base) {
  TextStyle s = with_line_format(base, l);
  Paragraph p = paragraph(s);
  if (option) append_text(p, "OPTION - ", s);
  if (l.numero_ligne && !l.numero_ligne->empty()) append_text(p, *l.numero_ligne + ". ", s);
  if (l.description_html && !l.description_html->empty()) {
    for (const auto& run : parse_rich_text(*l.description_html)) append_text(p, run.text, s, run);
  } else {
    append_text(p, l.description, s);
  }
  return p;
}

std::string discount_text(const model::Ligne& l) {
  // `remise_value` takes priority over `remise_percent`. A missing, zero, negative or NaN value
  // prints "-", since `!(v > 0)` also rejects NaN. The type "amount" prints in euros; any other
  // type prints a percent, so 10 gives "10%".
  double v = l.remise_value ? *l.remise_value : l.remise_percent.value_or(0);
  if (!(v > 0)) return "-";
  if (l.remise_type == "amount") return format_amount(v);
  return format_number(v) + "%";
}

Node lines_table(const std::vector<model::Ligne>& lines, bool with_vat, Color main) {
  auto cols = table_columns(with_vat);
  std::vector<Node> rows;
  rows.reserve(lines.size() + 1);

  std::vector<Node> header;
  for (std::size_t i = 0; i < cols.size(); ++i)
    header.push_back(cell(text_node(cols[i].header, {.size = 7.5, .color = colors::white, .bold = true, .align = cols[i].align}),
                          cols[i], i == 0));
  Node head = layout::row(std::move(header));
  head.background = colors::table_header;
  head.radius = 4;
  head.round_bottom = false;
  head.padding = Edges::vh(6, 8);
  head.keep_with_next = true;
  rows.push_back(std::move(head));

  const TextStyle label{.size = 8.5, .line_height = 1.4};
  // One option flag per line, indexed like `lines`.
  auto options = model::option_membership(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const model::Ligne& l = lines[i];
    bool option = options[i], odd = i % 2 == 1;
    std::vector<Node> cells;
    cells.reserve(cols.size());
    // Fills every column between the description and the total with an empty cell, so the row
    // keeps one cell per column with or without VAT.
    auto middle = [&] {
      for (std::size_t c = 1; c + 1 < cols.size(); ++c) cells.push_back(empty_cell(cols[c], false));
    };
    auto total = [&](std::string value) {
      cells.push_back(cell(text_node(value, {.size = 8, .bold = true, .align = Align::Right}), cols.back(), false));
    };
    // A retention line has no quantity or price. It shows its styled description, an empty middle
    // and the retained amount in the total column.
    if (l.est_retenue_garantie) {
      Paragraph p = paragraph(with_line_format(label, l));
      append_text(p, l.description, with_line_format(label, l));
      cells.push_back(cell(layout::text(std::move(p)), cols[0], true));
      middle();
      total(unbreakable(format_amount(l.retenue_garantie_montant)));
    } else if (l.type == "section") {
      Node band = layout::row({layout::text(line_label(l, option, {.size = 9, .color = main, .bold = true}))});
      band.children[0].weight = 1;
      band.padding = Edges::vh(7, 8);
      band.border_bottom = {1, colors::rule};
      band.background = main;
      band.alpha = 0x20;
      band.keep_with_next = true;
      rows.push_back(std::move(band));
      continue;
    } else if (l.type == "sous_section") {
      // A sub-section is indented by 8. Its total column shows "Option" for an option line and is
      // blank otherwise.
      Node c = label_cell(l, option, {.size = 8.5, .color = colors::muted, .bold = true}, cols[0]);
      c.padding.left = 8;
      cells.push_back(std::move(c));
      middle();
      total(option ? "Option" : "");
      rows.push_back(table_row(std::move(cells), odd));
      rows.back().keep_with_next = true;
      continue;
    } else if (l.type == "texte") {
      cells.push_back(label_cell(l, option, {.size = 8, .color = colors::muted}, cols[0]));
      middle();
      cells.push_back(empty_cell(cols.back(), false));
    } else {
      // When there is a progress text, the label and a small muted note are stacked in a column
      // inside the one description cell.
      std::string progress = progress_text(l);
      if (progress.empty()) {
        cells.push_back(label_cell(l, option, label, cols[0]));
      } else {
        Node note = text_node(progress, {.size = 7.5, .color = colors::muted});
        note.margin.top = 2;
        cells.push_back(cell(layout::column({layout::text(line_label(l, option, label)), std::move(note)}), cols[0], true));
      }
      auto add = [&](std::size_t c, std::string value, TextStyle s) {
        s.align = cols[c].align;
        cells.push_back(cell(text_node(value, s), cols[c], false));
      };
      add(1, format_quantity(l.quantite), {.size = 8});
      add(2, l.unite, {.size = 8, .color = colors::muted});
      add(3, unbreakable(format_unit_price(l.prix_unitaire_ht)), {.size = 8});
      add(4, unbreakable(discount_text(l)), {.size = 8, .color = colors::muted});
      // Index 5 is used only when the VAT column exists. Without it, the total sits at index 5 and
      // is reached through `cols.back()`.
      if (with_vat) add(5, format_number(l.taux_tva) + "%", {.size = 8, .color = colors::muted});
      // "Option" may go above the amount, the amount itself stays whole.
      std::string amount = unbreakable(format_amount(l.total_ht));
      total(option ? "Option " + amount : amount);
    }
    rows.push_back(table_row(std::move(cells), odd));
  }
  Node table = layout::column(std::move(rows));
  table.repeat_first = true;
  return table;
}

}  // namespace tolvane::engine::documents
