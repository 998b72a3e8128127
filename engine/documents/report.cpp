/*
 * Builds the one-scenario profitability PDF from a JSON request. render_rentabilite_pdf first
 * checks that the request holds a "scenario" object and a "resultat" object. compose turns them
 * into layout blocks in page order, and a layout::Flow places those blocks on pages. Figures are
 * read leniently through num and str, so a missing or unreadable value prints as 0 or as empty
 * text. A request of the wrong shape, or a list of more than 5000 entries, throws
 * std::invalid_argument instead. After the flow has run, the disclaimer is measured and drawn onto
 * the first page, in the room kept by the frame's larger bottom padding.
 */
#include "documents/report.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "documents/formats.h"
#include "documents/text_repair.h"
#include "documents/theme.h"
#include "layout/flow.h"
#include "layout/measure.h"
#include "pdf/writer.h"

namespace tolvane::engine {

namespace {

namespace json = boost::json;
using documents::Align;
using documents::Edges;
using documents::Node;
using documents::TextStyle;
using layout::Color;

// Colours of the page: text() swaps the shared default text colour for kInk, and margin_color
// chooses among kGood, kNear and kBad.
constexpr Color kInk{0x0f, 0x17, 0x2a};
constexpr Color kTitle{0x1d, 0x4e, 0xd8};
constexpr Color kMuted{0x64, 0x74, 0x8b};
constexpr Color kFaint{0x94, 0xa3, 0xb8};
constexpr Color kRule{0xe2, 0xe8, 0xf0};
constexpr Color kBox{0xf8, 0xfa, 0xfc};
constexpr Color kHeader{0x1e, 0x29, 0x3b};
constexpr Color kWhite{0xff, 0xff, 0xff};
constexpr Color kGood{0x05, 0x96, 0x69};
constexpr Color kNear{0xd9, 0x77, 0x06};
constexpr Color kBad{0xdc, 0x26, 0x26};
constexpr Color kAlert{0xb4, 0x53, 0x09};

// Page margin in points on every side of the frame; the disclaimer's bottom sits kFooterFromEdge
// points above the page's bottom edge.
constexpr double kMargin = 36;
constexpr double kFooterFromEdge = 22;
// Cost items printed in the table; further items are left out, while the totals still come from
// resultat as given.
constexpr std::size_t kPrintedItems = 18;
// Enough for any real page; a longer list is a malformed request.
constexpr std::size_t kMaxListed = 200;

// Printed once, at the foot of the first page only.
const char* const kFooter =
    "Simulation indicative. Les hypotheses doivent etre validees avec les couts reels, conditions commerciales et "
    "contraintes de tresorerie.";

// A number as the page reads it: numbers as they are, text with its first
// comma as a point, anything else (or not finite) 0.
double number_of(const json::value* v) {
  // A missing key gives 0.
  if (!v) return 0;
  double d = 0;
  if (v->is_double()) d = v->get_double();
  else if (v->is_int64()) d = static_cast<double>(v->get_int64());
  else if (v->is_uint64()) d = static_cast<double>(v->get_uint64());
  else if (v->is_string()) {
    std::string s(v->get_string());
    // Only the first comma becomes a point: "12,5" reads 12.5, while "1,000,5" becomes "1.000,5"
    // and fails the full-parse check below, giving 0.
    if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    // Blanks around the number, as Number() accepts them.
    auto b = s.find_first_not_of(" \t\n\r"), e = s.find_last_not_of(" \t\n\r");
    // An all-blank string gives 0; e is then npos as well and must not be used.
    if (b == std::string::npos) return 0;
    s = s.substr(b, e - b + 1);
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    // The whole trimmed text must be consumed, so "12 m" or "beaucoup" gives 0 rather than a
    // partial number.
    if (end != s.c_str() + s.size()) return 0;
  }
  // Infinity and NaN, for instance from "inf" or "1e999" written as text, become 0.
  return std::isfinite(d) ? d : 0;
}

std::string text_of(const json::value* v) {
  // Non-strings, numbers included, give an empty string; strings go through repair_text before
  // printing.
  if (v && v->is_string()) return documents::repair_text(std::string(v->get_string()));
  return {};
}

const json::value* field(const json::object& o, std::string_view key) { return o.if_contains(key); }
double num(const json::object& o, std::string_view key) { return number_of(field(o, key)); }
std::string str(const json::object& o, std::string_view key) { return text_of(field(o, key)); }

// Returns null for a missing or non-array value, so callers skip that section's rows; more than
// 5000 entries throws instead of rendering.
const json::array* list(const json::object& o, std::string_view key) {
  auto* v = field(o, key);
  if (!v || !v->is_array()) return nullptr;
  if (v->get_array().size() > 5000) throw std::invalid_argument("Requête invalide : liste \"" + std::string(key) + "\" trop longue.");
  return &v->get_array();
}

// "28,0 %": a comma and the given decimals.
std::string pct(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  // Rounding a small negative number to zero would print a minus sign: -0.04 with one decimal
  // gives "-0.0", shown as "0,0 %".
  if (s == "-0" || s == "-0.0") s.erase(0, 1);
  for (char& c : s)
    if (c == '.') c = ',';
  return documents::unbreakable(s + " %");
}

std::string amount(double v) { return documents::unbreakable(documents::format_amount(v)); }

// The quantity as format_quantity writes it, with every point turned into a comma: 2.5 prints
// "2,5".
std::string quantity(double v) {
  std::string s = documents::format_quantity(v);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// Green at or above the target, amber within 5 points below it, red further down. With a target of
// 30, a rate of 26.645 is at least 25 and gives kNear, while 11.974 gives kBad.
Color margin_color(double rate, double target) {
  if (rate >= target) return kGood;
  return rate >= target - 5 ? kNear : kBad;
}

// Styles that keep the shared default text colour print in kInk instead; any other colour passes
// through unchanged.
Node text(std::string_view s, TextStyle style) {
  if (style.color.r == documents::colors::text.r && style.color.g == documents::colors::text.g &&
      style.color.b == documents::colors::text.b)
    style.color = kInk;
  return documents::text_node(s, style);
}

// A light box with a 1-point border: a rule-coloured box around a lighter one.
Node figure_box(std::string_view label, std::string_view value, Color value_color = kInk) {
  // The label sits above the value with 3 points between them; each box carries weight 1, the same
  // as its neighbours in a row.
  Node inner = layout::column({text(label, {.size = 7, .color = kMuted}), text(value, {.size = 11, .color = value_color, .bold = true})});
  inner.children[1].margin.top = 3;
  inner.background = kBox;
  inner.radius = 5;
  inner.padding = Edges::all(8);
  inner.weight = 1;
  Node outer = layout::column({std::move(inner)});
  outer.background = kRule;
  outer.radius = 6;
  outer.padding = Edges::all(1);
  outer.weight = 1;
  return outer;
}

// Aligns its boxes with VAlign::Stretch and leaves 8 points between them and below the row.
Node box_row(std::vector<Node> boxes) {
  Node r = layout::row(std::move(boxes));
  r.gap = 8;
  r.align_items = layout::VAlign::Stretch;
  r.margin.bottom = 8;
  return r;
}

// keep_with_next is set on every title, including the stress-test title, which is pushed even when
// no rows follow it.
Node section_title(std::string_view title) {
  Node t = text(title, {.size = 11, .bold = true});
  t.margin = {10, 0, 6, 0};
  t.keep_with_next = true;
  return t;
}

// One table column: its header text, its weight in the row, and its alignment, used for the header
// and the cells alike.
struct Column {
  const char* header;
  double weight;
  Align align;
};

const Column kColumns[] = {{"Categorie", 1.3, Align::Left}, {"Libelle", 2.4, Align::Left}, {"Qte", 0.7, Align::Right},
                           {"Unite", 0.7, Align::Left},     {"PU HT", 1, Align::Right},    {"Total HT", 1, Align::Right}};

// cells is indexed against kColumns, so it must have at most six entries. The header row is dark
// with white bold text and square bottom corners; body rows get a rule underneath.
Node table_row(std::vector<std::string> cells, bool header) {
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    TextStyle s{.size = header ? 7.5 : 8, .color = header ? kWhite : kInk, .bold = header, .align = kColumns[i].align};
    Node c = text(cells[i], s);
    c.weight = kColumns[i].weight;
    c.padding.right = 4;
    nodes.push_back(std::move(c));
  }
  Node r = layout::row(std::move(nodes));
  r.padding = Edges::vh(header ? 5 : 4, 6);
  if (header) {
    r.background = kHeader;
    r.radius = 4;
    r.round_bottom = false;
    r.keep_with_next = true;
  } else {
    r.border_bottom = {1, kRule};
  }
  return r;
}

// Unknown categories read "Autre", and so does the empty string passed for a missing or non-string
// category.
const char* short_name(std::string_view category) {
  static const std::pair<const char*, const char*> kShort[] = {
      {"main_oeuvre", "MO"},  {"materiaux", "Achats"},    {"sous_traitance", "ST"},  {"engins", "Engins"},
      {"carburant", "Fuel"},  {"materiel", "Materiel"},   {"deplacement", "Route"},  {"evacuation", "Decharge"},
      {"preparation", "Prepa"}, {"logiciel", "Outils"}, {"autre", "Autre"}};
  for (const auto& [id, name] : kShort)
    if (category == id) return name;
  return "Autre";
}

// Today's date in local time, in the YYYY-MM-DD form of the genere_le field; localtime_r is the
// POSIX re-entrant call.
std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Blocks in page order: header, two rows of key figures, settings, cost table, stress test, then
// diagnostic and notes when they have content. s is the scenario and r is the result.
std::vector<Node> compose(const json::object& s, const json::object& r, const std::string& date) {
  std::vector<Node> blocks;
  const double target = num(s, "targetMarginPct");
  const double rate = num(r, "marginPct");
  // The colour derived from the target is shared by the margin amount box and the margin rate box.
  const Color tone = margin_color(rate, target);

  Node header = layout::column({text("Etude de rentabilite", {.size = 18, .color = kTitle, .bold = true}),
                                text(str(s, "name") + " - " + str(s, "metier") + " - " + str(s, "prestation"),
                                     {.size = 9, .color = kMuted}),
                                text("Genere le " + documents::format_date(date) + " avec BRELANE", {.size = 9, .color = kMuted})});
  header.children[1].margin.top = 6;
  header.children[2].margin.top = 2;
  header.border_bottom = {1, kRule};
  header.padding.bottom = 12;
  header.margin.bottom = 12;
  blocks.push_back(std::move(header));

  blocks.push_back(box_row({figure_box("CA HT net", amount(num(r, "netRevenueHT"))),
                            figure_box("Cout total HT", amount(num(r, "totalCostHT"))),
                            figure_box("Marge HT", amount(num(r, "marginHT")), tone),
                            figure_box("Taux de marge", pct(rate, 1), tone)}));
  blocks.push_back(box_row({figure_box("Prix seuil HT", amount(num(r, "breakEvenPriceHT"))),
                            figure_box("Prix cible HT", amount(num(r, "targetPriceHT"))),
                            figure_box("Marge cible", pct(target, 1)),
                            figure_box("Besoin cash HT", amount(num(r, "cashToFinanceHT")))}));

  blocks.push_back(section_title("Hypotheses"));
  blocks.push_back(box_row({figure_box("Frais generaux", pct(num(s, "overheadPct"), 0)),
                            figure_box("Provision risque", pct(num(s, "riskPct"), 0)),
                            figure_box("Remise", pct(num(s, "discountPct"), 0)),
                            figure_box("Acompte / retenue", pct(num(s, "depositPct"), 0) + " / " + pct(num(s, "retentionPct"), 0))}));

  blocks.push_back(section_title("Postes de cout"));
  std::vector<Node> rows;
  std::vector<std::string> head;
  for (const auto& c : kColumns) head.emplace_back(c.header);
  rows.push_back(table_row(head, true));
  if (const auto* items = list(s, "lines")) {
    // Stops after kPrintedItems entries. Entries that are not objects are skipped but still count
    // toward that cap.
    for (std::size_t i = 0; i < items->size() && i < kPrintedItems; ++i) {
      if (!(*items)[i].is_object()) continue;
      const auto& it = (*items)[i].get_object();
      double q = num(it, "quantity"), unit_cost = num(it, "unitCostHT"), waste = num(it, "wastePct");
      // The raw category id, not the repaired text, is what gets matched against short_name's
      // table.
      std::string category = field(it, "category") && field(it, "category")->is_string() ? std::string(field(it, "category")->get_string()) : "";
      // The line total is recomputed here with waste: 3 units at 100 with 10 % waste prints 330.
      // The page's overall totals remain those given in resultat.
      rows.push_back(table_row({short_name(category), str(it, "label"), quantity(q), str(it, "unit"),
                                documents::unbreakable(documents::format_unit_price(unit_cost)),
                                amount(q * unit_cost * (1 + waste / 100))},
                               false));
    }
  }
  Node table = layout::column(std::move(rows));
  table.repeat_first = true;
  blocks.push_back(std::move(table));

  blocks.push_back(section_title("Stress test"));
  // The section title above is pushed even when sensitivity is missing or not a list.
  if (const auto* cases = list(r, "sensitivity")) {
    std::vector<Node> lines;
    for (std::size_t i = 0; i < cases->size() && i < kMaxListed; ++i) {
      if (!(*cases)[i].is_object()) continue;
      const auto& c = (*cases)[i].get_object();
      double case_rate = num(c, "marginPct");
      Node label = text(str(c, "label"), {.size = 8.5});
      label.weight = 2.4;
      Node margin = text(amount(num(c, "marginHT")), {.size = 8.5, .align = Align::Right});
      margin.weight = 1;
      // Each case's rate is coloured against the scenario's target, in the same way as the main
      // rate.
      Node rate_node = text(pct(case_rate, 1), {.size = 8.5, .color = margin_color(case_rate, target), .bold = true, .align = Align::Right});
      rate_node.weight = 1;
      Node line = layout::row({std::move(label), std::move(margin), std::move(rate_node)});
      line.padding = Edges::vh(3, 6);
      line.border_bottom = {1, kRule};
      lines.push_back(std::move(line));
    }
    blocks.push_back(layout::column(std::move(lines)));
  }

  // Diagnostic appears only when there is at least one alert; a non-string alert prints as a bare
  // dash.
  if (const auto* alerts = list(r, "alerts"); alerts && !alerts->empty()) {
    blocks.push_back(section_title("Diagnostic"));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < alerts->size() && i < kMaxListed; ++i) lines.push_back("- " + text_of(&(*alerts)[i]));
    blocks.push_back(documents::lines_node(lines, {.size = 8.5, .color = kAlert, .line_height = 1.5}));
  }

