/*
 * Turns the table API's query parameters into store filters, orders and column lists. Any piece
 * outside the supported subset throws ApiError 400 PGRST100 with a French message. parse_query
 * walks the parameters in order: it sends the reserved names to their own parsers, skips apikey,
 * and treats every other name as a column filter. split_list is the shared comma splitter for
 * select, in. lists, order, on_conflict and columns, and the service also uses it for the Prefer
 * header. Filter values are kept as JSON values.
 */
#include "rest/query_parser.h"

#include <cctype>

#include "rest/api_error.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

[[noreturn]] void bad(const std::string& message, const std::string& details = {}) {
  throw ApiError(400, "PGRST100", message, details);
}

// Casting to unsigned char keeps isspace defined for bytes above 127.
std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Column names are plain identifiers; anything else (embedding, casts,
// JSON paths, aliases) is refused rather than half-understood.
std::string column_name(std::string_view raw, const char* where) {
  // One pair of surrounding double quotes is removed first, so "\"nom\"" gives nom. The result
  // must then have 1 to 63 characters, each alphanumeric or an underscore, and the error quotes at
  // most 60 characters of the raw input.
  std::string name = trim(raw);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  if (name.empty() || name.size() > 63) bad(std::string("nom de colonne vide ou trop long dans ") + where);
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      bad(std::string("syntaxe non prise en charge dans ") + where + " : \"" + std::string(raw).substr(0, 60) + "\"");
  }
  return name;
}

std::int64_t non_negative(const std::string& name, const std::string& value) {
  // Only 1 to 12 digits pass, so "-1" and "+3" are refused and stoll cannot overflow: the largest
  // value is 999,999,999,999.
  if (value.empty() || value.size() > 12) bad("\"" + name + "\" attend un entier positif");
  for (char c : value)
    if (!std::isdigit(static_cast<unsigned char>(c))) bad("\"" + name + "\" attend un entier positif");
  return std::stoll(value);
}

store::Op op_of(const std::string& name) {
  static const std::pair<const char*, store::Op> ops[] = {
      {"eq", store::Op::eq},   {"neq", store::Op::neq},     {"gt", store::Op::gt},  {"gte", store::Op::gte},
      {"lt", store::Op::lt},   {"lte", store::Op::lte},     {"like", store::Op::like},
      {"ilike", store::Op::ilike}, {"in", store::Op::in}, {"is", store::Op::is},
  };
  // The loop returns on a match, so control reaches bad(), which never returns, only for an
  // unknown name.
  for (const auto& [n, op] : ops)
    if (name == n) return op;
  bad("operateur de filtre non pris en charge : \"" + name.substr(0, 20) + "\"");
}

store::Filter parse_filter(const std::string& column, const std::string& expr) {
  store::Filter f;
  f.column = column_name(column, "un filtre");
  std::string_view rest = expr;
  // Only one "not." prefix is taken. In "not.not.eq.1" the second "not" is read as the operator
  // and refused.
  if (rest.rfind("not.", 0) == 0) {
    f.negate = true;
    rest.remove_prefix(4);
  }
  // The operator ends at the first dot and the value keeps every later dot, so "eq.1.5" gives eq
  // with "1.5".
  auto dot = rest.find('.');
  if (dot == std::string_view::npos) bad("filtre mal forme sur \"" + f.column + "\"", "attendu : operateur.valeur");
  f.op = op_of(std::string(rest.substr(0, dot)));
  std::string_view value = rest.substr(dot + 1);
  switch (f.op) {
    case store::Op::in: {
      if (value.size() < 2 || value.front() != '(' || value.back() != ')')
        bad("filtre in. mal forme sur \"" + f.column + "\"", "attendu : in.(a,b,c)");
      // Quoted items may hold commas: in.(a,"b,c") gives "a" and "b,c". Empty parentheses give no
      // values.
      for (auto& item : split_list(value.substr(1, value.size() - 2))) f.values.emplace_back(item);
      break;
    }
    case store::Op::is:
      // The is. operator takes only these three words, and they become JSON null, true and false
      // rather than strings.
      if (value == "null") f.values.emplace_back(nullptr);
      else if (value == "true") f.values.emplace_back(true);
      else if (value == "false") f.values.emplace_back(false);
      else bad("is. accepte null, true ou false");
      break;
    default:
      // Every other operator keeps the value as a JSON string, numbers included: "gt.5" gives the
      // string "5".
      f.values.emplace_back(json::string(value.data(), value.size()));
  }
  return f;
}

