/*
 * Tests of the SQLite store, run through a temporary store: schema and migrations, conversion of
 * values by column kind, constraint errors with rollback, filters and ordering, upserts, atomic
 * increments under concurrency, and the refusal of a writer that waits too long. Every test that
 * needs a database builds its own testing::TempStore, so no state passes between tests. Writes go
 * through write(), which commits when the work returns and rolls back when it throws. Reads go
 * through read().
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "common/ids.h"
#include "store/sqlite/migrations.h"
#include "testing/temp_store.h"

namespace tolvane::server::store {
namespace {

namespace json = boost::json;

TEST(SqliteStore, MigrationsCreateTheTablesAndAreIdempotent) {
  testing::TempStore t;
  // Each table is named in the failure message, so a missing one is reported by name.
  for (const char* name : {"clients", "devis", "factures", "chantiers", "achats", "produits", "profils", "compteurs",
                           "resend_log", "auth_users", "auth_refresh_tokens", "storage_objects", "admin_users"})
    EXPECT_NE(t.store().catalog().find(name), nullptr) << name;
  EXPECT_EQ(t.store().migrate(), sqlite::migrations().back().version);  // a second run changes nothing

  // The catalog carries each column's kind and the unique constraint names, and those names
  // reappear in constraint errors (see the duplicate test).
  const Table& devis = *t.store().catalog().find("devis");
  EXPECT_EQ(devis.find("lignes")->kind, ColumnKind::json);
  EXPECT_EQ(devis.find("date_emission")->kind, ColumnKind::date);
  ASSERT_EQ(devis.uniques.size(), 1u);
  EXPECT_EQ(devis.uniques[0].name, "devis_user_id_numero_key");
  // The key has two columns, in this order.
  EXPECT_EQ(t.store().catalog().find("compteurs")->primary_key, (std::vector<std::string>{"user_id", "cle"}));
}

TEST(SqliteStore, MigrationVersionsStrictlyIncrease) {
  // Starting at 0 also requires every version to be positive.
  int last = 0;
  for (const auto& m : sqlite::migrations()) {
    EXPECT_GT(m.version, last) << "step " << m.version << " out of order";
    last = m.version;
  }
}

TEST(SqliteStore, ValuesRoundTripByKind) {
  testing::TempStore t;
  std::string user = new_uuid();
  // Several values are given as text or as numbers of another kind than their column, so the check
  // covers coerce's conversions on the way in.
  Row row{{"user_id", user},
          {"numero", "F261"},
          {"lignes", json::array{json::object{{"id", "a"}, {"quantite", 2.5}}}},
          {"sous_total_ht", "12.50"},
          {"facturx_generated", "true"},
          {"situation_numero", 3},
          {"date_emission", "2026-03-01"},
          {"chorus_date_envoi", "2026-03-01T10:00:00+02:00"}};
  Rows out;
  // The last field asks for the stored row back, so the generated id and the column defaults can
  // be checked.
  t.store().write([&](Transaction& tx) { out = tx.insert(Insert{"factures", {row}, {}, OnConflict::fail, {}, true}); });
  ASSERT_EQ(out.size(), 1u);
  const Row& r = out[0];
  EXPECT_TRUE(is_uuid(r.at("id").as_string()));
  EXPECT_EQ(r.at("lignes").as_array()[0].as_object().at("quantite").as_double(), 2.5);
  // "12.50" is parsed as a double; 12.5 is not integral, so it stays a double rather than becoming
  // an integer.
  EXPECT_EQ(r.at("sous_total_ht").as_double(), 12.5);
  EXPECT_EQ(r.at("facturx_generated").as_bool(), true);
  EXPECT_EQ(r.at("situation_numero").as_int64(), 3);
  // The +02:00 offset is moved to UTC, so 10:00 local becomes 08:00Z, written with milliseconds.
  EXPECT_EQ(r.at("chorus_date_envoi").as_string(), "2026-03-01T08:00:00.000Z");
  EXPECT_EQ(r.at("acomptes").as_array().size(), 0u);  // default
  EXPECT_EQ(r.at("statut").as_string(), "emise");
  // 24 is the length of the form shown above, YYYY-MM-DDTHH:MM:SS.sssZ.
  EXPECT_EQ(r.at("created_at").as_string().size(), 24u);
}

TEST(SqliteStore, RefusesValuesThatDoNotFitTheColumn) {
  testing::TempStore t;
  struct Case {
    const char* column;
    json::value value;
    const char* code;
  } cases[] = {
      {"sous_total_ht", "douze", "22P02"},
      {"facturx_generated", "peut-etre", "22P02"},
      {"client_id", "not-a-uuid", "22P02"},
      {"date_emission", "2026-02-30", "22007"},
      {"chorus_date_envoi", "hier", "22007"},
      {"titre", json::object{}, "22P02"},
  };
  // Each case runs in its own write; the throw rolls it back, so the final count must still be 0.
  // For example, "2026-02-30" is not a calendar day and gives 22007, while an object in a text
  // column gives 22P02.
  for (const auto& c : cases) {
    Row row{{"user_id", new_uuid()}, {"numero", "X"}, {c.column, c.value}};
    try {
      t.store().write([&](Transaction& tx) { tx.insert(Insert{"factures", {row}}); });
      ADD_FAILURE() << c.column << " accepted";
    } catch (const DbError& e) {
      EXPECT_EQ(e.code, c.code) << c.column;
    }
  }
  // Starts at -1 so a read that never ran cannot pass as 0.
  std::int64_t n = -1;
  t.store().read([&](Transaction& tx) { n = tx.count("factures", {}); });
  EXPECT_EQ(n, 0);
}

TEST(SqliteStore, DuplicateNumberNamesTheConstraintAndRollsBack) {
  testing::TempStore t;
  std::string user = new_uuid();
  auto insert = [&](const char* numero) {
    t.store().write([&](Transaction& tx) {
      tx.insert(Insert{"devis", {Row{{"user_id", user}, {"numero", numero}}}});
    });
  };
  insert("D261");
  try {
    // Both inserts share one transaction; the second collides on (user_id, numero), so the first
    // is undone with it.
    t.store().write([&](Transaction& tx) {
      tx.insert(Insert{"devis", {Row{{"user_id", user}, {"numero", "D262"}}}});
      tx.insert(Insert{"devis", {Row{{"user_id", user}, {"numero", "D261"}}}});
    });
    FAIL() << "duplicate accepted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code, "23505");
    EXPECT_NE(std::string(e.what()).find("devis_user_id_numero_key"), std::string::npos);
  }
  std::int64_t n = 0;
  t.store().read([&](Transaction& tx) { n = tx.count("devis", {}); });
  EXPECT_EQ(n, 1);  // D262 was rolled back with the failed transaction
  // Another account may use the same number.
  std::string other = new_uuid();
  // Uniqueness covers the pair, so the same number under another user_id must succeed; a throw
  // here fails the test.
  t.store().write([&](Transaction& tx) { tx.insert(Insert{"devis", {Row{{"user_id", other}, {"numero", "D261"}}}}); });
}

TEST(SqliteStore, FiltersOrdersAndLimits) {
  testing::TempStore t;
  std::string user = new_uuid();
  t.store().write([&](Transaction& tx) {
    // An empty ville is inserted as JSON null, so Dora has no city for the IS NULL cases below.
    for (auto [nom, ville] : {std::pair{"Bernard", "Lyon"}, {"Adam", "Paris"}, {"Carla", "Lyon"}, {"Dora", ""}})
      tx.insert(Insert{"clients", {Row{{"user_id", user}, {"nom", nom}, {"ville", ville[0] ? json::value(ville) : nullptr}}}});
  });
  auto names = [&](Select q) {
    std::vector<std::string> out;
    t.store().read([&](Transaction& tx) {
      for (auto& r : tx.select(q)) out.emplace_back(r.at("nom").as_string());
    });
    return out;
  };
  // The fields are table, columns, filters and orders: only nom is read, sorted by nom ascending.
  Select q{"clients", {"nom"}, {}, {{"nom", true, {}}}};
  EXPECT_EQ(names(q), (std::vector<std::string>{"Adam", "Bernard", "Carla", "Dora"}));
  q.filters = {{"ville", Op::eq, false, {json::value("Lyon")}}};
  EXPECT_EQ(names(q), (std::vector<std::string>{"Bernard", "Carla"}));
  // The third value holds quote and comment characters; it matches only a name equal to it, so the
  // result stays at two rows.
  q.filters = {{"nom", Op::in, false, {json::value("Adam"), json::value("Dora"), json::value("x' OR 1=1 --")}}};
  EXPECT_EQ(names(q), (std::vector<std::string>{"Adam", "Dora"}));
  // An `is` filter with null and no negation selects rows whose ville is null.
  q.filters = {{"ville", Op::is, false, {nullptr}}};
  EXPECT_EQ(names(q), (std::vector<std::string>{"Dora"}));
  q.filters = {{"ville", Op::is, true, {nullptr}}};
  // With negation, the filter keeps the non-null cities. Sorting descending by ville, then by nom,
  // gives Adam (Paris), Carla, Bernard (Lyon); the limit of 2 keeps Adam and Carla.
  q.orders = {{"ville", false, {}}, {"nom", false, {}}};
  q.limit = 2;
  EXPECT_EQ(names(q), (std::vector<std::string>{"Adam", "Carla"}));
  // The asterisks act as wildcards and the match ignores case, so only names containing "ar" are
  // kept: Bernard and Carla.
  q.filters = {{"nom", Op::ilike, false, {json::value("*AR*")}}};
  q.orders = {{"nom", true, {}}};
  // Without the reset, the limit of 2 from the previous query would still apply.
  q.limit.reset();
  EXPECT_EQ(names(q), (std::vector<std::string>{"Bernard", "Carla"}));
}

TEST(SqliteStore, UpsertMergesOnTheNamedKey) {
  testing::TempStore t;
  std::string user = new_uuid();
  auto upsert = [&](int valeur) {
    t.store().write([&](Transaction& tx) {
      tx.insert(Insert{"compteurs", {Row{{"user_id", user}, {"cle", "factures:2026"}, {"valeur", valeur}}}, {},
                       OnConflict::merge, {"user_id", "cle"}});
    });
  };
  upsert(5);
  // The second call hits the same (user_id, cle), so merge updates valeur instead of adding a row.
  upsert(9);
  Rows rows;
  t.store().read([&](Transaction& tx) { rows = tx.select(Select{"compteurs"}); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("valeur").as_int64(), 9);
}

TEST(SqliteStore, ConcurrentIncrementsNeverRepeat) {
  testing::TempStore t;
  std::string user = new_uuid();
  std::mutex m;
  std::set<std::int64_t> seen;
  std::vector<std::thread> threads;
  // 8 threads × 25 increments = 200. A set of 200 values from 1 to 200 means no value repeated and
  // none skipped, with the absent row created at 1.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 25; ++k) {
        std::int64_t v = 0;
        t.store().write([&](Transaction& tx) {
          v = tx.increment(Increment{"compteurs", Row{{"user_id", user}, {"cle", "devis:2026"}}, "valeur"});
        });
        // The set is shared between threads, so it is locked while the value is added.
        std::lock_guard<std::mutex> lock(m);
        seen.insert(v);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), 200);
}

// A writer that cannot get its turn in time is refused with a retryable
// error of its own, never SQLite's "database is locked"; readers go on.
TEST(SqliteStore, WriterWaitingTooLongIsRefusedAsRetryable) {
  testing::TempStore t;
  // A separate store with a 20 ms write wait, so a second writer gives up quickly.
  sqlite::SqliteStore impatient(t.dir() + "/test.db", std::chrono::milliseconds(20));
  std::promise<void> holding, done;
  // The holder signals `holding` after its increment, then keeps its write transaction open until
  // `done` is set.
  std::thread holder([&] {
    impatient.write([&](Transaction& tx) {
      tx.increment(Increment{"compteurs", Row{{"user_id", new_uuid()}, {"cle", "devis"}}, "valeur"});
      holding.set_value();
      done.get_future().wait();
    });
  });
  // Waiting here ensures the second writer arrives while the holder still has its turn.
  holding.get_future().wait();
  try {
    // This writer waits about 20 ms at the gate, then is refused before reaching SQLite.
    impatient.write([](Transaction&) {});
    ADD_FAILURE() << "the second writer got in while the first held its turn";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code, "40001");
    // Neither the message nor the details mention "locked", which shows the refusal came from the
    // gate and not from SQLite's lock.
    EXPECT_EQ(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    EXPECT_EQ(e.details.find("locked"), std::string::npos) << e.details;
  }
  std::int64_t n = -1;
  // A reader still runs while the writer holds its turn, and sees the snapshot without the
  // uncommitted row.
  impatient.read([&](Transaction& tx) { n = tx.count("compteurs", {}); });
  EXPECT_EQ(n, 0) << "the held write is not visible yet";
  done.set_value();
  holder.join();
  // After the holder commits and its thread is joined, its row is counted.
  impatient.write([&](Transaction& tx) { n = tx.count("compteurs", {}); });
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace tolvane::server::store
