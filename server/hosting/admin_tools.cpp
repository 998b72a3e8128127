/*
 * Gives operators two database tools: a backup taken while servers keep running, and a full copy
 * of one store into another. backup refuses an existing file and chooses its method by the
 * "sqlite:" prefix: the SQLite online backup API, or a pg_dump child process for anything else.
 * migrate first checks that every source table exists in the target and is empty. It then copies
 * all rows page by page inside a single write transaction that wraps a single read. Row counts are
 * compared per table, and the files listed in storage_objects are then found and copied, with the
 * results collected in a MigrationReport.
 */
#include "hosting/admin_tools.h"

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

// The environment is handed on to pg_dump, so the child process sees the same variables as this
// one.
extern char** environ;

namespace tolvane::server::hosting {

namespace fs = std::filesystem;

namespace {

// rfind starting at position 0 matches only at the start. "sqlite:/srv/db" is true, and substr(7)
// then drops the seven characters of "sqlite:".
bool is_sqlite(const std::string& url) { return url.rfind("sqlite:", 0) == 0; }

void sqlite_backup(const std::string& path, const std::string& file) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto close_both = [&] {
    sqlite3_close(src);
    sqlite3_close(dst);
  };
  if (sqlite3_open_v2(path.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_open_v2(file.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // If the source failed to open, dst is still null and the message comes from src. Otherwise it
    // describes the target's failure.
    std::string msg = sqlite3_errmsg(dst ? dst : src);
    close_both();
    throw std::runtime_error("ouverture impossible : " + msg);
  }
  // The source waits up to 5000 ms on a lock before returning SQLITE_BUSY.
  sqlite3_busy_timeout(src, 5000);
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
  if (!b) {
    std::string msg = sqlite3_errmsg(dst);
    close_both();
    throw std::runtime_error("copie impossible : " + msg);
  }
  // Pages in slices, so that writers of the running server are not held up
  // for the whole copy; a slice that meets a writer is retried.
  int rc;
  do {
    // Each step copies 256 pages. BUSY or LOCKED waits 20 ms and tries again, and any other code
    // ends the loop.
    rc = sqlite3_backup_step(b, 256);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(b);
  // The error text is read before the handles are closed, while dst is still valid.
  std::string msg = sqlite3_errmsg(dst);
  close_both();
  if (rc != SQLITE_DONE) throw std::runtime_error("copie interrompue : " + msg);
}

void pg_backup(const std::string& url, const std::string& file) {
  // Arguments go to pg_dump as separate argv entries, with no shell, so the URL and path are not
  // reinterpreted.
  std::vector<std::string> args = {"pg_dump", "--format=custom", "--no-owner", "--file=" + file, "--dbname=" + url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pg_dump", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("pg_dump introuvable (paquet postgresql-client)");
  int status = 0;
  // waitpid is retried until it succeeds, for example after an interrupting signal.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child that was killed or exited with a nonzero status counts as a failed backup.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("pg_dump a echoue");
}

// Tables others point at come first, so that references hold on arrival.
std::vector<std::string> copy_order(const store::Catalog& catalog) {
  // Each of these two tables is placed first only if the catalog has it. schema_migrations is
  // never copied.
  const std::vector<std::string> first = {"auth_users", "auth_sessions"};
  std::vector<std::string> out;
  for (const auto& name : first)
    if (catalog.find(name)) out.push_back(name);
  for (const auto& [name, table] : catalog.tables) {
    if (name == "schema_migrations" || std::find(first.begin(), first.end(), name) != first.end()) continue;
    out.push_back(name);
  }
  return out;
}

std::int64_t count_rows(store::Store& s, const std::string& table) {
  std::int64_t n = 0;
  s.read([&](store::Transaction& tx) { n = tx.count(table, {}); });
  return n;
}

}  // namespace

std::unique_ptr<store::Store> open_store_at(const std::string& url) {
  // The part after "sqlite:" is the file path. Any other URL is opened as PostgreSQL.
  if (is_sqlite(url)) return std::make_unique<store::sqlite::SqliteStore>(url.substr(7));
  return std::make_unique<store::postgres::PgStore>(url);
}

void backup(const std::string& database_url, const std::string& file) {
  // An existing file is never overwritten.
  if (fs::exists(file)) throw std::runtime_error("le fichier " + file + " existe deja");
  if (is_sqlite(database_url)) {
    sqlite_backup(database_url.substr(7), file);
  } else {
    pg_backup(database_url, file);
  }
}

MigrationReport migrate(store::Store& from, store::Store& to, const std::string& files_from, const std::string& files_to) {
  MigrationReport report;
  std::vector<std::string> tables = copy_order(from.catalog());
  for (const auto& t : tables) {
    // All tables are checked before any write, so a target that does not match fails without
    // receiving partial data.
    if (!to.catalog().find(t)) throw std::runtime_error("la base cible n'a pas de table " + t);
    if (count_rows(to, t) != 0) throw std::runtime_error("la base cible n'est pas vide (table " + t + ")");
  }
  // One snapshot read and one write transaction: the target gets all or nothing.
  to.write([&](store::Transaction& out) {
    from.read([&](store::Transaction& in) {
      for (const auto& t : tables) {
        const store::Table& table = *from.catalog().find(t);
        const std::int64_t page = 500;
        for (std::int64_t offset = 0;; offset += page) {
          store::Select q;
          q.table = t;
          // Ordering by the primary key (or the first column when there is none) keeps the offset
          // pages from overlapping or skipping rows. With 1200 rows, the reads start at 0, 500 and
          // 1000, and the third read returns 200 rows, which ends the loop.
          for (const auto& k : table.primary_key.empty() ? std::vector<std::string>{table.columns.front().name}
                                                          : table.primary_key)
            q.orders.push_back(store::Order{k, true, std::nullopt});
          q.limit = page;
          q.offset = offset;
          store::Rows rows = in.select(q);
          // When a table holds an exact multiple of 500 rows, the loop ends on an extra read that
          // comes back empty.
          if (rows.empty()) break;
          store::Insert ins;
          ins.table = t;
          // Only the columns the target knows; they are the same when both
          // databases are at the same schema version.
          for (auto& r : rows) {
            store::Row kept;
            for (auto& [k, v] : r)
              if (to.catalog().find(t)->has(std::string(k))) kept.emplace(k, v);
            ins.rows.push_back(std::move(kept));
          }
          out.insert(ins);
          if (static_cast<std::int64_t>(rows.size()) < page) break;
        }
      }
    });
  });
  char line[200];
  for (const auto& t : tables) {
    std::int64_t a = count_rows(from, t), b = count_rows(to, t);
    // Names are padded to 22 characters and counts to 8. snprintf truncates anything past the
    // 200-byte buffer.
    std::snprintf(line, sizeof line, "%-22s %8lld -> %8lld%s\n", t.c_str(), static_cast<long long>(a),
                  static_cast<long long>(b), a == b ? "" : "  DIFFERENT");
    report.text += line;
    if (a != b) report.ok = false;
  }
  // Files: each record's file is found at the source, and copied when the
  // target folder is another one.
  std::int64_t records = 0, found = 0, copied = 0;
  from.read([&](store::Transaction& in) {
    store::Select q;
    q.table = "storage_objects";
    q.columns = {"bucket", "name"};
    // Every storage_objects row is read in one select, with no paging.
    for (const auto& r : in.select(q)) {
      ++records;
      fs::path src = fs::path(files_from) / store::text_field(r, "bucket") / store::text_field(r, "name");
      // A record whose source file is missing is counted but not found, which makes the files line
      // DIFFERENT.
      if (!fs::is_regular_file(src)) continue;
      ++found;
      if (fs::weakly_canonical(files_from) == fs::weakly_canonical(files_to)) continue;
      fs::path dst = fs::path(files_to) / store::text_field(r, "bucket") / store::text_field(r, "name");
      fs::create_directories(dst.parent_path());
      // skip_existing leaves a file already present at the target untouched. It counts as copied
      // only when its size equals the source's.
      fs::copy_file(src, dst, fs::copy_options::skip_existing);
      if (fs::is_regular_file(dst) && fs::file_size(dst) == fs::file_size(src)) ++copied;
    }
  });
  // In a shared folder, files found are compared with the records. Otherwise, files copied are.
  bool same_folder = fs::weakly_canonical(files_from) == fs::weakly_canonical(files_to);
  std::snprintf(line, sizeof line, "%-22s %8lld -> %8lld%s\n", "fichiers", static_cast<long long>(records),
                static_cast<long long>(same_folder ? found : copied),
                (same_folder ? found : copied) == records ? "" : "  DIFFERENT");
  report.text += line;
  if ((same_folder ? found : copied) != records) report.ok = false;
  return report;
}

}  // namespace tolvane::server::hosting
