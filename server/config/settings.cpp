#include "config/settings.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tolvane::server::config {

namespace {

struct Entry {
  const char* flag;
  const char* env;
  const char* help;
  std::string Settings::*field;
};

const Entry kEntries[] = {
    {"--listen", "TOLVANE_LISTEN", "address and port to listen on (default 127.0.0.1:8080)", &Settings::listen},
    {"--data", "TOLVANE_DATA", "data folder: database, files, keys (default ./data)", &Settings::data_dir},
    {"--database", "TOLVANE_DATABASE_URL", "sqlite:PATH or postgresql://... (default: SQLite file in the data folder)",
     &Settings::database_url},
    {"--storage", "TOLVANE_STORAGE_DIR",
     "folder of stored files, shared by every server of one database (default: storage in the data folder)",
     &Settings::storage_dir},
    {"--ui", "TOLVANE_UI_DIR", "folder of the built interface to serve", &Settings::ui_dir},
    {nullptr, "TOLVANE_ANON_KEY", "publishable key clients send as apikey (default: generated, kept in the data folder)",
     &Settings::anon_key},
    {nullptr, "TOLVANE_JWT_SECRET", "token signing secret (default: generated, kept in the data folder)",
     &Settings::jwt_secret},
    {nullptr, "TOLVANE_PUBLIC_URL", "address clients reach the server at (default: from --listen)", &Settings::public_url},
    {nullptr, "TOLVANE_SMTP_URL", "mail server, smtp://user:pass@host:port or smtps://...", &Settings::smtp_url},
    {nullptr, "TOLVANE_MAIL_FROM", "sender address of outgoing mail", &Settings::mail_from},
    {nullptr, "TOLVANE_MAIL_OUTBOX", "folder where outgoing mail is written as .eml files instead of sent",
     &Settings::mail_outbox},
    {nullptr, "TOLVANE_PISTE_URL", "PISTE (Chorus Pro) API base address", &Settings::piste_url},
    {nullptr, "TOLVANE_PISTE_SANDBOX_URL", "PISTE sandbox API base address", &Settings::piste_sandbox_url},
    {nullptr, "TOLVANE_PISTE_TOKEN_URL", "PISTE OAuth token address", &Settings::piste_token_url},
    {nullptr, "TOLVANE_PISTE_SANDBOX_TOKEN_URL", "PISTE sandbox OAuth token address", &Settings::piste_sandbox_token_url},
    {nullptr, "TOLVANE_CHORUS_ACCOUNT", "Chorus Pro technical account, base64 of login:password (environment only)",
     &Settings::chorus_account},
};

struct OidcEntry {
  const char* env;
  const char* help;
  std::string OidcClient::*field;
};

struct OidcProviderEntry {
  const char* name;
  const char* env_prefix;
  OidcClient Settings::*client;
};

const OidcEntry kOidcEntries[] = {
    {"ISSUER", "issuer address (https; its /.well-known/openid-configuration is read)", &OidcClient::issuer},
    {"CLIENT_ID", "client id registered at the provider", &OidcClient::client_id},
    {"CLIENT_SECRET", "client secret (environment only, never logged)", &OidcClient::client_secret},
};

const OidcProviderEntry kOidcProviders[] = {
    {"google", "TOLVANE_OIDC_GOOGLE_", &Settings::oidc_google},
    {"azure", "TOLVANE_OIDC_AZURE_", &Settings::oidc_azure},
};

struct IntEntry {
  const char* env;
  int Settings::*field;
  int max;
};

const IntEntry kSignInLimits[] = {
    {"TOLVANE_SIGNIN_PER_CLIENT", &Settings::signin_per_client, 1000},
    {"TOLVANE_SIGNIN_PER_EMAIL", &Settings::signin_per_email, 1000},
    {"TOLVANE_SIGNIN_WINDOW", &Settings::signin_window, 7 * 24 * 3600},
};

int whole_number(const char* env, const std::string& v, int max) {
  std::size_t used = 0;
  long n = -1;
  try {
    n = std::stol(v, &used);
  } catch (...) {
    used = 0;
  }
  if (used != v.size() || n < 1 || n > max)
    throw std::invalid_argument(std::string(env) + ": expected a whole number from 1 to " + std::to_string(max) +
                                ", got \"" + v + "\"");
  return static_cast<int>(n);
}

bool truthy(const std::string& v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

void split_listen(Settings& s) {
  auto colon = s.listen.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen: expected HOST:PORT, got \"" + s.listen + "\"");
  std::string host = s.listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = 0;
  try {
    port = std::stoi(s.listen.substr(colon + 1));
  } catch (...) {
    port = -1;
  }
  if (port < 0 || port > 65535) throw std::invalid_argument("--listen: bad port in \"" + s.listen + "\"");
  s.listen_host = host.empty() ? "0.0.0.0" : host;
  s.listen_port = static_cast<unsigned short>(port);
}

std::vector<std::string> split_list(const std::string& v) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : v + ",") {
    if (c == ',' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  return out;
}

// A provider is all or nothing, and its issuer an absolute https address
// without query or fragment (the ID tokens name it exactly). Messages name the
// variable, never its value, since a secret may have been pasted anywhere.
void check_oidc(const OidcClient& c, const std::string& prefix, bool allow_http) {
  const bool any = !c.issuer.empty() || !c.client_id.empty() || !c.client_secret.empty();
  if (!any) return;
  for (const auto& e : kOidcEntries)
    if ((c.*(e.field)).empty())
      throw std::invalid_argument(prefix + e.env + " is missing: issuer, client id and client secret go together");
  const bool https = c.issuer.rfind("https://", 0) == 0;
  const bool http = c.issuer.rfind("http://", 0) == 0;
  if (!https && !(http && allow_http))
    throw std::invalid_argument(prefix + "ISSUER: expected an https:// address" +
                                (http ? " (http only with TOLVANE_OIDC_ALLOW_HTTP=1)" : ""));
  const std::size_t host = c.issuer.find("://") + 3;
  if (c.issuer.size() <= host || c.issuer.find_first_of("?#", host) != std::string::npos ||
      c.issuer.find_first_of(" \t\r\n") != std::string::npos)
    throw std::invalid_argument(prefix + "ISSUER: expected a plain address without query or fragment");
}

const struct {
  const char* env;
  int Settings::*field;
} kMailLimits[] = {
    {"TOLVANE_MAIL_LIMIT_HOUR", &Settings::mail_limit_hour},
    {"TOLVANE_MAIL_LIMIT_DAY", &Settings::mail_limit_day},
    {"TOLVANE_MAIL_LIMIT_NEW_ACCOUNT_DAY", &Settings::mail_limit_new_account_day},
};

void read_mail_limits(Settings& s) {
  for (const auto& e : kMailLimits) {
    const char* v = std::getenv(e.env);
    if (!v || !*v) continue;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end || n < 1 || n > 1000000)
      throw std::invalid_argument(std::string(e.env) + ": expected a whole number from 1 to 1000000, got \"" + v + "\"");
    s.*(e.field) = static_cast<int>(n);
  }
}

}  // namespace

