// What the database holds: tables, their columns and column kinds, and the
// unique constraints. Read from the database itself at start, so the schema
// migrations stay the one source of truth.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::server::store {

enum class ColumnKind { text, uuid, integer, number, boolean, json, timestamp, date };

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::text;
  bool not_null = false;
  bool has_default = false;
};

struct UniqueConstraint {
  std::string name;
  std::vector<std::string> columns;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primary_key;
  std::vector<UniqueConstraint> uniques;

  const Column* find(const std::string& column) const;
  bool has(const std::string& column) const { return find(column) != nullptr; }
};

struct Catalog {
  std::map<std::string, Table> tables;
  const Table* find(const std::string& table) const;
};

ColumnKind kind_from_declared_type(const std::string& declared);

}  // namespace tolvane::server::store
