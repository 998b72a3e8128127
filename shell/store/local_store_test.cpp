/*
 * Checks LocalStore against a real temporary folder: schema creation over two starts, migrations
 * kept to their own database, and identifiers that leave the folder being refused. Two helpers
 * reopen the file read-only to list its tables or read a single count.
 */
#include "store/local_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace tolvane::shell::store {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces XXXXXX with a unique name and creates the folder; the destructor removes it
// with everything inside when the test ends.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-store-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::set<std::string> tables(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr);
  std::set<std::string> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

int count(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // -1 marks a query that produced no row.
  int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

TEST(LocalStoreTest, CreatesTheFolderAndTheDatabaseWithItsSchemaOnce) {
  TempFolder tmp;
  // A subfolder that does not exist yet checks that the constructor creates it.
  std::string folder = (tmp.path / "fr.quenzor.brelane").string();
  // Two starts on the same folder: the second must not apply version 1 again, which the single row
  // in _migrations shows.
  for (int start = 0; start < 2; ++start) {
    LocalStore store(folder);
    store.add_migration("sqlite:brelane.db", initial_schema());
    store.open("sqlite:brelane.db");
  }
  std::string file = folder + "/brelane.db";
  ASSERT_TRUE(fs::exists(file));
  std::set<std::string> expected = {"_migrations", "profil", "clients", "devis", "factures", "chantiers", "compteurs"};
  EXPECT_EQ(tables(file), expected);
  EXPECT_EQ(count(file, "SELECT count(*) FROM _migrations WHERE version = 1 AND description = 'schema_initial'"), 1);
  EXPECT_EQ(count(file, "SELECT count(*) FROM compteurs WHERE valeur = 0 AND cle IN ('devis', 'factures')"), 2);
  // The WAL mode set by the migration is kept in the file, so a fresh read-only connection still
  // sees it.
  EXPECT_EQ(count(file, "SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 1);
}

TEST(LocalStoreTest, AppliesOnlyTheMigrationsOfTheDatabaseOpened) {
  TempFolder tmp;
  LocalStore store(tmp.path.string());
  store.add_migration("sqlite:tolvane.db", initial_schema());
  store.open("sqlite:brelane.db");
  EXPECT_TRUE(fs::exists(tmp.path / "brelane.db"));
  // No migrations were registered for the database opened, so its file exists but holds no table,
  // not even _migrations.
  EXPECT_TRUE(tables((tmp.path / "brelane.db").string()).empty());
  EXPECT_FALSE(fs::exists(tmp.path / "tolvane.db"));
}

TEST(LocalStoreTest, RefusesIdentifiersThatAreNotAFileOfItsFolder) {
  TempFolder tmp;
  LocalStore store(tmp.path.string());
  // A missing prefix, an empty name, parent references, a subfolder and another scheme all throw.
  for (const char* id : {"brelane.db", "sqlite:", "sqlite:../brelane.db", "sqlite:a/b.db", "sqlite:..", "postgres:x"})
    EXPECT_THROW(store.open(id), std::runtime_error) << id;
  EXPECT_EQ(store.file_of("sqlite:brelane.db"), tmp.path.string() + "/brelane.db");
}

}  // namespace
}  // namespace tolvane::shell::store