std::string Settings::sqlite_path() const {
  if (database_url.rfind("sqlite:", 0) == 0) return database_url.substr(7);
  return data_dir + "/tolvane.db";
}

std::string Settings::storage_path() const { return storage_dir.empty() ? data_dir + "/storage" : storage_dir; }

std::string Settings::public_origin() const {
  std::string url = public_url;
  if (url.empty()) {
    std::string host = listen_host == "0.0.0.0" || listen_host == "::" ? "127.0.0.1" : listen_host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    url = "http://" + host + ":" + std::to_string(listen_port);
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  auto scheme = url.find("://");
  auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

int Settings::request_workers() const {
  if (worker_threads > 0) return worker_threads;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::max(4u, cores * 2));
}

const OidcClient* Settings::oidc(std::string_view provider) const {
  for (const auto& p : kOidcProviders) {
    const OidcClient& c = this->*(p.client);
    if (provider == p.name && c.configured()) return &c;
  }
  return nullptr;
}

Settings parse_settings(int argc, char** argv, Command& command) {
  Settings s;
  for (const Entry& e : kEntries)
    if (const char* v = std::getenv(e.env)) s.*(e.field) = v;
  const char* confirm = std::getenv("TOLVANE_CONFIRM_EMAIL");
  if (const char* v = std::getenv("TOLVANE_ALLOWED_ORIGINS")) s.allowed_origins = split_list(v);
  if (const char* v = std::getenv("TOLVANE_TRUSTED_PROXIES")) s.trusted_proxies = split_list(v);
  if (const char* v = std::getenv("TOLVANE_WORKERS")) s.worker_threads = std::atoi(v);
  if (const char* v = std::getenv("TOLVANE_SVG_JOBS")) s.svg_jobs = std::max(0, std::atoi(v));
  if (const char* v = std::getenv("TOLVANE_SVG_SECONDS")) s.svg_seconds = std::clamp(std::atoi(v), 1, 600);
  if (const char* v = std::getenv("TOLVANE_SVG_MEMORY_MB")) s.svg_memory_mb = std::clamp(std::atoi(v), 64, 1 << 20);
  for (const auto& e : kSignInLimits)
    if (const char* v = std::getenv(e.env)) s.*(e.field) = whole_number(e.env, v, e.max);
  if (const char* v = std::getenv("TOLVANE_OIDC_ALLOW_HTTP")) s.oidc_allow_http = truthy(v);
  if (const char* v = std::getenv("TOLVANE_PISTE_ALLOW_HTTP")) s.piste_allow_http = truthy(v);
  read_mail_limits(s);
  read_limits(s.limits);
  for (const auto& p : kOidcProviders)
    for (const auto& e : kOidcEntries)
      if (const char* v = std::getenv((std::string(p.env_prefix) + e.env).c_str())) (s.*(p.client)).*(e.field) = v;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      command.kind = Command::help;
      continue;
    }
    if (arg == "--version") {
      command.kind = Command::version;
      continue;
    }
    bool matched = false;
    for (const Entry& e : kEntries) {
      if (!e.flag) continue;
      std::string flag = e.flag;
      if (arg == flag) {
        if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
        s.*(e.field) = argv[++i];
        matched = true;
      } else if (arg.rfind(flag + "=", 0) == 0) {
        s.*(e.field) = arg.substr(flag.size() + 1);
        matched = true;
      }
      if (matched) break;
    }
    if (matched) continue;
    // After a sub-command, its own options belong to it.
    if (!arg.empty() && arg[0] == '-' && command.args.empty())
      throw std::invalid_argument("unknown option " + arg + " (see --help)");
    command.args.push_back(arg);
  }
  split_listen(s);
  s.confirm_email = confirm && *confirm ? truthy(confirm) : !s.smtp_url.empty() || !s.mail_outbox.empty();
  for (const auto& proxy : s.trusted_proxies)
    if (proxy.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
      throw std::invalid_argument("TOLVANE_TRUSTED_PROXIES: expected IP addresses, got \"" + proxy + "\"");
  if (!s.database_url.empty() && s.database_url.rfind("sqlite:", 0) != 0 &&
      s.database_url.rfind("postgresql://", 0) != 0 && s.database_url.rfind("postgres://", 0) != 0)
    throw std::invalid_argument("--database: expected sqlite:PATH or postgresql://..., got \"" + s.database_url + "\"");
  for (const auto& p : kOidcProviders) check_oidc(s.*(p.client), p.env_prefix, s.oidc_allow_http);
  return s;
}

