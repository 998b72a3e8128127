// Baseline for the invoice list: the same query run straight on the SQLite
// file, the JSON array written by hand into one string. JSON columns are
// stored as JSON text and copied as they are; numbers use SQLite's own text.
//
// usage: raw_factures DB USER_ID OUT
// Runs the query once per line read on stdin and answers "<wall ms> <cpu ms>"
// on stdout, so that the caller can pair each run with an API call; OUT gets
// the JSON. CPU time holds up better than wall time on a shared machine.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Kind { text, number, boolean, json };

void append_escaped(std::string& out, const unsigned char* s, int n) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (int i = 0; i < n; ++i) {
    unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DB USER_ID OUT\n", argv[0]);
    return 2;
  }
  sqlite3* db = nullptr;
  check(db, sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr));

  // Column names and kinds from the declared types, as the server reads them.
  std::vector<std::string> keys;
  std::vector<Kind> kinds;
  std::string sql = "SELECT ";
  sqlite3_stmt* info = nullptr;
  check(db, sqlite3_prepare_v2(db, "PRAGMA table_info(factures)", -1, &info, nullptr));
  while (sqlite3_step(info) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    std::string type = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
    Kind k = type == "JSONB" ? Kind::json
             : type == "BOOLEAN" ? Kind::boolean
             : (type == "NUMERIC" || type == "INTEGER") ? Kind::number
                                                        : Kind::text;
    sql += (keys.empty() ? "\"" : ",\"") + name + "\"";
    keys.push_back("\"" + name + "\":");
    kinds.push_back(k);
  }
  sqlite3_finalize(info);
  sql += " FROM factures WHERE user_id = ? ORDER BY created_at DESC";

  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr));
  for (int c; (c = std::getchar()) != EOF;) {
    if (c != '\n') continue;
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu_start = std::clock();
    std::string out = "[";
    sqlite3_bind_text(stmt, 1, argv[2], -1, SQLITE_STATIC);
    int rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      out += first ? "{" : ",{";
      first = false;
      for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        if (i) out.push_back(',');
        out += keys[i];
        const unsigned char* t = sqlite3_column_text(stmt, i);
        int n = sqlite3_column_bytes(stmt, i);
        if (!t) out += "null";
        else if (kinds[i] == Kind::boolean) out += sqlite3_column_int(stmt, i) ? "true" : "false";
        else if (kinds[i] == Kind::text) append_escaped(out, t, n);
        else out.append(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n));
      }
      out.push_back('}');
    }
    check(db, rc);
    sqlite3_reset(stmt);
    out.push_back(']');
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) return 1;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::printf("%.3f %.3f\n", ms, cpu_ms);
    std::fflush(stdout);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return 0;
}
