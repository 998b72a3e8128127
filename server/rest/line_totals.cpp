/*
 * Recomputes line totals in cents and sums them for the document. All lines are parsed first so
 * that option membership is known across the whole list; each priced object line then gets its HT
 * rounded to the cent and its TTC derived from that rounded HT.
 */
#include "rest/line_totals.h"

#include <boost/json.hpp>

#include <algorithm>
#include <vector>

#include "model/arithmetic.h"
#include "model/records_json.h"

namespace tolvane::server::rest {

namespace json = boost::json;
namespace model = tolvane::engine::model;

Totals apply_totals(json::array& lines) {
  std::vector<model::Ligne> parsed;
  parsed.reserve(lines.size());
  for (const auto& item : lines) parsed.push_back(model::ligne_from_json(item));
  std::vector<bool> option = model::option_membership(parsed);

  Totals sum;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].is_object() || !parsed[i].is_priced()) continue;
    std::int64_t ht = model::to_cents(model::compute_line_totals(parsed[i]).total_ht);
    // Example: 1000 cents at 20 % gives 10.00 × 1.2 = 12.00 euros, so 1200 cents; a negative rate
    // counts as zero.
    std::int64_t ttc = model::to_cents(euros(ht) * (1 + std::max(0.0, parsed[i].taux_tva) / 100.0));
    json::object& line = lines[i].get_object();
    line["total_ht"] = euros(ht);
    line["total_ttc"] = euros(ttc);
    // Options still show their own totals but stay out of the document sum.
    if (option[i]) continue;
    sum.ht += ht;
    sum.tva += ttc - ht;
  }
  sum.ttc = sum.ht + sum.tva;
  return sum;
}

}  // namespace tolvane::server::rest