std::string help_text() {
  std::string out =
      "tolvane-server: the BRELANE backend (accounts, tables, files, functions).\n\n"
      "Usage: tolvane-server [options]\n"
      "       tolvane-server [options] admin add-operator EMAIL [--role owner|support]\n"
      "       tolvane-server [options] admin backup FILE\n"
      "       tolvane-server [options] admin migrate --to sqlite:PATH|postgresql://... [--storage-to DIR]\n"
      "       tolvane-server [options] admin reset-password EMAIL [--prompt]\n\n"
      "Settings (flag, environment variable; the flag wins):\n";
  for (const Entry& e : kEntries) {
    std::string left = std::string(e.flag ? std::string(e.flag) + " / " : "") + e.env;
    out += "  " + left + "\n      " + e.help + "\n";
  }
  out += "  TOLVANE_CONFIRM_EMAIL\n      new accounts must confirm their e-mail (default: true when a mail server or\n"
         "      outbox is configured, else false)\n";
  out += "  TOLVANE_ALLOWED_ORIGINS\n      extra browser origins allowed, comma-separated (default none)\n";
  out += "  TOLVANE_TRUSTED_PROXIES\n      reverse proxies (IP addresses, comma-separated) whose X-Forwarded-For names the\n"
         "      client for rate limits (default none: the connecting address is the client)\n";
  out += "  TOLVANE_SIGNIN_PER_CLIENT, TOLVANE_SIGNIN_PER_EMAIL, TOLVANE_SIGNIN_WINDOW\n"
         "      passwords checked per client address and e-mail (default 5), per e-mail from addresses that\n"
         "      never signed in to it (default 10), within a sliding window of seconds (default 900)\n";
  out += "  TOLVANE_WORKERS\n      worker threads for requests (default: from the machine)\n";
  out += "  TOLVANE_MAIL_LIMIT_HOUR, TOLVANE_MAIL_LIMIT_DAY\n      recipients one account may send documents to per rolling hour and day\n"
         "      (default 50 and 200)\n";
  out += "  TOLVANE_MAIL_LIMIT_NEW_ACCOUNT_DAY\n      the same per day for an account younger than 7 days or without an issued\n"
         "      invoice (default 20)\n";
  out += limits_help();
  out += "  TOLVANE_SVG_JOBS, TOLVANE_SVG_SECONDS, TOLVANE_SVG_MEMORY_MB\n      SVG logos drawn at once in child\n"
         "      processes (default 2, fewer than the workers), the CPU seconds of each (default 5; stopped at\n"
         "      twice that plus one of wall-clock time) and its megabytes of address space (default 512)\n";
  out += "  TOLVANE_PISTE_ALLOW_HTTP\n      accept http:// PISTE addresses, for a test peer on loopback (default false)\n";
  out += "\nExternal sign-in through OpenID Connect (environment only; a provider is configured when its three\n"
         "variables are set, otherwise it answers a clear error):\n";
  for (const auto& p : kOidcProviders)
    for (const auto& e : kOidcEntries) out += "  " + std::string(p.env_prefix) + e.env + "\n      " + e.help + "\n";
  out += "  TOLVANE_OIDC_ALLOW_HTTP\n      accept http:// issuers, for a test provider on loopback (default false)\n";
  return out;
}

}  // namespace tolvane::server::config
