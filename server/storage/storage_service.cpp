/*
 * Serves the storage routes storage-js calls, over the fixed buckets. handle wraps route and turns
 * DbError and other exceptions into JSON 500 replies. route dispatches to bucket_route, list,
 * download, upload or remove. Each object is a storage_objects row plus a FileStore file. upload
 * inserts the row and publishes the file inside one write, and remove deletes rows and sets files
 * aside through a Removal committed after that write. Writes and deletes need the caller's user id
 * as a name's first folder.
 */
#include "storage/storage_service.h"

#include <strings.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "auth/caller.h"
#include "common/clock.h"
#include "common/ids.h"
#include "common/utf8_text.h"
#include "http/query.h"
#include "storage/content_types.h"
#include "storage/logo_normaliser.h"
#include "storage/multipart.h"
#include "storage/object_path.h"

namespace tolvane::server::storage {

namespace json = boost::json;

namespace {

constexpr std::string_view kTable = "storage_objects";
constexpr std::string_view kLogoBucket = "logos";
constexpr std::size_t kMaxRemoved = 1000;
constexpr std::int64_t kMaxListed = 1000;

// Served files can never run as a page of ours: no script, no plugin, no
// same-origin access, whatever their type claims.
constexpr const char* kServedFilePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// The reply shape storage-js reads its error from.
http::Response error_reply(int status, std::string_view code, std::string_view error, std::string message) {
  json::object o;
  o["statusCode"] = code;
  o["error"] = error;
  o["message"] = valid_utf8_text(message);  // may quote a bucket name from the path
  return http::Response::json(status, json::serialize(o));
}

http::Response bad_request(std::string message) {
  return error_reply(400, "400", "InvalidRequest", std::move(message));
}

http::Response not_found() { return error_reply(404, "404", "not_found", "Fichier introuvable."); }

http::Response bucket_not_found(std::string_view id) {
  return error_reply(404, "404", "Bucket not found", "Compartiment inconnu : « " + std::string(id) + " ».");
}

http::Response sign_in_required() {
  return error_reply(401, "401", "Unauthorized", "Connexion requise : jeton d'accès absent, invalide ou expiré.");
}

// The HTTP status is 400 while the body's statusCode says 409. upsert_asked only adds a note,
// since an upload never replaces a file.
http::Response duplicate(std::string_view bucket, std::string_view name, bool upsert_asked) {
  return error_reply(400, "409", "Duplicate",
                     "Un fichier existe déjà à l'emplacement « " + std::string(bucket) + "/" + std::string(name) +
                         " » ; un fichier envoyé n'est jamais remplacé" +
                         (upsert_asked ? " (le remplacement demandé par x-upsert est refusé)." : "."));
}

http::Response method_not_allowed() {
  return error_reply(405, "405", "MethodNotAllowed", "Méthode non prise en charge pour cette adresse.");
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Keeps only unreserved characters and writes every other byte as %XX in upper-case hex, so "a
// b.pdf" becomes "a%20b.pdf".
std::string percent_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0f]);
    }
  }
  return out;
}

// Gives the name twice. The quoted ASCII fallback turns every byte outside printable ASCII, and
// each quote or backslash, into '_'. filename* carries the full name percent-encoded as UTF-8.
// "facture é.pdf" falls back to "facture __.pdf", one underscore per byte of é.
std::string attachment_disposition(std::string_view filename) {
  std::string ascii;
  for (char ch : filename) {
    auto c = static_cast<unsigned char>(ch);
    ascii.push_back(c >= 0x20 && c < 0x7f && c != '"' && c != '\\' ? ch : '_');
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + percent_encode(filename);
}

store::Filter eq(std::string column, json::value v) {
  return store::Filter{std::move(column), store::Op::eq, false, {std::move(v)}};
}

// Matches bucket and name in a read transaction and keeps the first row, if any.
std::optional<store::Row> find_object(store::Store& db, std::string_view bucket, std::string_view name) {
  std::optional<store::Row> found;
  db.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = kTable;
    q.filters = {eq("bucket", json::string(bucket)), eq("name", json::string(name))};
    q.limit = 1;
    auto rows = tx.select(q);
    if (!rows.empty()) found = std::move(rows.front());
  });
  return found;
}

