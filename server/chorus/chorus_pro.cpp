/*
 * Talks to Chorus Pro through PISTE. Client's constructor resolves the endpoints from settings or
 * the built-in defaults and refuses any address that is not https, unless http is allowed. token
 * obtains an OAuth client-credentials access token through auth::http_post_form. deposit and
 * report each send a JSON POST through post_json with that token, let check_access turn gateway
 * refusals into errors, then read the business answer. Every failure is a ChorusError carrying an
 * HTTP status and a message for the user. The order is token first, then deposit or report with
 * its result.
 */
#include "chorus/chorus_pro.h"

#include <curl/curl.h>
#include <boost/json.hpp>

#include <array>
#include <memory>
#include <utility>

#include "auth/outbound_http.h"
#include "common/clock.h"

namespace tolvane::server::chorus {

namespace json = boost::json;

namespace {

// Whole-request limit, also used for the token request.
constexpr long kTimeoutSeconds = 30;
// Answers above 1 MiB are cut off by collect and reported as unexpected.
constexpr std::size_t kMaxAnswer = 1024 * 1024;

const char* kUnreachable = "Service Chorus Pro (PISTE) injoignable. Reessayez plus tard.";
const char* kRefusedCredentials =
    "Identifiants PISTE refuses : verifiez le client ID et le client secret de votre application PISTE.";
const char* kRefusedAccess =
    "Acces a Chorus Pro refuse : verifiez que votre application PISTE est abonnee aux API Chorus Pro et que le compte "
    "technique est rattache.";
const char* kBadAnswer = "Reponse inattendue de Chorus Pro.";

std::string without_trailing_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Integers are returned in decimal, so an identifier sent as a number reads the same as one sent
// as text; any other type, including a double, gives an empty string.
std::string text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  if (!v) return {};
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_int64()) return std::to_string(v->get_int64());
  if (v->is_uint64()) return std::to_string(v->get_uint64());
  return {};
}

// The remote's own words, bounded, for a rejection shown to the user.
std::string remote_reason(const json::object& o) {
  std::string reason = text(o, "libelle");
  if (reason.empty()) reason = text(o, "message");
  // Bounded to 300 bytes.
  if (reason.size() > 300) reason.resize(300);
  return reason;
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl write callback. Returning less than n makes libcurl abort the transfer with an error;
// the flag tells post_json to report a bad answer rather than an unreachable service.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::pair<std::string, bool>*>(user);
  std::size_t n = size * count;
  if (out->first.size() + n > kMaxAnswer) {
    out->second = true;
    return 0;
  }
  out->first.append(data, n);
  return n;
}

struct Answer {
  long status = 0;
  json::object body;  // empty when the answer was not a JSON object
};

// POST of a JSON body with the bearer token (and the technical account when
// set). libcurl's global start-up has already run: every call first asks for
// a token through auth::http_post_form.
Answer post_json(const std::string& url, const std::string& body, const std::string& access_token,
                 const std::string& account, bool allow_http) {
  // Held by unique_ptr so the handle is freed on every throw below.
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) throw ChorusError(502, kUnreachable);
  CURL* c = curl.get();
  std::unique_ptr<curl_slist, ListFree> headers;
  // curl_slist_append returns the new head of the list; release and reset keep the list owned
  // across appends.
  auto add = [&](const std::string& h) { headers.reset(curl_slist_append(headers.release(), h.c_str())); };
  add("Accept: application/json");
  add("Content-Type: application/json;charset=utf-8");
  add("Authorization: Bearer " + access_token);
  if (!account.empty()) add("cpro-account: " + account);
  std::pair<std::string, bool> sink;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only https is allowed, plus http when the settings allow it.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, allow_http ? "http,https" : "https");
  // Redirects are not followed, so a 3xx comes back as a status that is not 200 and is handled as
  // a refusal.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals for its timeouts, as it must when other threads are running.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tolvane-server");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS; body is a reference that outlives curl_easy_perform.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // Any transport error, timeout or oversized answer ends here, before a status is read.
  if (curl_easy_perform(c) != CURLE_OK) throw ChorusError(502, sink.second ? kBadAnswer : kUnreachable);
  Answer a;
  // Stays 0 when no response code was received; check_access treats 0 as unreachable.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  boost::system::error_code ec;
  json::value v = json::parse(sink.first, ec);
  // Non-JSON answers leave the body empty, but the status still decides what happens next.
  if (!ec && v.is_object()) a.body = std::move(v.get_object());
  return a;
}

