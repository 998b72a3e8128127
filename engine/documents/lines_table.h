// The table of a document's lines: header, then one row per line by kind
// (retention, section, sub-section, free text, priced line).
#pragma once

#include <vector>

#include "documents/theme.h"
#include "model/records.h"

namespace tolvane::engine::documents {

struct TableColumn {
  const char* header;
  double weight;
  Align align;
};

// The columns in order; the VAT column only when `with_vat`.
std::vector<TableColumn> table_columns(bool with_vat);

// The label of a line: option prefix, forced number, then the rich or plain
// description, in `base` plus the line's own formatting.
Paragraph line_label(const model::Ligne& l, bool option, const TextStyle& base);

// "-", "10%" or an amount.
std::string discount_text(const model::Ligne& l);

Node lines_table(const std::vector<model::Ligne>& lines, bool with_vat, Color main);

}  // namespace tolvane::engine::documents
