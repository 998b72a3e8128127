/*
 * Backs the operator's password reset in two ways. issue_recovery_link stores the SHA-256 of a
 * fresh opaque token together with the time it was sent, and returns a link that carries the raw
 * token. set_password checks the password rules and the account, hashes the password outside any
 * transaction, then in one write sets the hash, clears the recovery and reauthentication tokens
 * and deletes all sessions. read_secret obtains the typed password.
 */
#include "hosting/password_reset.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <boost/json.hpp>

#include "auth/account_mail.h"
#include "auth/credentials.h"
#include "auth/passwords.h"
#include "auth/tokens.h"
#include "common/clock.h"

namespace tolvane::server::hosting {

namespace json = boost::json;

namespace {

// Callers pass an address already normalized. An unknown address throws.
std::string user_id_of(store::Transaction& tx, const std::string& email) {
  store::Select q;
  q.table = "auth_users";
  q.columns = {"id"};
  q.filters = {store::eq("email", json::value(email))};
  auto rows = tx.select(q);
  if (rows.empty()) throw std::runtime_error("aucun compte n'a l'adresse " + email);
  return store::text_field(rows.front(), "id");
}

store::Update user_update(const std::string& user_id, store::Row values) {
  store::Update q;
  q.table = "auth_users";
  q.values = std::move(values);
  q.filters = {store::eq("id", json::value(user_id))};
  return q;
}

}  // namespace

std::string issue_recovery_link(store::Store& db, const config::Settings& settings, const std::string& email) {
  const std::string normalized = auth::normalize_email(email);
  const std::string token = auth::new_opaque_token();
  db.write([&](store::Transaction& tx) {
    const std::string id = user_id_of(tx, normalized);
    // Only the hash is stored; the raw token exists only in the returned link. Overwriting the
    // column makes any earlier link stop matching.
    tx.update(user_update(id, {{"recovery_token", auth::sha256_hex(token)}, {"recovery_sent_at", now_iso()}}));
  });
  return auth::verify_link(settings, auth::LinkKind::recovery, token, "");
}

std::string password_problem(const std::string& password) {
  if (password.empty()) return "le mot de passe est vide";
  if (password.size() > auth::kMaxPasswordBytes) return "le mot de passe ne doit pas dépasser 1024 octets";
  // Length counts UTF-8 characters, not bytes: "ééé" is 6 bytes but 3 characters.
  if (auth::utf8_length(password) < auth::kMinPasswordChars)
    return "le mot de passe doit contenir au moins 6 caractères";
  return {};
}

std::size_t set_password(store::Store& db, const std::string& email, const std::string& password) {
  if (std::string problem = password_problem(password); !problem.empty()) throw std::runtime_error(problem);
  const std::string normalized = auth::normalize_email(email);
  // Known before hashing, so that a mistyped address costs no wait.
  db.read([&](store::Transaction& tx) { user_id_of(tx, normalized); });
  const std::string hashed = auth::hash_password(password);
  std::size_t ended = 0;
  db.write([&](store::Transaction& tx) {
    const std::string id = user_id_of(tx, normalized);
    // Links and codes asked before no longer apply to the new password.
    tx.update(user_update(id, {{"encrypted_password", hashed},
                               {"recovery_token", nullptr},
                               {"reauthentication_token", nullptr},
                               {"updated_at", now_iso()}}));
    store::Delete q;
    q.table = "auth_sessions";
    q.filters = {store::eq("user_id", json::value(id))};
    // returning makes remove give back the deleted rows, and their count is the number of sessions
    // ended.
    q.returning = true;
    // Refresh tokens go with their session; servers stop accepting the
    // access tokens once they look the session up again.
    ended = tx.remove(q).size();
  });
  return ended;
}

std::string read_secret(const char* prompt) {
  std::string line;
  // When input is piped, no prompt is shown, one line is read, and a trailing CR from CRLF input
  // is dropped.
  if (!isatty(STDIN_FILENO)) {
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHO off hides the typed characters, while ECHONL still echoes the final newline. TCSAFLUSH
  // discards input typed before the change.
  quiet.c_lflag |= ECHONL;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::getline(std::cin, line);
  // The saved settings are put back, so the terminal echoes again after the read.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  return line;
}

}  // namespace tolvane::server::hosting
