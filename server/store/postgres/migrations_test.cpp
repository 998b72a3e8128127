/*
 * Checks that the PostgreSQL migration list has one step for each SQLite step, with the same
 * version numbers in the same order. It also checks that translate_sqlite_step rewrites SQLite
 * integer types and 0/1 boolean defaults into PostgreSQL's, while leaving text defaults and table
 * names that contain type words unchanged.
 */
#include "store/postgres/migrations.h"

#include <gtest/gtest.h>

#include "store/sqlite/migrations.h"

namespace tolvane::server::store::postgres {

TEST(PostgresMigrations, FollowEverySqliteStep) {
  const auto& lite = sqlite::migrations();
  const auto& pg = migrations();
  // Sizes are asserted first so that the loop below never indexes past the shorter list.
  ASSERT_EQ(pg.size(), lite.size());
  for (std::size_t i = 0; i < pg.size(); ++i) EXPECT_EQ(pg[i].version, lite[i].version);
}

TEST(PostgresMigrations, TranslateSqliteKinds) {
  struct Case {
    const char* sqlite;
    const char* postgres;
  };
  // The last two cases guard against matching inside words: 'FR' is a quoted default and
  // integers_x is a table name, so neither may change.
  const Case cases[] = {
      {"ALTER TABLE t ADD COLUMN n INTEGER NOT NULL DEFAULT 0;", "ALTER TABLE t ADD COLUMN n BIGINT NOT NULL DEFAULT 0;"},
      {"ALTER TABLE t ADD COLUMN b BOOLEAN NOT NULL DEFAULT 0;", "ALTER TABLE t ADD COLUMN b BOOLEAN NOT NULL DEFAULT false;"},
      {"ALTER TABLE t ADD COLUMN b BOOLEAN DEFAULT 1;", "ALTER TABLE t ADD COLUMN b BOOLEAN DEFAULT true;"},
      {"ALTER TABLE t ADD COLUMN pays TEXT DEFAULT 'FR';", "ALTER TABLE t ADD COLUMN pays TEXT DEFAULT 'FR';"},
      {"CREATE TABLE integers_x (taux NUMERIC DEFAULT 10);", "CREATE TABLE integers_x (taux NUMERIC DEFAULT 10);"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_sqlite_step(c.sqlite), c.postgres) << c.sqlite;
}

}  // namespace tolvane::server::store::postgres
