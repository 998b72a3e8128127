// The server's settings: each one a command-line flag and an environment
// variable, the flag winning. Read once at start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/limits.h"

namespace tolvane::server::config {

// One external identity provider (OpenID Connect). Configured when all three
// values are set; they come from the environment only, never from a flag, so
// that the secret stays out of process listings.
struct OidcClient {
  std::string issuer;
  std::string client_id;
  std::string client_secret;
  bool configured() const { return !issuer.empty(); }
};

struct Settings {
  std::string listen = "127.0.0.1:8080";
  std::string listen_host = "127.0.0.1";
  unsigned short listen_port = 8080;
  std::string data_dir = "./data";
  std::string database_url;  // empty: sqlite file in the data folder
  std::string storage_dir;   // empty: storage in the data folder
  std::string ui_dir;        // empty: no interface served
  std::string anon_key;      // empty: generated once, kept in the data folder
  std::string jwt_secret;    // empty: generated once, kept in the data folder
  // New accounts must prove their mailbox. Unset: on exactly when mail can
  // be sent (a mail server or an outbox is configured).
  bool confirm_email = false;
  std::string public_url;    // empty: from listen
  std::vector<std::string> allowed_origins;
  // Reverse proxies whose X-Forwarded-For names the client (rate limits);
  // any other peer is the client itself.
  std::vector<std::string> trusted_proxies;
  // Passwords checked per window: per client address and e-mail together,
  // and per e-mail from addresses that never signed in to it.
  int signin_per_client = 5;
  int signin_per_email = 10;
  int signin_window = 900;  // seconds
  std::string smtp_url, mail_from, mail_outbox;
  // Recipients one account may reach through send-document-email in any
  // hour and any day; a new account has a lower daily limit.
  int mail_limit_hour = 50, mail_limit_day = 200, mail_limit_new_account_day = 20;
  std::string piste_url, piste_sandbox_url;              // empty: the public PISTE addresses
  std::string piste_token_url, piste_sandbox_token_url;  // empty: the public PISTE addresses
  // base64("login:password") of the Chorus Pro technical account, sent as
  // cpro-account when set; environment only.
  std::string chorus_account;
  bool piste_allow_http = false;  // plain-http PISTE addresses, for a test peer on loopback
  OidcClient oidc_google, oidc_azure;
  bool oidc_allow_http = false;  // plain-http issuers, for a test provider on loopback
  int access_token_ttl = 3600;  // seconds
  int worker_threads = 0;       // 0: from the machine
  ServeLimits limits;
  // SVG logos are drawn in a child process: so many at once (0: from the
  // workers), each within these seconds and megabytes of address space.
  int svg_jobs = 0, svg_seconds = 5, svg_memory_mb = 512;

  // Request worker threads actually started.
  int request_workers() const;

  // Path of the SQLite file when the database is SQLite.
  std::string sqlite_path() const;
  // Folder of stored files; several servers of one database share it.
  std::string storage_path() const;
  // Origin (scheme://host:port) clients reach the server at.
  std::string public_origin() const;
  // The configured provider of that name ("google", "azure"), or null.
  const OidcClient* oidc(std::string_view provider) const;
};

// What the command line asked for besides serving.
struct Command {
  enum Kind { serve, help, version } kind = serve;
  std::vector<std::string> args;  // for sub-commands such as "admin"
};

// Reads flags then environment; throws std::invalid_argument with a message
// naming the bad setting.
Settings parse_settings(int argc, char** argv, Command& command);
std::string help_text();

}  // namespace tolvane::server::config
