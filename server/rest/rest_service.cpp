/*
 * Serves the table API and its remote functions over HTTP with PostgREST-style paths, headers and
 * error codes. handle authenticates the caller first. It then sends "/rpc/<name>" to a registered
 * function and any other path to a table that both policy_for and the store catalog know. Table
 * queries are parsed and checked against the catalog before the store is touched. Reads run in a
 * read transaction and stream rows straight into JSON text. POST, PATCH and DELETE run their
 * reference, quote and deletion checks inside the same write as the change, so a throw there
 * undoes the write. ApiError and store::DbError both end as error responses.
 */
#include "rest/rest_service.h"

#include <boost/json.hpp>

#include <cstdio>

#include "auth/caller.h"
#include "common/json_text.h"
#include "http/query.h"
#include "rest/admin/admin.h"
#include "rest/api_error.h"
#include "rest/credit_note.h"
#include "rest/document_rules.h"
#include "rest/numbering_rules.h"
#include "rest/ownership.h"
#include "rest/policy.h"
#include "rest/query_parser.h"
#include "rest/upsert.h"
#include "rest/write_budget.h"

namespace tolvane::server::rest {

namespace json = boost::json;

namespace {

// Defaults when the Prefer header is absent: no body returned, a conflict fails, and no total
// count.
struct Preferences {
  bool representation = false;
  store::OnConflict resolution = store::OnConflict::fail;
  bool count_exact = false;
};

Preferences preferences_of(const http::Request& req) {
  Preferences p;
  // Tokens are trimmed by split_list and unknown ones are ignored. Any of the three count tokens
  // asks for an exact count.
  for (const auto& token : split_list(req.header("prefer"))) {
    if (token == "return=representation") p.representation = true;
    else if (token == "resolution=merge-duplicates") p.resolution = store::OnConflict::merge;
    else if (token == "resolution=ignore-duplicates") p.resolution = store::OnConflict::ignore;
    else if (token == "count=exact" || token == "count=planned" || token == "count=estimated") p.count_exact = true;
  }
  return p;
}

bool wants_single(const http::Request& req) {
  // A substring search, so an accept header that lists this type among others still asks for one
  // object.
  return req.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

// Every body here is a write (or a function's arguments): it takes its turn
// among every account's writes, within the write budget.
json::value parse_body(const http::Request& req, std::size_t limit) {
  // The size is checked before parsing, so an oversized body is never parsed. Nesting deeper than
  // 64 levels fails as a parse error and answers 400.
  if (req.body.size() > limit) throw write_too_large(limit);
  boost::system::error_code ec;
  json::parse_options opt;
  opt.max_depth = 64;
  json::value v = json::parse(req.body, ec, {}, opt);
  if (ec) throw ApiError(400, "PGRST102", "Corps JSON invalide : " + ec.message());
  return v;
}

// An object gives one row, and an array gives one row per element, so an empty array gives zero
// rows. Any other JSON value is refused.
store::Rows rows_of(const json::value& body) {
  store::Rows rows;
  if (body.is_object()) {
    rows.push_back(body.get_object());
  } else if (body.is_array()) {
    for (const auto& item : body.get_array()) {
      if (!item.is_object()) throw ApiError(400, "PGRST102", "Chaque element du tableau doit etre un objet JSON.");
      rows.push_back(item.get_object());
    }
  } else {
    throw ApiError(400, "PGRST102", "Le corps doit etre un objet ou un tableau d'objets JSON.");
  }
  return rows;
}

// Used for select, columns and conflict columns, with the database's undefined-column code 42703.
void check_columns(const store::Table& table, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (!table.has(n))
      throw ApiError(400, "42703", "column " + table.name + "." + n + " does not exist");
}

void check_body_keys(const store::Table& table, const store::Row& row) {
  for (const auto& [key, value] : row)
    if (!table.has(std::string(key)))
      throw ApiError(400, "PGRST204",
                     "Could not find the '" + std::string(key) + "' column of '" + table.name + "' in the schema cache");
}

void check_filters(const store::Table& table, const ParsedQuery& q) {
  for (const auto& f : q.filters)
    if (!table.has(f.column)) throw ApiError(400, "42703", "column " + table.name + "." + f.column + " does not exist");
  for (const auto& o : q.orders)
    if (!table.has(o.column)) throw ApiError(400, "42703", "column " + table.name + "." + o.column + " does not exist");
}

// The rows as the answer's body: an array, or one object when asked for.
http::Response rows_response(int status, const store::Rows& rows, bool single, const std::vector<std::string>& select) {
  // With no select list, each row goes out whole.
  auto project = [&](const store::Row& row) -> json::object {
    if (select.empty()) return row;
    json::object o;
    for (const auto& c : select) o[c] = row.at(c);
    return o;
  };
  if (single) {
    // A single object needs exactly one row; any other count answers 406.
    if (rows.size() != 1)
      throw ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                     "The result contains " + std::to_string(rows.size()) + " rows");
    std::string one;
    append_json(one, select.empty() ? rows[0] : project(rows[0]));
    return http::Response::json(status, std::move(one));
  }
  std::string body = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) body.push_back(',');
    if (select.empty()) append_json(body, rows[i]);
    else append_json(body, project(rows[i]));
  }
  body.push_back(']');
  return http::Response::json(status, std::move(body));
}