std::string text_of(const store::Row& row, std::string_view key) {
  auto it = row.find(key);
  return it != row.end() && it->value().is_string() ? std::string(it->value().get_string()) : std::string();
}

// Unsigned and floating-point sizes are converted to int64. A missing or non-numeric size gives 0.
std::int64_t size_of(const store::Row& row) {
  auto it = row.find("size");
  if (it == row.end()) return 0;
  if (it->value().is_int64()) return it->value().get_int64();
  if (it->value().is_uint64()) return static_cast<std::int64_t>(it->value().get_uint64());
  if (it->value().is_double()) return static_cast<std::int64_t>(it->value().get_double());
  return 0;
}

// An object as storage-js lists and removes them (FileObject).
json::object file_object(const store::Row& row, std::string name) {
  json::object o;
  o["name"] = std::move(name);
  o["id"] = text_of(row, "id");
  o["bucket_id"] = text_of(row, "bucket");
  o["owner"] = text_of(row, "owner");
  o["created_at"] = text_of(row, "created_at");
  o["updated_at"] = text_of(row, "updated_at");
  // No access time is kept, so last_accessed_at repeats updated_at.
  o["last_accessed_at"] = text_of(row, "updated_at");
  json::object meta;
  meta["size"] = size_of(row);
  meta["mimetype"] = text_of(row, "content_type");
  meta["cacheControl"] = "max-age=3600";
  o["metadata"] = std::move(meta);
  return o;
}

// Thrown from inside the write callback when publish finds the name taken. The callback stops
// there and upload answers with a duplicate reply.
struct NameTaken {};

// The file of an upload: the raw body, or the file field of a form.
struct Payload {
  std::string_view bytes;
  std::string content_type;  // as declared, possibly empty
};

std::variant<Payload, http::Response> payload_of(const http::Request& req) {
  std::string content_type = req.header("content-type");
  auto boundary = multipart_boundary(content_type);
  // Without a multipart boundary, the whole body is the file and the request's Content-Type is its
  // declared type.
  if (!boundary) return Payload{req.body, content_type};
  auto parts = parse_multipart(req.body, *boundary);
  if (!parts) return bad_request("Formulaire multipart/form-data mal formé.");
  const FormPart* file = nullptr;
  for (const auto& p : *parts) {
    // Only the first part with a filename is used. Plain fields and any later files are ignored.
    if (p.filename) {
      file = &p;
      break;
    }
  }
  if (!file) return bad_request("Le formulaire ne contient aucun fichier.");
  return Payload{file->body, file->content_type};
}

// SVG drawings at once: the setting, or a couple, always leaving request
// workers free for everything else.
SvgLimits svg_limits(const config::Settings& s) {
  SvgLimits l;
  const int workers = s.request_workers();
  // With svg_jobs unset and 8 request workers, this gives min(2, 4) = 2, which is kept since 2 ≤
  // 7. With 1 worker it gives max(1, min(2, 0)) = 1; the next line's min(1, 0) = 0 is then raised
  // back to 1, so there is always at least one job.
  l.jobs = s.svg_jobs > 0 ? s.svg_jobs : std::max(1, std::min(2, workers / 2));
  l.jobs = std::max(1, std::min(l.jobs, workers - 1));
  l.seconds = s.svg_seconds;
  l.memory_mb = s.svg_memory_mb;
  return l;
}

}  // namespace

StorageService::StorageService(const Context& ctx)
    : ctx_(ctx), files_(ctx.settings.storage_path()), svg_(svg_limits(ctx.settings)) {}

