// tolvane-server: reads its settings, opens the database, and serves the
// accounts, tables, files and functions APIs (and the built interface).
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/backend.h"
#include "config/keys.h"
#include "config/settings.h"
#include "hosting/admin_tools.h"
#include "hosting/password_reset.h"
#include "rest/admin/admin.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

using namespace tolvane::server;

namespace {

// A non-empty database_url not starting with "sqlite:" opens PostgreSQL; anything else opens
// SQLite at s.sqlite_path().
std::unique_ptr<store::Store> open_store(const config::Settings& s) {
  if (!s.database_url.empty() && s.database_url.rfind("sqlite:", 0) != 0)
    return std::make_unique<store::postgres::PgStore>(s.database_url);
  return std::make_unique<store::sqlite::SqliteStore>(s.sqlite_path());
}

int serve(const config::Settings& settings) {
  // The database, keys and stored files are the owner's alone.
  ::umask(0077);
  BackendOptions options;
  // Requests are logged unless TOLVANE_QUIET is set, to any value.
  options.log_requests = std::getenv("TOLVANE_QUIET") == nullptr;
  Backend backend(settings, options);
  std::fprintf(stderr, "tolvane-server: base %s (schema %d), donnees %s\n", backend.engine_name().c_str(),
               backend.schema_version(), settings.data_dir.c_str());
  if (!backend.serves_ui()) std::fprintf(stderr, "tolvane-server: aucune interface servie (--ui / TOLVANE_UI_DIR)\n");
  // When listening on every interface, the printed address uses the loopback address instead of
  // 0.0.0.0.
  std::printf("BRELANE est disponible sur http://%s:%u/\n",
              settings.listen_host == "0.0.0.0" ? "127.0.0.1" : settings.listen_host.c_str(), backend.port());
  // Flushed before run blocks, so the address shows at once even when stdout is a pipe or a file.
  std::fflush(stdout);
  backend.run();
  std::fprintf(stderr, "tolvane-server: arret propre\n");
  return 0;
}

// Gives the backup a URL even when only a SQLite path is configured.
std::string database_url_of(const config::Settings& s) {
  return s.database_url.empty() ? "sqlite:" + s.sqlite_path() : s.database_url;
}

const char* kAdminUsage =
    "usage: tolvane-server admin add-operator EMAIL [--role owner|support]\n"
    "       tolvane-server admin backup FILE\n"
    "       tolvane-server admin migrate --to sqlite:PATH|postgresql://... [--storage-to DIR]\n"
    "       tolvane-server admin reset-password EMAIL [--prompt]\n";

// `admin reset-password EMAIL [--prompt]`: prints a single-use recovery link
// to hand to the user, or sets a password typed here (without echo). Either
// way the account's other sessions end when the password is set.
int reset_password_command(const config::Settings& settings, const std::vector<std::string>& args) {
  std::string email;
  bool prompt = false;
  // args[0] is "admin" and args[1] the subcommand; the first plain argument is the email, and any
  // other argument, including a second address, exits with 2.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--prompt") prompt = true;
    else if (email.empty() && args[i].rfind("--", 0) != 0) email = args[i];
    else {
      std::fprintf(stderr, "tolvane-server: argument inattendu \"%s\"\n%s", args[i].c_str(), kAdminUsage);
      return 2;
    }
  }
  if (email.empty()) {
    std::fputs(kAdminUsage, stderr);
    return 2;
  }
  ::umask(0077);
  auto db = open_store(settings);
  // Brings a new or older database to the current schema before the account is looked up.
  db->migrate();
  if (!prompt) {
    const std::string link = hosting::issue_recovery_link(*db, settings, email);
    std::printf("Lien de réinitialisation (valable une heure, une seule fois) :\n%s\n", link.c_str());
    std::printf("Transmettez-le à la personne par un moyen sûr : il ouvre une session qui choisit le nouveau "
                "mot de passe, et ferme les autres sessions du compte.\n");
    return 0;
  }
  const std::string password = hosting::read_secret("Nouveau mot de passe : ");
  if (std::string problem = hosting::password_problem(password); !problem.empty()) {
    std::fprintf(stderr, "tolvane-server: %s\n", problem.c_str());
    return 1;
  }
  // The confirmation is asked only on a terminal, so a password piped in is read once.
  if (isatty(STDIN_FILENO) && hosting::read_secret("Confirmez le mot de passe : ") != password) {
    std::fprintf(stderr, "tolvane-server: les deux saisies diffèrent, rien n'a été changé\n");
    return 1;
  }
  // Returns how many sessions of the account were ended.
  const std::size_t ended = hosting::set_password(*db, email, password);
  std::printf("Mot de passe de %s changé ; %zu session(s) fermée(s).\n", email.c_str(), ended);
  return 0;
}