// Gateway refusals common to both calls.
void check_access(const Answer& a) {
  // A gateway 401 or 403 here means the application lacks access to the API; bad credentials are
  // caught earlier, by token.
  if (a.status == 401 || a.status == 403) throw ChorusError(401, kRefusedAccess);
  if (a.status == 429) throw ChorusError(503, "Chorus Pro limite le nombre d'appels : reessayez dans quelques minutes.");
  if (a.status >= 500 || a.status == 0) throw ChorusError(502, kUnreachable);
}

// An absent codeRetour counts as success; "0", or a numeric 0 read through text, succeeds, and any
// other value such as "1" fails.
bool succeeded(const json::object& o) {
  std::string code = text(o, "codeRetour");
  return code.empty() || code == "0";
}

}  // namespace

Endpoints endpoints(const config::Settings& settings, bool sandbox) {
  const std::string& api = sandbox ? settings.piste_sandbox_url : settings.piste_url;
  const std::string& token = sandbox ? settings.piste_sandbox_token_url : settings.piste_token_url;
  return {without_trailing_slash(api.empty() ? (sandbox ? kSandboxApi : kProductionApi) : api),
          token.empty() ? (sandbox ? kSandboxToken : kProductionToken) : token};
}

std::string address_problem(std::string_view url, bool allow_http) {
  if (url.starts_with("https://") && url.size() > 8) return {};
  if (allow_http && url.starts_with("http://") && url.size() > 7) return {};
  return "Adresse PISTE invalide sur ce serveur : seules les adresses https sont acceptees.";
}

std::string map_status(std::string_view s) {
  struct Pair {
    std::string_view from, to;
  };
  // Statuses from both the processing report and the invoice's life map onto a smaller set of
  // states; several can map to the same one.
  static constexpr std::array<Pair, 27> kMap{{
      // Processing report of a deposited flow.
      {"IN_RECU", "en_attente"},
      {"IN_TRAITE_SE_CPP", "en_attente"},
      {"IN_EN_ATTENTE_TRAITEMENT_CPP", "en_attente"},
      {"IN_EN_COURS_TRAITEMENT_CPP", "en_cours"},
      {"IN_EN_ATTENTE_RETRAITEMENT_CPP", "suspendu"},
      {"IN_INTEGRE", "integre"},
      {"IN_INTEGRE_PARTIEL", "integre"},
      {"IN_REJETE", "rejete"},
      {"IN_INCIDENTE", "rejete"},
      // Life of the invoice once integrated.
      {"DEPOSEE", "en_attente"},
      {"EN_COURS_ACHEMINEMENT", "en_cours"},
      {"MISE_A_DISPOSITION", "integre"},
      {"A_RECYCLER", "rejete"},
      {"REJETEE", "rejete"},
      {"SUSPENDUE", "suspendu"},
      {"A_VALIDER_1", "en_cours"},
      {"A_VALIDER_2", "en_cours"},
      {"SERVICE_FAIT", "en_cours"},
      {"COMPLETEE", "en_cours"},
      {"MANDATEE", "mandate"},
      {"MISE_A_DISPOSITION_COMPTABLE", "mandate"},
      {"COMPTABILISEE", "mandate"},
      {"MISE_EN_PAIEMENT", "mis_en_paiement"},
      {"PAYEE", "paye"},
      {"PAIEMENT_EFFECTUE", "paye"},
      {"ANNULEE", "rejete"},
      {"HORS_PERIMETRE", "rejete"},
  }};
  for (const auto& p : kMap)
    if (p.from == s) return std::string(p.to);
  // An unknown status is reported as still in progress.
  return "en_cours";
}

// Every byte other than letters, digits, '.', '_' and '-' becomes '_', one per byte of a UTF-8
// character: "F-12/001 A" gives "F-12_001_A.xml". The name is cut to 100 characters before ".xml",
// and an empty one becomes "facture.xml".
std::string flow_file_name(std::string_view numero) {
  std::string name;
  for (char ch : numero) {
    bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                ch == '_' || ch == '-';
    name += keep ? ch : '_';
  }
  if (name.size() > 100) name.resize(100);
  if (name.empty()) name = "facture";
  return name + ".xml";
}