http::Response StorageService::handle(const http::Request& req, std::string_view path) {
  try {
    // Exceptions from route and everything below it, FileStore failures included, become JSON 500
    // replies.
    return route(req, path);
  } catch (const store::DbError& e) {
    return error_reply(500, "500", "DatabaseError", "Erreur de la base de données (" + e.code + ").");
  } catch (const std::exception& e) {
    return error_reply(500, "500", "InternalError", "Erreur interne du stockage : " + std::string(e.what()));
  }
}

http::Response StorageService::route(const http::Request& req, std::string_view path) {
  // "/bucket" leaves "" and "/bucket/logos" leaves "/logos" for bucket_route.
  if (path == "/bucket" || starts_with(path, "/bucket/")) return bucket_route(req, path.substr(7));
  if (!starts_with(path, "/object/")) {
    return error_reply(404, "404", "not_found", "Adresse de stockage inconnue.");
  }
  std::string_view rest = path.substr(8);
  const bool reading = req.method == "GET" || req.method == "HEAD";

  // Splits "bucket/name" (name may be absent) and checks both.
  struct Target {
    const Bucket* bucket = nullptr;
    std::optional<std::string_view> name;
  };
  auto target_of = [](std::string_view s) {
    Target t;
    auto slash = s.find('/');
    t.bucket = find_bucket(s.substr(0, slash));
    if (slash != std::string_view::npos) t.name = s.substr(slash + 1);
    return t;
  };
  auto first = rest.substr(0, rest.find('/'));
  auto after_first = first.size() < rest.size() ? rest.substr(first.size() + 1) : std::string_view();

  // "public/…" reads a public bucket without sign-in, while "authenticated/…" and "info/…" read as
  // the caller. After "info", an optional "public" or "authenticated" segment picks the access and
  // is removed. "info/public/logos/u1/a.png" therefore asks for info on logos/u1/a.png with
  // public-only access.
  if (first == "public" || first == "authenticated" || first == "info") {
    bool info = first == "info";
    Access access = first == "public" ? Access::public_only : Access::caller;
    std::string_view inner = after_first;
    if (info) {
      auto sub = inner.substr(0, inner.find('/'));
      if (sub == "public" || sub == "authenticated") {
        access = sub == "public" ? Access::public_only : Access::caller;
        inner = sub.size() < inner.size() ? inner.substr(sub.size() + 1) : std::string_view();
      }
    }
    // The method is checked only after the prefix is recognised, so a write to these read-only
    // routes is 405 rather than bucket not found.
    if (!reading) return method_not_allowed();
    Target t = target_of(inner);
    if (!t.bucket) return bucket_not_found(inner.substr(0, inner.find('/')));
    std::string_view name = t.name.value_or("");
    if (auto problem = object_name_problem(name); !problem.empty()) return bad_request(problem);
    return download(req, *t.bucket, name, access, info);
  }
  if (first == "list") {
    if (req.method != "POST") return method_not_allowed();
    const Bucket* b = find_bucket(after_first);
    if (!b) return bucket_not_found(after_first);
    return list(req, *b);
  }
  // These storage-js operations get an explicit refusal instead of being taken as bucket names.
  if (first == "sign" || first == "upload" || first == "move" || first == "copy" || first == "list-v2") {
    return bad_request("Opération de stockage non prise en charge : « " + std::string(first) + " ».");
  }

  Target t = target_of(rest);
  if (!t.bucket) return bucket_not_found(first);
  // DELETE goes on before the name check, because remove checks every name itself and an empty
  // name means the list comes in the body.
  if (req.method == "DELETE") return remove(req, *t.bucket, t.name.value_or(""));
  std::string_view name = t.name.value_or("");
  if (auto problem = object_name_problem(name); !problem.empty()) return bad_request(problem);
  if (reading) return download(req, *t.bucket, name, Access::caller, false);
  if (req.method == "PUT") {
    return bad_request("Le remplacement d'un fichier n'est pas permis : envoyez-le sous un nouveau nom.");
  }
  if (req.method == "POST") return upload(req, *t.bucket, name);
  return method_not_allowed();
}