// `admin migrate --to URL`: every row of the configured database into an
// empty one (made to the current schema), checked table by table.
int migrate_command(const config::Settings& settings, const std::vector<std::string>& args) {
  // The files are copied to the current storage folder unless --storage-to names another.
  std::string to, storage_to = settings.storage_path();
  for (std::size_t i = 2; i < args.size(); ++i) {
    // Both "--to URL" and "--to=URL" are accepted; "--to" with nothing after it falls into the
    // error branch.
    if (args[i] == "--to" && i + 1 < args.size()) to = args[++i];
    else if (args[i].rfind("--to=", 0) == 0) to = args[i].substr(5);
    else if (args[i] == "--storage-to" && i + 1 < args.size()) storage_to = args[++i];
    else if (args[i].rfind("--storage-to=", 0) == 0) storage_to = args[i].substr(13);
    else {
      std::fprintf(stderr, "tolvane-server: argument inattendu \"%s\"\n%s", args[i].c_str(), kAdminUsage);
      return 2;
    }
  }
  // Also catches a missing --to, since the empty string has none of these prefixes.
  if (to.rfind("sqlite:", 0) != 0 && to.rfind("postgresql://", 0) != 0 && to.rfind("postgres://", 0) != 0) {
    std::fprintf(stderr, "tolvane-server: --to attend sqlite:CHEMIN ou postgresql://...\n");
    return 2;
  }
  ::umask(0077);
  auto from = open_store(settings);
  int version = from->migrate();
  auto target = hosting::open_store_at(to);
  // Both databases are first brought to the current schema; a mismatch throws and main exits with
  // 1.
  if (target->migrate() != version) throw std::runtime_error("les deux bases n'ont pas la meme version de schema");
  auto report = hosting::migrate(*from, *target, settings.storage_path(), storage_to);
  std::fputs(report.text.c_str(), stdout);
  // The report is printed in full before a mismatch makes the command exit with 1.
  if (!report.ok) {
    std::fprintf(stderr, "tolvane-server: la copie ne compte pas les memes lignes ou fichiers des deux cotes\n");
    return 1;
  }
  std::printf("Copie terminee : %s (schema %d).\n", target->engine_name().c_str(), version);
  return 0;
}

// `admin add-operator EMAIL [--role owner|support]`: the first operator
// can only be made from the machine that holds the database.
int admin_command(const config::Settings& settings, const std::vector<std::string>& args) {
  // "backup" needs exactly one file; any other argument count falls through to the usage text.
  if (args.size() == 3 && args[1] == "backup") {
    hosting::backup(database_url_of(settings), args[2]);
    std::printf("Sauvegarde ecrite dans %s.\n", args[2].c_str());
    return 0;
  }
  if (args.size() >= 2 && args[1] == "migrate") return migrate_command(settings, args);
  if (args.size() >= 2 && args[1] == "reset-password") return reset_password_command(settings, args);
  if (args.size() < 3 || args[1] != "add-operator") {
    std::fputs(kAdminUsage, stderr);
    return 2;
  }
  // The address is lowercased before it is checked and stored.
  std::string email = rest::admin::lower(args[2]);
  std::string role = "support";
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--role" && i + 1 < args.size()) role = args[++i];
    else if (args[i].rfind("--role=", 0) == 0) role = args[i].substr(7);
    else {
      std::fprintf(stderr, "tolvane-server: argument inattendu \"%s\"\n", args[i].c_str());
      return 2;
    }
  }
  if (role != "owner" && role != "support") {
    std::fprintf(stderr, "tolvane-server: role inconnu \"%s\" (owner ou support)\n", role.c_str());
    return 2;
  }
  // The only check on the address is that it holds an '@'.
  if (email.find('@') == std::string::npos) {
    std::fprintf(stderr, "tolvane-server: adresse e-mail invalide \"%s\"\n", email.c_str());
    return 2;
  }
  ::umask(0077);
  config::load_or_create_keys(settings);  // creates the data folder like a first start would
  auto db = open_store(settings);
  db->migrate();
  bool bound = false;
  db->write([&](store::Transaction& tx) {
    rest::admin::upsert_operator(tx, email, role);
    store::Select q;
    q.table = "admin_users";
    q.filters = {store::eq("email", boost::json::value(email))};
    auto rows = tx.select(q);
    // The operator is bound when its admin_users row has a non-null user_id.
    bound = !rows.empty() && rows[0].contains("user_id") && !rows[0].at("user_id").is_null();
  });
  std::printf("Operateur %s ajoute (role %s).\n", email.c_str(), role.c_str());
  if (!bound)
    std::printf("Ses droits s'appliqueront quand le compte de cette adresse l'aura prouvee (lien de confirmation ou de "
                "mot de passe oublie, ou connexion par un fournisseur d'identite).\n");
  return 0;
}

}  // namespace

// Exit codes: 0 on success, 2 for usage errors and std::invalid_argument, 1 for any other
// exception.
int main(int argc, char** argv) {
  try {
    // libsodium must start before any later step uses it; a negative result means it failed.
    if (sodium_init() < 0) throw std::runtime_error("libsodium n'a pas pu demarrer");
    config::Command command;
    config::Settings settings = config::parse_settings(argc, argv, command);
    if (command.kind == config::Command::help) {
      std::fputs(config::help_text().c_str(), stdout);
      return 0;
    }
    if (command.kind == config::Command::version) {
      std::puts("tolvane-server 0.1.17");
      return 0;
    }
    // Any first argument other than "admin" is an unknown command and exits with 2.
    if (!command.args.empty() && command.args[0] == "admin") return admin_command(settings, command.args);
    if (!command.args.empty()) {
      std::fprintf(stderr, "tolvane-server: commande inconnue \"%s\" (voir --help)\n", command.args[0].c_str());
      return 2;
    }
    return serve(settings);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "tolvane-server: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane-server: %s\n", e.what());
    return 1;
  }
}