  std::string notes = str(s, "notes");
  // Notes that are empty or only whitespace leave the section out.
  if (notes.find_first_not_of(" \t\r\n") != std::string::npos) {
    blocks.push_back(section_title("Notes"));
    blocks.push_back(text(notes, {.size = 8, .color = kMuted, .line_height = 1.4}));
  }
  return blocks;
}

}  // namespace

// ASCII letters and digits are kept in lower case. Each run of anything else, including every byte
// of a multi-byte UTF-8 character, becomes one dash: "Lot 2 / VRD" gives "lot-2-vrd". The c < 0x80
// check stops a locale's isalnum from accepting high bytes.
std::string rentabilite_file_name(std::string_view name) {
  bool blank = name.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) return "rentabilite-rapport.pdf";
  std::string stem;
  bool in_run = false;
  for (unsigned char c : name) {
    if (std::isalnum(c) && c < 0x80) {
      stem += static_cast<char>(std::tolower(c));
      in_run = false;
    } else if (!in_run) {
      stem += '-';
      in_run = true;
    }
  }
  return stem + "-rapport.pdf";
}

RenderedPdf render_rentabilite_pdf(const json::value& request) {
  const json::object* o = request.if_object();
  const json::value* scenario = o ? o->if_contains("scenario") : nullptr;
  const json::value* result = o ? o->if_contains("resultat") : nullptr;
  if (!scenario || !scenario->is_object())
    throw std::invalid_argument("Requête invalide : l'objet \"scenario\" est requis.");
  if (!result || !result->is_object())
    throw std::invalid_argument("Requête invalide : l'objet \"resultat\" est requis.");
  // A missing or unreadable genere_le, for which format_date yields "-", falls back to today's
  // local date.
  std::string date = o->if_contains("genere_le") ? text_of(o->if_contains("genere_le")) : "";
  if (documents::format_date(date) == "-") date = today();

  const auto& s = scenario->get_object();
  layout::PageFrame frame;
  // The bottom keeps room for the disclaimer under the last line.
  frame.padding = {kMargin, kMargin, kMargin + 30, kMargin};
  layout::Flow flow(frame);
  auto blocks = compose(s, result->get_object(), date);
  flow.add_all(blocks);

  // The disclaimer is outside the flow. It is measured at the content width first, because draw
  // places it by its measured height, kFooterFromEdge points above the bottom edge of page 0 only.
  Node footer = text(kFooter, {.size = 7, .color = kFaint});
  footer.border_top = {1, kRule};
  footer.padding.top = 4;
  layout::measure(footer, frame.content_width());
  layout::draw(footer, kMargin, frame.height - kFooterFromEdge - footer.measured_height, flow.page(0));

  pdf::PdfWriter writer;
  std::string name = str(s, "name");
  // The document title drops the dash when the name is empty.
  writer.set_info("Etude de rentabilite" + (name.empty() ? std::string() : " - " + name), "BRELANE");
  // The file name uses the raw name rather than the repaired text str returns, and an empty view
  // when name is missing or not a string.
  const json::value* raw_name = s.if_contains("name");
  return {writer.write(flow.take_pages()),
          rentabilite_file_name(raw_name && raw_name->is_string() ? std::string_view(raw_name->get_string()) : "")};
}

// Parse errors become std::invalid_argument carrying the parser's message, the same exception type
// as shape errors.
RenderedPdf render_rentabilite_pdf(std::string_view request_json) {
  boost::system::error_code ec;
  json::value v = json::parse(request_json, ec);
  if (ec) throw std::invalid_argument("Requête invalide : JSON illisible (" + ec.message() + ").");
  return render_rentabilite_pdf(v);
}

}  // namespace tolvane::engine