http::Response StorageService::upload(const http::Request& req, const Bucket& bucket, std::string_view name) {
  auto caller = auth::caller_of(req, ctx_.keys.jwt_secret);
  if (!caller) return sign_in_required();
  // A name like "u1/logo.png" can only be written by the caller whose user id is u1.
  if (owner_folder(name) != caller->user_id) {
    return error_reply(403, "403", "Unauthorized",
                       "Écriture refusée : les fichiers se rangent dans votre propre dossier (« " + caller->user_id +
                           "/… »).");
  }
  auto payload = payload_of(req);
  if (auto* refusal = std::get_if<http::Response>(&payload)) return std::move(*refusal);
  const Payload& file = std::get<Payload>(payload);
  // Checked on the bytes as received, before a logo is shrunk. The limit is printed in whole MiB,
  // so 20 * 1024 * 1024 shows as 20.
  if (file.bytes.size() > bucket.max_bytes) {
    return error_reply(413, "413", "Payload too large",
                       "Fichier trop volumineux : " + std::to_string(file.bytes.size()) + " octets, le compartiment « " +
                           std::string(bucket.id) + " » accepte " + std::to_string(bucket.max_bytes / (1024 * 1024)) +
                           " Mio au plus.");
  }

  // Upsert is never carried out; the header only changes the wording of a duplicate reply.
  const bool upsert_asked = strcasecmp(req.header("x-upsert").c_str(), "true") == 0;
  std::string content_type;
  std::string_view stored = file.bytes;
  NormalisedLogo logo;
  if (bucket.id == kLogoBucket) {
    // Logos are stored as our own re-encoded picture, never as sent; the name
    // stays the one asked for, its type says what the file now is.
    logo = normalise_logo(file.bytes, bucket.max_bytes, &svg_);
    if (logo.busy) return error_reply(503, "503", "SlowDown", logo.refusal);
    if (!logo.ok) return error_reply(400, "400", "InvalidImage", logo.refusal);
    stored = logo.bytes;
    content_type = logo.content_type;
  } else {
    content_type = stored_content_type(file.content_type, file.bytes, name);
  }
  // The bytes are on disk before the database write starts. When upload returns, staged's
  // destructor unlinks only the temporary name, and the published link keeps the file.
  auto staged = files_.stage(stored);
  const std::string id = new_uuid();
  const std::string now = now_iso();
  bool published = false;
  try {
    ctx_.store.write([&](store::Transaction& tx) {
      store::Insert ins;
      ins.table = kTable;
      store::Row row;
      row["id"] = id;
      row["bucket"] = bucket.id;
      row["name"] = name;
      row["owner"] = caller->user_id;
      row["content_type"] = content_type;
      row["size"] = static_cast<std::int64_t>(stored.size());
      row["created_at"] = now;
      row["updated_at"] = now;
      ins.rows.push_back(std::move(row));
      tx.insert(ins);
      // The record and the file go together: the name is taken when either is.
      if (!files_.publish(staged, bucket.id, name)) throw NameTaken{};
      published = true;
    });
  } catch (const NameTaken&) {
    return duplicate(bucket.id, name, upsert_asked);
  } catch (const store::DbError& e) {
    // published tells whether a link was made and must be undone. After NameTaken nothing was
    // linked, so nothing is removed.
    if (published) files_.unpublish(bucket.id, name);
    if (e.code == "23505") return duplicate(bucket.id, name, upsert_asked);
    throw;
  } catch (...) {
    if (published) files_.unpublish(bucket.id, name);
    throw;
  }
  json::object o;
  o["Id"] = id;
  o["Key"] = std::string(bucket.id) + "/" + std::string(name);
  return http::Response::json(200, json::serialize(o));
}

