/*
 * Assembles the whole server: settings, keys, the store, schema migration, services sharing one
 * Context, function registrations, an optional static UI, the router, the admission check and the
 * HTTP server, bound during construction. Backend::Impl builds all of these in member order, since
 * later members keep references to earlier ones. A request first passes admission on its header
 * alone, then the router hands it to auth, REST, storage, functions or the UI; the REST, storage
 * and functions routes first let auth refuse tokens of ended sessions. Backend itself forwards
 * accessors and run and stop to Impl.
 */
#include "app/backend.h"

#include "app/admission.h"

#include "auth/auth_service.h"
#include "chorus/chorus_functions.h"
#include "config/keys.h"
#include "context.h"
#include "functions/document_functions.h"
#include "functions/functions_service.h"
#include "functions/send_document_email.h"
#include "http/server.h"
#include "http/static_files.h"
#include "rest/rest_service.h"
#include "router.h"
#include "storage/storage_service.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"
#include "store/write_gate.h"

namespace tolvane::server {

namespace {

std::unique_ptr<store::Store> open_store(const config::Settings& s) {
  // Any non-empty URL not starting with "sqlite:" opens PostgreSQL; an empty one or "sqlite:..."
  // uses the settings' SQLite path.
  if (!s.database_url.empty() && s.database_url.rfind("sqlite:", 0) != 0)
    return std::make_unique<store::postgres::PgStore>(s.database_url);
  return std::make_unique<store::sqlite::SqliteStore>(s.sqlite_path());
}

}  // namespace

// Members are built in order: each service holds references to those above it.
struct Backend::Impl {
  config::Settings settings;
  config::Keys keys;
  std::unique_ptr<store::Store> db;
  // What migrate returned, reported by schema_version().
  int version;
  // Declared after settings, keys and db, so it is built after them and can hold references to all
  // three.
  Context ctx{settings, keys, *db};
  auth::AuthService auth_service{ctx};
  rest::RestService rest_service{ctx};
  storage::StorageService storage_service{ctx};
  functions::FunctionsService functions_service{ctx};
  // Built in the constructor body, after the services they dispatch to.
  std::unique_ptr<http::StaticFiles> ui;
  std::unique_ptr<Router> router;
  std::unique_ptr<Admission> admission;
  std::unique_ptr<http::Server> server;

  // Members are initialised in declaration order: keys and db read settings, and migrate runs
  // before Context and every service are built.
  Impl(config::Settings s, const BackendOptions& options)
      : settings(std::move(s)), keys(config::load_or_create_keys(settings)), db(open_store(settings)),
        version(db->migrate()) {
    // Registered before the router and server exist, so each function is known before the first
    // request.
    functions::register_document_functions(functions_service, ctx);
    functions::register_send_document_email(functions_service, ctx);
    chorus::register_chorus_pro_submit(functions_service, ctx);
    chorus::register_chorus_pro_status(functions_service, ctx);
    // The publishable key is public by design; pages built without it read it here.
    if (!settings.ui_dir.empty())
      ui = std::make_unique<http::StaticFiles>(
          settings.ui_dir, "<meta name=\"tolvane-anon-key\" content=\"" + http::html_attribute(keys.anon_key) + "\">");

    Routes routes;
    // The lambdas capture this; Impl lives behind a unique_ptr, so its address stays fixed while
    // the router holds them.
    routes.auth = [this](const http::Request& r, std::string_view p) { return auth_service.handle(r, p); };
    // A token of an ended session is refused before any service reads it.
    routes.rest = [this](const http::Request& r, std::string_view p) {
      if (auto refused = auth_service.refuse_ended_session(r)) return std::move(*refused);
      return rest_service.handle(r, p);
    };
    routes.storage = [this](const http::Request& r, std::string_view p) {
      if (auto refused = auth_service.refuse_ended_session(r)) return std::move(*refused);
      return storage_service.handle(r, p);
    };
    routes.functions = [this](const http::Request& r, std::string_view p) {
      if (auto refused = auth_service.refuse_ended_session(r)) return std::move(*refused);
      return functions_service.handle(r, p);
    };
    if (ui) routes.ui = [this](const http::Request& r) { return ui->serve(r); };
    router = std::make_unique<Router>(settings, keys, std::move(routes));

    http::ServerOptions opt;
    opt.host = settings.listen_host;
    opt.port = settings.listen_port;
    // One I/O thread; requests are handled on the worker pool sized by the settings.
    opt.io_threads = 1;
    opt.worker_threads = settings.request_workers();
    opt.log_requests = options.log_requests;
    opt.handle_signals = options.handle_signals;
    const auto& limits = settings.limits;
    opt.header_timeout_seconds = limits.header_timeout_seconds;
    opt.min_transfer_rate = limits.min_transfer_rate;
    opt.max_connections_per_address = limits.max_connections_per_address;
    opt.max_connections = limits.max_connections;
    // The trusted proxies, the same list admission uses to find a client address, are passed as
    // the peers without connection caps.
    opt.unlimited_peers = settings.trusted_proxies;
    // Built after the router, whose reference it keeps for key refusals and decoration.
    admission = std::make_unique<Admission>(settings, keys, *router);
    server = std::make_unique<http::Server>(
        opt,
        [r = router.get()](const http::Request& req) {
          // Writes of this request take their turn as its account's.
          store::WriterScope writer(req.account);
          return (*r)(req);
        },
        [a = admission.get()](const http::Request& head, std::optional<std::uint64_t> length) { return (*a)(head, length); });
    // Binding during construction makes port() answer before run() is called.
    server->bind();
  }
};

Backend::Backend(config::Settings settings, BackendOptions options)
    : impl_(std::make_unique<Impl>(std::move(settings), options)) {}

// Defaulted here, where Impl is a complete type, so the unique_ptr can delete it.
Backend::~Backend() = default;

unsigned short Backend::port() const { return impl_->server->port(); }
const std::string& Backend::anon_key() const { return impl_->keys.anon_key; }
const config::Settings& Backend::settings() const { return impl_->settings; }
std::string Backend::engine_name() const { return impl_->db->engine_name(); }
int Backend::schema_version() const { return impl_->version; }
bool Backend::serves_ui() const { return impl_->ui != nullptr; }
void Backend::run() { impl_->server->run(); }
void Backend::stop() { impl_->server->stop(); }

}  // namespace tolvane::server
