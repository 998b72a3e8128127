// Baseline for the invoice list on PostgreSQL: the same query sent straight
// through libpq (prepared once, text results), the JSON array written by
// hand into one string, values in the form the API gives them.
//
// usage: raw_factures_pg URL USER_ID OUT
// Runs the query once per line read on stdin and answers "<wall ms> <cpu ms>"
// on stdout; OUT gets the JSON.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Chooses how a column's text value is written into the JSON: quoted and escaped, copied raw,
// turned into a literal, or rewritten as an ISO timestamp.
enum class Kind { text, number, boolean, json, timestamp };

void append_escaped(std::string& out, const char* s, int n) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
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

// "2026-01-02 10:11:12.345+00" as "2026-01-02T10:11:12.345Z".
void append_timestamp(std::string& out, const char* s, int n) {
  // The fraction is always padded to three digits. "2026-01-02 10:11:12.5+00" gives ".500Z", and a
  // value without a fraction, where s[19] is '+', gives ".000Z". The offset itself is dropped.
  out.push_back('"');
  out.append(s, 10);
  out.push_back('T');
  out.append(s + 11, 8);
  out.push_back('.');
  int ms_digits = 0;
  if (n > 19 && s[19] == '.')
    for (int i = 20; i < n && s[i] >= '0' && s[i] <= '9' && ms_digits < 3; ++i, ++ms_digits) out.push_back(s[i]);
  for (; ms_digits < 3; ++ms_digits) out.push_back('0');
  out += "Z\"";
}

// Prints libpq's last error message for the connection and ends the process with status 1.
[[noreturn]] void die(PGconn* c) {
  std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s URL USER_ID OUT\n", argv[0]);
    return 2;
  }
  PGconn* c = PQconnectdb(argv[1]);
  if (PQstatus(c) != CONNECTION_OK) die(c);
  // Both settings must be in place before any query runs. append_timestamp drops the offset and
  // writes "Z", so it is right only while the session time zone is UTC and the date text starts
  // with year-month-day.
  PQclear(PQexec(c, "SET TIME ZONE 'UTC'; SET DateStyle = 'ISO, YMD'"));

  std::vector<std::string> keys;
  std::vector<Kind> kinds;
  std::string sql = "SELECT ";
  // Lists the table's user columns in declaration order, leaving out system columns and dropped
  // ones. Passing NULL as the typmod makes format_type give "numeric" rather than "numeric(10,2)",
  // so the comparisons below match.
  PGresult* info = PQexec(c,
                          "SELECT attname, format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = 'factures'::regclass"
                          " AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
  if (PQresultStatus(info) != PGRES_TUPLES_OK) die(c);
  for (int i = 0; i < PQntuples(info); ++i) {
    std::string name = PQgetvalue(info, i, 0), type = PQgetvalue(info, i, 1);
    // Any type not named here, such as integer or date, falls back to text and is written as a
    // JSON string.
    Kind k = type == "jsonb" ? Kind::json
             : type == "boolean" ? Kind::boolean
             : (type == "numeric" || type == "bigint") ? Kind::number
             : type == "timestamp with time zone" ? Kind::timestamp
                                                   : Kind::text;
    // Column names are double-quoted in the SQL. keys holds each name already as "name": so that
    // rows only append it. Index i is the same in sql, keys and kinds.
    sql += (keys.empty() ? "\"" : ",\"") + name + "\"";
    keys.push_back("\"" + name + "\":");
    kinds.push_back(k);
  }
  PQclear(info);
  sql += " FROM factures WHERE user_id = $1 ORDER BY created_at DESC";
  // Prepared once with a single parameter whose type the server infers; each run then only
  // executes it.
  PGresult* prep = PQprepare(c, "list", sql.c_str(), 1, nullptr);
  if (PQresultStatus(prep) != PGRES_COMMAND_OK) die(c);
  PQclear(prep);

  const char* params[1] = {argv[2]};
  // Each newline on stdin starts one run, other characters are ignored, and EOF ends the loop.
  for (int ch; (ch = std::getchar()) != EOF;) {
    if (ch != '\n') continue;
    // The timers cover the query and the JSON building, but not the file write or the output line.
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    PGresult* r = PQexecPrepared(c, "list", 1, params, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) die(c);
    std::string out = "[";
    int rows = PQntuples(r), cols = static_cast<int>(keys.size());
    for (int row = 0; row < rows; ++row) {
      out += row ? ",{" : "{";
      for (int i = 0; i < cols; ++i) {
        if (i) out.push_back(',');
        out += keys[i];
        if (PQgetisnull(r, row, i)) {
          out += "null";
          continue;
        }
        const char* v = PQgetvalue(r, row, i);
        int n = PQgetlength(r, row, i);
        switch (kinds[i]) {
          // Text-format results give a boolean as "t" or "f".
          case Kind::boolean: out += v[0] == 't' ? "true" : "false"; break;
          case Kind::number:
          // The text of numeric, bigint and jsonb values is copied as it comes, with no quoting.
          case Kind::json: out.append(v, static_cast<std::size_t>(n)); break;
          case Kind::timestamp: append_timestamp(out, v, n); break;
          default: append_escaped(out, v, n);
        }
      }
      out.push_back('}');
    }
    out.push_back(']');
    PQclear(r);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    double cpu = (std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC;
    // The file is rewritten on every run. If it cannot be opened, the times are still printed.
    if (FILE* f = std::fopen(argv[3], "wb")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
    std::printf("%.3f %.3f\n", wall, cpu);
    std::fflush(stdout);
  }
  PQfinish(c);
  return 0;
}