http::Response StorageService::download(const http::Request& req, const Bucket& bucket, std::string_view name,
                                        Access access, bool info_only) {
  // A private bucket reached through the public route is refused even for its owner.
  if (access == Access::public_only && !bucket.is_public) {
    return bad_request("Le compartiment « " + std::string(bucket.id) +
                       " » est privé : ses fichiers ne sont pas accessibles par une adresse publique.");
  }
  std::optional<auth::Caller> caller;
  if (!bucket.is_public) {
    caller = auth::caller_of(req, ctx_.keys.jwt_secret);
    if (!caller) return sign_in_required();
  }
  // caller is set whenever the bucket is private, which is the only case in which the owner test
  // below dereferences it.
  auto row = find_object(ctx_.store, bucket.id, name);
  // Someone else's private file answers as if it did not exist.
  if (!row || (!bucket.is_public && text_of(*row, "owner") != caller->user_id)) return not_found();

  if (info_only) {
    json::object o = file_object(*row, std::string(name));
    o["size"] = size_of(*row);
    o["content_type"] = text_of(*row, "content_type");
    o["cache_control"] = "max-age=3600";
    o["last_modified"] = text_of(*row, "updated_at");
    o["version"] = nullptr;
    // The row id is the ETag, so a name removed and uploaded again gets a new id and a new ETag.
    o["etag"] = "\"" + text_of(*row, "id") + "\"";
    return http::Response::json(200, json::serialize(o));
  }

  auto bytes = files_.read(bucket.id, name);
  // A row whose file is missing also reads as not found.
  if (!bytes) return not_found();
  std::string content_type = text_of(*row, "content_type");
  if (content_type.empty()) content_type = "application/octet-stream";
  http::Response r = http::Response::text(200, std::move(*bytes), content_type);
  r.set_header("X-Content-Type-Options", "nosniff");
  r.set_header("Content-Security-Policy", kServedFilePolicy);
  // Private files must not be kept by shared caches and are revalidated on each use.
  r.set_header("Cache-Control", bucket.is_public ? "public, max-age=3600" : "private, no-cache");
  r.set_header("ETag", "\"" + text_of(*row, "id") + "\"");

  std::optional<std::string> download_as;
  // The last download parameter wins. An empty value saves under the name's last segment, and
  // "download=f.pdf" saves as f.pdf.
  for (auto& [k, v] : http::parse_query(req.query)) {
    if (k == "download") download_as = v;
  }
  std::string leaf(name.substr(name.rfind('/') + 1));
  if (download_as) {
    r.set_header("Content-Disposition", attachment_disposition(download_as->empty() ? leaf : *download_as));
  } else if (is_active_type(media_type(content_type))) {
    // Still fine inside <img>, which ignores the disposition; never a page.
    r.set_header("Content-Disposition", attachment_disposition(leaf));
  }
  return r;
}

