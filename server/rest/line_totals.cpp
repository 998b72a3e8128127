#include "rest/line_totals.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/money.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

double number(const json::object& o, const char* key, bool* present = nullptr) {
  auto* v = o.if_contains(key);
  if (present) *present = v && !v->is_null();
  if (!v) return 0;
  double d = 0;
  if (v->is_int64()) d = static_cast<double>(v->get_int64());
  else if (v->is_uint64()) d = static_cast<double>(v->get_uint64());
  else if (v->is_double()) d = v->get_double();
  else if (v->is_string()) d = std::strtod(std::string(v->get_string()).c_str(), nullptr);
  return std::isfinite(d) ? d : 0;
}

std::string text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

bool flag(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

}  // namespace

Totals line_totals(const json::object& line) {
  double q = number(line, "quantite"), p = number(line, "prix_unitaire_ht"), t = std::max(0.0, number(line, "taux_tva"));
  double gross = q * p;
  std::string kind = text(line, "remise_type");
  bool has_value = false;
  double v = number(line, "remise_value", &has_value);
  if (!has_value) v = number(line, "remise_percent");
  double d = kind == "amount" ? std::min(std::fabs(gross), std::max(0.0, v))
                              : std::min(100.0, std::max(0.0, v)) / 100.0 * std::fabs(gross);
  Totals out;
  out.ht = to_cents(gross >= 0 ? gross - d : gross + d);
  out.ttc = to_cents(from_cents(out.ht) * (1 + t / 100.0));
  out.tva = out.ttc - out.ht;
  return out;
}

Totals apply_totals(json::array& lines) {
  Totals sum;
  bool section_option = false, sub_option = false;
  for (auto& item : lines) {
    if (!item.is_object()) continue;
    json::object& line = item.get_object();
    std::string type = text(line, "type");
    bool option = false;
    if (type == "section") {
      section_option = flag(line, "est_option");
      sub_option = false;
      option = section_option;
    } else if (type == "sous_section") {
      sub_option = flag(line, "est_option");
      option = section_option || sub_option;
    } else {
      option = section_option || sub_option || flag(line, "est_option");
    }
    if (!type.empty() && type != "ligne") continue;
    Totals t = line_totals(line);
    line["total_ht"] = from_cents(t.ht);
    line["total_ttc"] = from_cents(t.ttc);
    if (option) continue;
    sum.ht += t.ht;
    sum.tva += t.tva;
  }
  sum.ttc = sum.ht + sum.tva;
  return sum;
}

}  // namespace tolvane::server::rest