bool is_base64(std::string_view s) {
  // The length must be a multiple of 4, with at most two '=' and only at the end: "QQ==" passes,
  // while "Q=Q=" fails because its first '=' falls inside the checked part.
  if (s.empty() || s.size() % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && s[s.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i < s.size() - pad; ++i) {
    char ch = s[i];
    bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '/';
    if (!ok) return false;
  }
  return true;
}

std::string deposit_body(std::string_view xml_base64, std::string_view numero) {
  return json::serialize(json::object{{"fichierFlux", xml_base64},
                                      {"nomFichier", flow_file_name(numero)},
                                      {"syntaxeFlux", kSyntax},
                                      {"avecSignature", false}});
}

std::string report_body(std::string_view id_depot) {
  return json::serialize(json::object{{"numeroFluxDepot", id_depot}});
}

// Both endpoints are checked in the constructor, so a bad address throws a 503 before any request
// is made.
Client::Client(const config::Settings& settings, bool sandbox)
    : endpoints_(endpoints(settings, sandbox)), account_(settings.chorus_account), allow_http_(settings.piste_allow_http) {
  for (const std::string* url : {&endpoints_.api_base, &endpoints_.token_url})
    if (auto problem = address_problem(*url, allow_http_); !problem.empty()) throw ChorusError(503, problem);
}

std::string Client::token(const TokenForm& credentials) const {
  auth::OutboundOptions options;
  options.allow_http = allow_http_;
  options.timeout_seconds = kTimeoutSeconds;
  auth::OutboundReply reply;
  try {
    reply = auth::http_post_form(endpoints_.token_url,
                                 {{"grant_type", "client_credentials"},
                                  {"client_id", credentials.client_id},
                                  {"client_secret", credentials.client_secret},
                                  {"scope", "openid"}},
                                 "", "", options);
  } catch (const auth::OutboundError&) {
    throw ChorusError(502, kUnreachable);
  }
  // A 400, 401 or 403 from the token endpoint is read as refused credentials; any other status
  // that is not 200 is read as an unreachable service.
  if (reply.status == 400 || reply.status == 401 || reply.status == 403) throw ChorusError(401, kRefusedCredentials);
  if (reply.status != 200) throw ChorusError(502, kUnreachable);
  boost::system::error_code ec;
  json::value v = json::parse(reply.body, ec);
  std::string access = !ec && v.is_object() ? text(v.get_object(), "access_token") : std::string();
  // The token goes into an Authorization header line, so a CR or LF in it is refused as a bad
  // answer.
  if (access.empty() || access.find_first_of("\r\n") != std::string::npos) throw ChorusError(502, kBadAnswer);
  return access;
}

Deposit Client::deposit(const std::string& access_token, std::string_view xml_base64, std::string_view numero) const {
  Answer a = post_json(endpoints_.api_base + kDepositPath, deposit_body(xml_base64, numero), access_token, account_,
                       allow_http_);
  check_access(a);
  // Both a status that is not 200 and a non-zero codeRetour give a 422 that carries the remote
  // reason when there is one.
  if (a.status != 200 || !succeeded(a.body)) {
    std::string reason = remote_reason(a.body);
    throw ChorusError(422, "Depot refuse par Chorus Pro" + (reason.empty() ? std::string(".") : " : " + reason));
  }
  Deposit d{text(a.body, "numeroFluxDepot"), text(a.body, "dateDepot")};
  // A deposit without its flow number cannot be followed later, so it is treated as a bad answer.
  if (d.id_depot.empty()) throw ChorusError(502, kBadAnswer);
  // The deposit date as a calendar day; today when Chorus Pro gives none.
  std::string day = d.date_depot.substr(0, 10);
  // When those characters do not pass is_calendar_date, the current day from now_iso is used.
  d.date_depot = is_calendar_date(day) ? day : now_iso().substr(0, 10);
  return d;
}

Report Client::report(const std::string& access_token, std::string_view id_depot) const {
  Answer a = post_json(endpoints_.api_base + kReportPath, report_body(id_depot), access_token, account_, allow_http_);
  check_access(a);
  // Checked after check_access, so a 404 means the deposit is unknown rather than access being
  // refused.
  if (a.status == 404) throw ChorusError(404, "Depot introuvable dans Chorus Pro.");
  if (a.status != 200 || !succeeded(a.body)) {
    std::string reason = remote_reason(a.body);
    throw ChorusError(422, "Chorus Pro n'a pas pu donner l'etat du depot" +
                               (reason.empty() ? std::string(".") : " : " + reason));
  }
  // etatCourantFlux is preferred, and statutFlux is read when it is absent.
  std::string state = text(a.body, "etatCourantFlux");
  if (state.empty()) state = text(a.body, "statutFlux");
  if (state.empty()) throw ChorusError(502, kBadAnswer);
  Report r{map_status(state), text(a.body, "commentaire")};
  // A rejection without its own comment carries the report's wording.
  if (r.commentaire.empty() && (r.statut == "rejete" || r.statut == "suspendu")) r.commentaire = remote_reason(a.body);
  // Comments are bounded to 1000 bytes.
  if (r.commentaire.size() > 1000) r.commentaire.resize(1000);
  return r;
}

}  // namespace tolvane::server::chorus
