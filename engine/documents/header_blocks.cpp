/*
 * Builds the top of a document as layout nodes: the company header with its logo or initial, the
 * coloured title band, and the grey info boxes set side by side, including the client box. Each
 * function returns a `Node` tree whose widths, weights, margins and colours the layout engine
 * places; calls share nothing beyond the `Frame` and records passed in. Empty fields are dropped
 * one by one through `add_if`, so a sparse profile or client gives a shorter block rather than
 * blank lines or labels standing alone.
 */
#include <algorithm>

#include "documents/blocks.h"
#include "documents/formats.h"
#include "documents/mentions.h"
#include "model/vat_case.h"
#include "pdf/encoding.h"

namespace tolvane::engine::documents {

namespace {

// Appends `prefix + value` only when the value is non-empty, so a label like "SIRET : " never
// prints with nothing after it.
void add_if(std::vector<std::string>& lines, const std::string& value, const std::string& prefix = {}) {
  if (!value.empty()) lines.push_back(prefix + value);
}

// The first character of the name in upper case.
std::string initial(std::string_view nom) {
  std::size_t pos = 0;
  while (pos < nom.size() && (nom[pos] == ' ' || nom[pos] == '\t')) ++pos;
  if (pos >= nom.size()) return "E";  // an unnamed company: "Entreprise"
  std::size_t start = pos;
  // Moves `pos` past one whole UTF-8 code point, so a multi-byte first letter such as "É" reaches
  // `upper` whole rather than cut mid-sequence.
  pdf::next_code_point(nom, pos);
  return upper(nom.substr(start, pos - start));
}

// The area is 112 wide with or without a logo. With a logo it holds the image at its stored width
// and height. Otherwise it holds a 64 by 64 rounded blue tile with the initial in white.
Node logo_area(const Frame& f) {
  Node area = layout::column();
  area.width = 112;
  area.margin.right = 16;
  if (f.logo) {
    Node img;
    img.kind = layout::Kind::Image;
    img.image = f.logo->image;
    img.image_w = f.logo->width;
    img.image_h = f.logo->height;
    area.children.push_back(std::move(img));
    return area;
  }
  Node letter = text_node(initial(f.profil.nom), {.size = 20, .color = colors::white, .bold = true, .align = Align::Center});
  // Weight 1 lets the letter fill the tile's width, so its centre alignment centres it within the
  // 64-unit square.
  letter.weight = 1;
  Node square = layout::row({std::move(letter)});
  square.width = 64;
  square.min_height = 64;
  square.background = colors::blue;
  square.radius = 8;
  square.align_items = layout::VAlign::Center;
  area.children.push_back(std::move(square));
  return area;
}

}  // namespace

// Lays out two or three columns. The logo area comes first, then the bold name over the identity
// lines (legal form, capital, address, town). A third, weighted column of registration, contact
// and insurance lines is added only when at least one of those fields is set.
Node header_block(const Frame& f) {
  const model::Profil& p = f.profil;
  TextStyle small{.size = 8, .color = colors::muted, .line_height = 1.5};

  std::vector<std::string> identity;
  add_if(identity, p.forme_juridique);
  // `format_capital` of an empty capital is empty, so `add_if` drops the whole "Capital : " line.
  add_if(identity, format_capital(p.capital_social), "Capital : ");
  add_if(identity, p.adresse);
  // Joining with a space and then trimming turns a missing postcode or town into a single value
  // without a stray blank. With both missing, the line is dropped.
  std::string town = p.code_postal + " " + p.ville;
  add_if(identity, trim(town));
  Node name = text_node(p.nom, {.size = 14, .bold = true});
  name.margin.bottom = 3;
  Node first = layout::column({std::move(name), lines_node(identity, small)});
  first.weight = 1;

  std::vector<std::string> legal;
  add_if(legal, p.siret, "SIRET : ");
  add_if(legal, p.rcs_ville);
  add_if(legal, p.tva_intracommunautaire, "N° TVA : ");
  add_if(legal, p.telephone, "Tél : ");
  add_if(legal, p.email);
  add_if(legal, p.site_web);
  add_if(legal, p.assurance_decennale_assureur, "Déc. : ");
  add_if(legal, p.assurance_decennale_numero, "Police : ");
  add_if(legal, p.assurance_decennale_validite);

  Node header = layout::row({logo_area(f), std::move(first)});
  if (!legal.empty()) {
    Node second = layout::column({lines_node(legal, small)});
    second.weight = 1;
    second.margin.left = 20;
    header.children.push_back(std::move(second));
  }
  header.margin.bottom = 28;
  return header;
}

// The left column stacks the title over the number; the right column right-aligns `right_lines`.
// SpaceBetween pushes the two to opposite edges, and the background is the caller's `main` colour.
Node title_band(std::string_view title, std::string_view number, const std::vector<std::string>& right_lines,
                Color main) {
  Node left = layout::column({text_node(title, {.size = 18, .color = colors::white, .bold = true}),
                              text_node(number, {.size = 11, .color = colors::band_text})});
  Node right = lines_node(right_lines, {.size = 8, .color = colors::band_text, .line_height = 1.6, .align = Align::Right});
  Node band = layout::row({std::move(left), std::move(right)});
  band.background = main;
  band.radius = 8;
  band.padding = Edges::vh(12, 16);
  band.margin.bottom = 20;
  band.justify = layout::Justify::SpaceBetween;
  band.align_items = layout::VAlign::Center;
  return band;
}

// The heading is upper-cased and inserted before the caller's nodes, which the box takes over.
// Weight 1 lets two boxes in an `info_row` share the width equally.
Node info_box(std::string_view title, std::vector<Node> content) {
  Node heading = text_node(upper(title), {.size = 7, .color = colors::muted, .bold = true, .char_space = 0.5});
  heading.margin.bottom = 6;
  content.insert(content.begin(), std::move(heading));
  Node box = layout::column(std::move(content));
  box.background = colors::light;
  box.radius = 6;
  box.padding = Edges::vh(10, 12);
  box.weight = 1;
  return box;
}

Node info_row(Node left, Node right) {
  Node r = layout::row({std::move(left), std::move(right)});
  r.gap = 16;
  r.margin.bottom = 20;
  // Stretch makes both boxes as tall as the taller one, so their light backgrounds end on the same
  // line.
  r.align_items = layout::VAlign::Stretch;
  return r;
}

Node box_lines(const std::vector<std::string>& lines) {
  return lines_node(lines, {.size = 8.5, .line_height = 1.6});
}

// With no client, the box holds a single "-". Otherwise a bold company name, if set, goes above
// the lines, which start with the first name and name.
std::vector<Node> client_box_content(const std::optional<model::Client>& c) {
  std::vector<Node> out;
  if (c && !c->entreprise.empty()) {
    Node company = text_node(c->entreprise, {.size = 9, .bold = true});
    company.margin.bottom = 2;
    out.push_back(std::move(company));
  }
  std::vector<std::string> lines;
  if (!c) {
    lines.push_back("-");
  } else {
    lines.push_back((c->prenom.empty() ? std::string() : c->prenom + " ") + c->nom);
    add_if(lines, c->adresse);
    std::string town = c->code_postal;
    // The space is added only when both postcode and town are present, so either one alone prints
    // without a stray blank.
    if (!c->code_postal.empty() && !c->ville.empty()) town += ' ';
    town += c->ville;
    add_if(lines, town);
    // A foreign client's country; France goes without saying.
    if (std::string country = model::country_of(*c); country != "FR") lines.push_back(model::country_name(country));
    add_if(lines, c->email);
    add_if(lines, c->telephone);
    add_if(lines, c->siret, "SIRET : ");
    // The reform names the client by its SIREN, which a SIRET begins with.
    const auto digits = std::count_if(c->siret.begin(), c->siret.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (std::string siren = model::siren_of(c->siret); digits == 14 && !siren.empty() && model::country_of(*c) == "FR")
      lines.push_back("SIREN : " + siren);
    add_if(lines, c->tva_intracommunautaire, "TVA : ");
  }
  out.push_back(box_lines(lines));
  return out;
}

}  // namespace tolvane::engine::documents