http::Response StorageService::remove(const http::Request& req, const Bucket& bucket, std::string_view single_name) {
  auto caller = auth::caller_of(req, ctx_.keys.jwt_secret);
  if (!caller) return sign_in_required();

  std::vector<std::string> names;
  // A name in the path removes that one file. Without one, the body must be {"prefixes": […]}
  // holding 1 to 1000 names.
  if (!single_name.empty()) {
    names.emplace_back(single_name);
  } else {
    boost::system::error_code ec;
    json::value body = json::parse(req.body, ec);
    const json::array* prefixes = nullptr;
    if (!ec && body.is_object()) {
      if (auto* p = body.as_object().if_contains("prefixes")) prefixes = p->if_array();
    }
    if (!prefixes) return bad_request("Corps attendu : {\"prefixes\": [\"chemin\", …]}.");
    for (const auto& p : *prefixes) {
      if (!p.is_string()) return bad_request("Chaque chemin à supprimer doit être un texte.");
      names.emplace_back(p.get_string());
    }
    if (names.empty()) return bad_request("Aucun fichier à supprimer.");
    if (names.size() > kMaxRemoved) return bad_request("Trop de fichiers à la fois (1000 au plus).");
  }
  // Every name is checked before anything is deleted, so one bad or foreign name refuses the whole
  // request.
  for (const auto& n : names) {
    if (auto problem = object_name_problem(n); !problem.empty()) return bad_request(problem);
    if (owner_folder(n) != caller->user_id) {
      return error_reply(403, "403", "Unauthorized",
                         "Suppression refusée : « " + n + " » n'est pas dans votre dossier.");
    }
  }

  json::array removed;
  FileStore::Removal removal(files_);
  ctx_.store.write([&](store::Transaction& tx) {
    json::array wanted;
    // The set drops repeated names. Each name is matched whole through the in filter, not as a
    // prefix.
    for (const auto& n : std::set<std::string>(names.begin(), names.end())) wanted.emplace_back(n);
    store::Delete del;
    del.table = kTable;
    del.filters = {eq("bucket", json::string(bucket.id)), eq("owner", json::string(caller->user_id)),
                   store::Filter{"name", store::Op::in, false, std::vector<json::value>(wanted.begin(), wanted.end())}};
    del.returning = true;
    // Only names that had a row in this bucket owned by the caller are set aside and reported; the
    // others are skipped silently. set_aside's false for a missing file is ignored, so such a row
    // is still reported as removed.
    for (const auto& row : tx.remove(del)) {
      std::string n = text_of(row, "name");
      removal.set_aside(bucket.id, n);
      removed.push_back(file_object(row, n));
    }
  });
  // Files are purged only after the write has returned. If it threw, removal's destructor links
  // them back.
  removal.commit();
  return http::Response::json(200, json::serialize(removed));
}

