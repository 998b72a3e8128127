/*
 * Keeps SQLite databases for identifiers of the form "sqlite:NAME" inside one folder and runs
 * their registered migrations. add_migration must come before open for the same identifier, since
 * open reads the list only then. open records each applied version in a _migrations table so later
 * opens skip it, and keeps the handle until the store is destroyed. Every failure surfaces as
 * std::runtime_error, carrying SQLite's message where it gives one.
 */
#include "store/local_store.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tolvane::shell::store {

namespace fs = std::filesystem;

namespace {

// Runs one or more statements; SQLite's message is copied into the exception and freed here, with
// a fallback text when it gave none.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "erreur inconnue";
    sqlite3_free(error);
    throw std::runtime_error("base locale : " + message);
  }
}

// Returns 0 or 1, since version is the primary key of _migrations; a failed step counts as not
// applied.
int applied_version(sqlite3* db, int version) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM _migrations WHERE version = ?", -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("base locale : ") + sqlite3_errmsg(db));
  sqlite3_bind_int(stmt, 1, version);
  int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  return count;
}

// datetime('now') stores the time as UTC text.
void record(sqlite3* db, const Migration& m) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO _migrations(version, description, applied_at) VALUES (?, ?, datetime('now'))",
                         -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("base locale : ") + sqlite3_errmsg(db));
  sqlite3_bind_int(stmt, 1, m.version);
  sqlite3_bind_text(stmt, 2, m.description.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  // A version already present breaks the primary key, so the step fails and this throws.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("base locale : ") + sqlite3_errmsg(db));
}

}  // namespace

LocalStore::LocalStore(std::string folder) : folder_(std::move(folder)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // Checked again after creation, so a path already taken by a plain file is refused.
  if (ec || !fs::is_directory(folder_))
    throw std::runtime_error("dossier de l'application impossible a creer : " + folder_);
}

LocalStore::~LocalStore() = default;

void LocalStore::add_migration(const std::string& identifier, Migration migration) {
  // Sorted after every insert, so migrations run by version whatever order they were added in. Two
  // with the same version are both kept, but once the first is recorded, the second is seen as
  // applied and skipped.
  auto& list = migrations_[identifier];
  list.push_back(std::move(migration));
  std::sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
}

std::string LocalStore::file_of(const std::string& identifier) const {
  constexpr std::string_view prefix = "sqlite:";
  if (identifier.rfind(prefix, 0) != 0) throw std::runtime_error("identifiant de base invalide : " + identifier);
  std::string name = identifier.substr(prefix.size());
  // A plain file name: the database stays in the application's folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw std::runtime_error("identifiant de base invalide : " + identifier);
  return folder_ + "/" + name;
}

void LocalStore::open(const std::string& identifier) {
  std::string file = file_of(identifier);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Wrapped before the check because SQLite can return a handle even when opening fails, and that
  // handle must still be closed.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("base locale " + file + " : " + (raw ? sqlite3_errmsg(raw) : "ouverture impossible"));
  auto it = migrations_.find(identifier);
  // The bookkeeping table is created only when this identifier has migrations, so a database
  // opened without any stays empty.
  if (it != migrations_.end() && !it->second.empty()) {
    exec(db.get(),
         "CREATE TABLE IF NOT EXISTS _migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, "
         "applied_at TEXT NOT NULL)");
    for (const Migration& m : it->second) {
      if (applied_version(db.get(), m.version)) continue;
      // Every statement of a migration is idempotent, so one stopped half
      // way is simply run again at the next start.
      exec(db.get(), m.sql);
      record(db.get(), m);
    }
  }
  // Opening the same identifier again replaces the earlier handle, which closes it.
  open_[identifier] = std::move(db);
}

Migration initial_schema() {
  return {1, "schema_initial", R"sql(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS profil (
  id INTEGER PRIMARY KEY DEFAULT 1,
  data TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS clients (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  prenom TEXT, entreprise TEXT, email TEXT, telephone TEXT, adresse TEXT, code_postal TEXT, ville TEXT,
  siret TEXT, tva_intracommunautaire TEXT, notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS devis (
  id TEXT PRIMARY KEY,
  numero TEXT NOT NULL UNIQUE,
  client_id TEXT NOT NULL REFERENCES clients(id),
  titre TEXT NOT NULL,
  lignes TEXT NOT NULL DEFAULT '[]',
  sous_total_ht REAL NOT NULL DEFAULT 0,
  total_tva REAL NOT NULL DEFAULT 0,
  total_ttc REAL NOT NULL DEFAULT 0,
  statut TEXT NOT NULL DEFAULT 'brouillon',
  date_emission TEXT NOT NULL,
  date_validite TEXT NOT NULL,
  conditions_paiement TEXT, notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS factures (
  id TEXT PRIMARY KEY,
  numero TEXT NOT NULL UNIQUE,
  client_id TEXT NOT NULL REFERENCES clients(id),
  devis_id TEXT REFERENCES devis(id),
  titre TEXT NOT NULL,
  lignes TEXT NOT NULL DEFAULT '[]',
  sous_total_ht REAL NOT NULL DEFAULT 0,
  total_tva REAL NOT NULL DEFAULT 0,
  total_ttc REAL NOT NULL DEFAULT 0,
  statut TEXT NOT NULL DEFAULT 'brouillon',
  date_emission TEXT NOT NULL,
  date_echeance TEXT NOT NULL,
  date_paiement TEXT, mode_paiement TEXT, penalites_retard TEXT, notes TEXT,
  facturx_generated INTEGER NOT NULL DEFAULT 0,
  pdp_status TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chantiers (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  client_id TEXT NOT NULL REFERENCES clients(id),
  adresse TEXT, description TEXT,
  statut TEXT NOT NULL DEFAULT 'en_attente',
  date_debut TEXT, date_fin_prevue TEXT, date_fin_reelle TEXT,
  budget_ht REAL,
  depenses_ht REAL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS compteurs (
  cle TEXT PRIMARY KEY,
  valeur INTEGER NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO compteurs(cle, valeur) VALUES ('devis', 0);
INSERT OR IGNORE INTO compteurs(cle, valeur) VALUES ('factures', 0);
)sql"};
}

}  // namespace tolvane::shell::store