std::vector<store::Order> parse_order(const std::string& text) {
  std::vector<store::Order> out;
  // Each comma-separated item is split on dots. The first piece is the column and later modifiers
  // override earlier ones, so "nom.asc.desc" sorts descending. An item with no modifiers keeps the
  // defaults of store::Order.
  for (const auto& part : split_list(text)) {
    std::vector<std::string> bits;
    std::string cur;
    for (char c : part) {
      if (c == '.') {
        bits.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    bits.push_back(cur);
    store::Order o;
    o.column = column_name(bits[0], "order");
    for (std::size_t i = 1; i < bits.size(); ++i) {
      if (bits[i] == "asc") o.ascending = true;
      else if (bits[i] == "desc") o.ascending = false;
      else if (bits[i] == "nullsfirst") o.nulls_first = true;
      else if (bits[i] == "nullslast") o.nulls_first = false;
      else bad("tri non pris en charge : \"" + bits[i].substr(0, 20) + "\"");
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

// Inside quotes, a backslash takes the next character literally and commas are kept. Quoted items
// are not trimmed, but unquoted ones are.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\' && i + 1 < text.size()) {
        cur.push_back(text[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        cur.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      was_quoted = true;
    } else if (c == ',') {
      out.push_back(was_quoted ? cur : trim(cur));
      cur.clear();
      was_quoted = false;
    } else {
      cur.push_back(c);
    }
  }
  // An unclosed quote is refused.
  if (quoted) bad("guillemet non ferme dans une liste");
  // Empty text gives an empty list, but a final empty item is kept once a comma or a quote has
  // been seen: "a," gives "a" and "", and "\"\"" gives one empty item.
  if (!cur.empty() || was_quoted || !out.empty()) out.push_back(was_quoted ? cur : trim(cur));
  return out;
}

ParsedQuery parse_query(const std::vector<std::pair<std::string, std::string>>& params) {
  ParsedQuery q;
  for (const auto& [name, value] : params) {
    if (name == "select") {
      for (const auto& item : split_list(value)) {
        // Columns named after "*" are still appended, but the pass below empties the whole list,
        // so "*" anywhere selects every column.
        if (trim(item) == "*") {
          q.select.clear();
          q.select.push_back("*");
        } else {
          q.select.push_back(column_name(item, "select"));
        }
      }
    } else if (name == "order") {
      for (auto& o : parse_order(value)) q.orders.push_back(std::move(o));
    } else if (name == "limit") {
      // A repeated limit or offset keeps only the last value.
      q.limit = non_negative(name, value);
    } else if (name == "offset") {
      q.offset = non_negative(name, value);
    } else if (name == "on_conflict") {
      for (const auto& c : split_list(value)) q.on_conflict.push_back(column_name(c, "on_conflict"));
    } else if (name == "columns") {
      for (const auto& c : split_list(value)) q.columns.push_back(column_name(c, "columns"));
    } else if (name == "apikey") {
      continue;
    } else if (name == "or" || name == "and") {
      bad("les filtres or/and ne sont pas pris en charge");
    } else {
      // Each occurrence of a name adds its own filter.
      q.filters.push_back(parse_filter(name, value));
    }
  }
  // "*" anywhere means every column.
  for (const auto& s : q.select)
    if (s == "*") {
      q.select.clear();
      break;
    }
  return q;
}

}  // namespace tolvane::server::rest