std::string content_range(std::size_t offset, std::size_t n, std::optional<std::int64_t> total) {
  std::string range = n == 0 ? "*" : std::to_string(offset) + "-" + std::to_string(offset + n - 1);
  return range + "/" + (total ? std::to_string(*total) : "*");
}

// The cause of a failure the client cannot mend: the path and the
// database's reason, never the body or the query (they may hold personal data).
void log_failure(const http::Request& req, std::string_view path, const std::string& code, const std::string& cause) {
  // The path is cut to 120 characters and control bytes become '?', so one failure stays on one
  // log line. The method is cut to 10 characters and the cause to 300.
  std::string shown(path.substr(0, 120));
  for (auto& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  std::fprintf(stderr, "rest: %s %s failed (%s): %s\n", req.method.substr(0, 10).c_str(), shown.c_str(), code.c_str(),
               cause.substr(0, 300).c_str());
}

}  // namespace

// The function registry is filled once here. Requests to /rpc/ then find functions in it by name.
RestService::RestService(const Context& ctx) : ctx_(ctx) {
  add_core_functions(rpc_);
  add_credit_note_function(rpc_);
  admin::add_admin_functions(rpc_);
}

http::Response RestService::handle(const http::Request& req, std::string_view path) {
  try {
    auto caller = auth::caller_of(req, ctx_.keys.jwt_secret);
    if (!caller) {
      // An authorization header that is present and differs from the anon key counts as a bad or
      // expired token, PGRST301. No header, or the anon key, means the caller has not signed in.
      bool has_token = !req.header("authorization").empty() && req.header("authorization") != "Bearer " + ctx_.keys.anon_key;
      return error_response(401, has_token ? "PGRST301" : "42501",
                            has_token ? "Jeton d'acces invalide ou expire. Reconnectez-vous."
                                      : "Authentification requise : connectez-vous pour acceder aux donnees.");
    }
    // The path must be "/" followed by at least one character.
    if (path.size() < 2 || path[0] != '/') return error_response(404, "PGRST125", "Chemin invalide.");
    std::string name(path.substr(1));
    auto params = http::parse_query(req.query);

    if (name.rfind("rpc/", 0) == 0) {
      std::string fn = name.substr(4);
      const RpcFunction* f = rpc_.find(fn);
      if (!f)
        return error_response(404, "PGRST202",
                              "Could not find the function public." + fn.substr(0, 60) + " in the schema cache");
      json::object args;
      // A POST takes its arguments from a JSON object body, and an empty body means no arguments.
      // A GET takes every query parameter as a string argument.
      if (req.method == "POST") {
        if (!req.body.empty()) {
          json::value body = parse_body(req, ctx_.settings.limits.max_write_bytes);
          if (!body.is_object()) throw ApiError(400, "PGRST102", "Les parametres doivent former un objet JSON.");
          args = body.get_object();
        }
      } else if (req.method == "GET") {
        for (const auto& [k, v] : params) args[k] = v;
      } else {
        return error_response(405, "PGRST101", "Seuls GET et POST sont acceptes pour une fonction.");
      }
      json::value result = (*f)(ctx_.store, *caller, args);
      return http::Response::json(200, to_json(result));
    }

    const TablePolicy* policy = policy_for(name);
    // A table needs both a policy and a catalog entry; without either it gets the same 404.
    const store::Table* table = policy ? ctx_.store.catalog().find(name) : nullptr;
    if (!table)
      return error_response(404, "PGRST205",
                            "Could not find the table 'public." + name.substr(0, 60) + "' in the schema cache");

    // Parsing and column checks run before the method is known, so a bad query fails for every
    // verb.
    ParsedQuery q = parse_query(params);
    check_columns(*table, q.select);
    check_filters(*table, q);
    Preferences prefer = preferences_of(req);
    bool single = wants_single(req);
    const std::string& user = caller->user_id;

    if (req.method == "GET" || req.method == "HEAD") {
      store::Select s;
      s.table = name;
      s.columns = q.select;
      s.filters = q.filters;
      // The owner filter is added after the client's filters, so every read covers only the
      // caller's rows, whatever those filters ask.
      scope_to_owner(s.filters, *policy, user);
      s.orders = q.orders;
      s.limit = q.limit;
      s.offset = q.offset;
      // Rows go from the database to the body's text without row objects.
      std::string body;
      std::size_t n = 0;
      std::optional<std::int64_t> total;
      ctx_.store.read([&](store::Transaction& tx) {
        // select_json writes the JSON array text and returns the row count. The total uses the
        // same owner-scoped filters and no limit or offset.
        n = tx.select_json(s, body);
        if (prefer.count_exact) total = tx.count(name, s.filters);
      });
      if (single) {
        if (n != 1)
          throw ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(n) + " rows");
        // Removes the brackets around the single-row array, leaving just the object.
        body = body.substr(1, body.size() - 2);
      }
      http::Response r = http::Response::json(200, std::move(body));
      r.set_header("Content-Range", content_range(static_cast<std::size_t>(q.offset.value_or(0)), n, total));
      return r;
    }

    // Reads have already been answered above, so here a read-only table refuses every write verb.
    if (!policy->writable)
      return error_response(403, "42501", "permission denied for table " + name);

    if (req.method == "POST") {
      store::Rows rows = rows_of(parse_body(req, ctx_.settings.limits.max_write_bytes));
      // The row cap is checked before any per-row check.
      if (rows.size() > kMaxRowsPerRequest)
        throw ApiError(413, "PGRST413",
                       "Trop de lignes dans une seule requete (" + std::to_string(rows.size()) + ", au plus " +
                           std::to_string(kMaxRowsPerRequest) + ").",
                       {}, "Envoyez les lignes par lots de " + std::to_string(kMaxRowsPerRequest) + " au plus.");
      // With columns=, each row keeps only the named keys, so other keys are dropped rather than
      // refused by check_body_keys. A named key the row lacks stays absent.
      if (!q.columns.empty()) {
        check_columns(*table, q.columns);
        for (auto& row : rows) {
          store::Row kept;
          for (const auto& c : q.columns)
            if (auto* v = row.if_contains(c)) kept[c] = *v;
          row = std::move(kept);
        }
      }
      for (const auto& row : rows) check_body_keys(*table, row);
      for (const auto& row : rows) check_numbering_values(*table, row);
      // Runs after the body checks, so the owner is always the caller, whatever the client sent.
      claim_rows(rows, *policy, user);
      store::Insert ins;
      ins.table = name;
      ins.rows = std::move(rows);
      ins.on_conflict = prefer.resolution;
      // The primary key is the default conflict target, and a client's on_conflict replaces it
      // only after that list is checked against the table.
      ins.conflict_columns = q.on_conflict.empty() ? table->primary_key : q.on_conflict;
      check_columns(*table, ins.conflict_columns);
      ins.returning = prefer.representation;
      store::Rows out;
      ctx_.store.write([&](store::Transaction& tx) {
        // Every row's references are checked inside the write, before any row is written.
        for (const auto& row : ins.rows) check_references(tx, *policy, user, row);
        out = write_rows(tx, *table, *policy, user, ins);
        // A single object was asked for: more or fewer rows undo the write.
        if (prefer.representation && single && out.size() != 1)
          throw ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(out.size()) + " rows");
      });
      // Without return=representation, the answer is 201 with an empty body.
      if (!prefer.representation) return http::Response::empty(201);
      return rows_response(201, out, single, q.select);
    }

    if (req.method == "PATCH") {
      json::value body = parse_body(req, ctx_.settings.limits.max_write_bytes);
      if (!body.is_object()) throw ApiError(400, "PGRST102", "Le corps d'une modification doit etre un objet JSON.");
      store::Update up;
      up.table = name;
      up.values = body.get_object();
      check_body_keys(*table, up.values);
      check_numbering_values(*table, up.values);
      // The whole body becomes the new values, so a change of owner is refused here, before the
      // transaction opens.
      check_update_values(up.values, *policy, user);
      up.filters = q.filters;
      // With no client filters, the update covers all of the caller's rows.
      scope_to_owner(up.filters, *policy, user);
      // The store always returns the updated rows, but they reach the client only with
      // return=representation.
      up.returning = true;
      store::Rows out;
      ctx_.store.write([&](store::Transaction& tx) {
        check_references(tx, *policy, user, up.values);
        check_update(tx, *table, up.filters, up.values);
        out = tx.update(up);
        if (prefer.representation && single && out.size() != 1)
          throw ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(out.size()) + " rows");
      });
      if (!prefer.representation) return http::Response::empty(204);
      return rows_response(200, out, single, q.select);
    }

    if (req.method == "DELETE") {
      std::vector<store::Filter> filters = q.filters;
      // As with PATCH, a DELETE without filters covers every row the caller owns.
      scope_to_owner(filters, *policy, user);
      store::Rows out;
      ctx_.store.write([&](store::Transaction& tx) {
        check_delete(tx, *table, filters);
        // Referencing columns name rows by id, so only tables with an id column are checked. The
        // doomed rows are selected with the delete's own filters, so the check sees exactly the
        // rows about to go.
        if (table->has("id")) {
          store::Select doomed;
          doomed.table = name;
          doomed.columns = {"id"};
          doomed.filters = filters;
          check_not_referenced(tx, *policy, user, tx.select(doomed));
        }
        store::Delete del;
        del.table = name;
        del.filters = filters;
        del.returning = true;
        out = tx.remove(del);
        if (prefer.representation && single && out.size() != 1)
          throw ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(out.size()) + " rows");
      });
      if (!prefer.representation) return http::Response::empty(204);
      return rows_response(200, out, single, q.select);
    }

    return error_response(405, "PGRST117", "Methode non prise en charge : " + req.method.substr(0, 10));
  } catch (const ApiError& e) {
    // Only failures with status 500 or above are logged; the client's own errors are only
    // answered.
    if (e.status >= 500) log_failure(req, path, e.code, e.what());
    return error_response(e);
  } catch (const store::DbError& e) {
    // status_of maps the database error to its HTTP status, and the same rule decides whether it
    // is logged.
    if (status_of(e) >= 500) log_failure(req, path, e.code, e.what());
    return error_response(e);
  }
}

}  // namespace tolvane::server::rest