http::Response StorageService::list(const http::Request& req, const Bucket& bucket) {
  auto caller = auth::caller_of(req, ctx_.keys.jwt_secret);
  if (!caller) return sign_in_required();
  boost::system::error_code ec;
  // An empty body is read as {}, so every field takes its default.
  json::value body = req.body.empty() ? json::value(json::object()) : json::parse(req.body, ec);
  if (ec || !body.is_object()) return bad_request("Corps JSON attendu pour la liste des fichiers.");
  const json::object& o = body.as_object();

  auto text_field = [&](std::string_view key) {
    auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  auto int_field = [&](std::string_view key, std::int64_t fallback) {
    auto* v = o.if_contains(key);
    if (v && v->is_int64()) return v->get_int64();
    // An unsigned value above INT64_MAX is capped before the clamp below.
    if (v && v->is_uint64()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get_uint64(), INT64_MAX));
    return fallback;
  };
  std::string prefix = text_field("prefix");
  while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // After trimming, "/u1/docs/" has become "u1/docs" and must pass the same name rules.
  if (!prefix.empty()) {
    if (auto problem = object_name_problem(prefix); !problem.empty()) return bad_request(problem);
  }
  std::string search = text_field("search");
  // limit defaults to 100 and is clamped to 0..1000. An offset below 0 becomes 0.
  std::int64_t limit = std::clamp<std::int64_t>(int_field("limit", 100), 0, kMaxListed);
  std::int64_t offset = std::max<std::int64_t>(int_field("offset", 0), 0);
  std::string sort_column = "name";
  bool descending = false;
  if (auto* s = o.if_contains("sortBy"); s && s->is_object()) {
    if (auto* c = s->as_object().if_contains("column"); c && c->is_string()) sort_column = c->get_string();
    if (auto* d = s->as_object().if_contains("order"); d && d->is_string()) descending = d->get_string() == "desc";
  }
  // Any other sort column falls back to name.
  if (sort_column != "name" && sort_column != "created_at" && sort_column != "updated_at") sort_column = "name";

  store::Rows rows;
  // All of the caller's rows in the bucket are read here. Prefix, search and paging are applied in
  // memory below.
  ctx_.store.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = kTable;
    q.filters = {eq("bucket", json::string(bucket.id)), eq("owner", json::string(caller->user_id))};
    rows = tx.select(q);
  });

  // Entries directly under the prefix: files, and folders for deeper names.
  struct Entry {
    std::string name;
    const store::Row* row = nullptr;  // null for a folder
  };
  std::map<std::string, Entry> entries;
  const std::string lead = prefix.empty() ? std::string() : prefix + "/";
  // With prefix "u1", "u1/a.png" gives file entry "a.png" and "u1/docs/b.pdf" gives folder "docs".
  // Names outside "u1/" are skipped.
  for (const auto& row : rows) {
    std::string full = text_of(row, "name");
    if (!starts_with(full, lead)) continue;
    std::string rest = full.substr(lead.size());
    auto slash = rest.find('/');
    std::string entry = rest.substr(0, slash);
    // search is a case-insensitive prefix test on the entry name, so "fac" keeps "Facture.pdf".
    if (!search.empty() && strncasecmp(entry.c_str(), search.c_str(), search.size()) != 0) continue;
    if (slash == std::string::npos) {
      // A file entry overwrites a folder of the same name, while try_emplace never overwrites an
      // existing entry. The file therefore wins in either row order.
      entries[entry] = Entry{entry, &row};
    } else {
      entries.try_emplace(entry, Entry{entry, nullptr});
    }
  }
  std::vector<Entry> sorted;
  for (auto& [k, e] : entries) sorted.push_back(e);
  // Folders have no row and sort by their name even when sorting by date, so names are compared
  // with date strings.
  auto key = [&](const Entry& e) { return sort_column == "name" || !e.row ? e.name : text_of(*e.row, sort_column); };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
    return descending ? key(b) < key(a) : key(a) < key(b);
  });

  json::array out;
  // offset 10 with limit 5 returns sorted entries 10 to 14, or fewer near the end.
  for (std::int64_t i = offset; i < static_cast<std::int64_t>(sorted.size()) && i < offset + limit; ++i) {
    const Entry& e = sorted[static_cast<std::size_t>(i)];
    if (e.row) {
      out.push_back(file_object(*e.row, e.name));
    } else {
      json::object folder;
      folder["name"] = e.name;
      folder["id"] = nullptr;
      folder["updated_at"] = nullptr;
      folder["created_at"] = nullptr;
      folder["last_accessed_at"] = nullptr;
      folder["metadata"] = nullptr;
      out.push_back(std::move(folder));
    }
  }
  return http::Response::json(200, json::serialize(out));
}

http::Response StorageService::bucket_route(const http::Request& req, std::string_view rest) {
  // The buckets are fixed, so every method that could change them gets 403.
  if (req.method != "GET" && req.method != "HEAD") {
    return error_reply(403, "403", "Unauthorized", "Les compartiments sont fixés : ils ne se créent ni ne se modifient.");
  }
  auto describe = [](const Bucket& b) {
    json::object o;
    o["id"] = b.id;
    o["name"] = b.id;
    o["owner"] = "";
    o["public"] = b.is_public;
    o["file_size_limit"] = static_cast<std::int64_t>(b.max_bytes);
    o["allowed_mime_types"] = nullptr;
    o["created_at"] = "1970-01-01T00:00:00.000Z";
    o["updated_at"] = "1970-01-01T00:00:00.000Z";
    return o;
  };
  if (rest.empty() || rest == "/") {
    json::array all;
    for (const auto& b : buckets()) all.push_back(describe(b));
    return http::Response::json(200, json::serialize(all));
  }
  // rest is "/id". "/logos/x" gives id "logos/x", which matches no bucket.
  std::string_view id = rest.substr(1);
  const Bucket* b = find_bucket(id);
  if (!b) return bucket_not_found(id);
  return http::Response::json(200, json::serialize(describe(*b)));
}

}  // namespace tolvane::server::storage
