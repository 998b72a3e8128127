/*
 * Looks up tables and columns by name, giving null when absent, and maps a declared SQL type to a
 * column kind.
 */
#include "store/catalog.h"

#include <algorithm>
#include <cctype>

namespace tolvane::server::store {

const Column* Table::find(const std::string& column) const {
  // Linear scan in declared order; the first column with that name wins.
  for (const auto& c : columns)
    if (c.name == column) return &c;
  return nullptr;
}

const Table* Catalog::find(const std::string& table) const {
  auto it = tables.find(table);
  return it == tables.end() ? nullptr : &it->second;
}

ColumnKind kind_from_declared_type(const std::string& declared) {
  std::string t = declared;
  // Upper-cased first, so 'bigint' and 'BIGINT' both map to integer; any type not listed, such as
  // VARCHAR, falls back to text.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
  if (t == "UUID") return ColumnKind::uuid;
  if (t == "INTEGER" || t == "BIGINT" || t == "INT") return ColumnKind::integer;
  if (t == "NUMERIC" || t == "REAL" || t == "DOUBLE PRECISION") return ColumnKind::number;
  if (t == "BOOLEAN") return ColumnKind::boolean;
  if (t == "JSONB" || t == "JSON") return ColumnKind::json;
  if (t == "TIMESTAMPTZ") return ColumnKind::timestamp;
  if (t == "DATE") return ColumnKind::date;
  return ColumnKind::text;
}

}  // namespace tolvane::server::store
