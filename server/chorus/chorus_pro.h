// Chorus Pro through the PISTE gateway: an OAuth client-credentials token,
// then the deposit of an invoice flow and the reading of its processing
// report. The caller's credentials live only for the call: they are never
// kept, logged or repeated in an error message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace tolvane::server::chorus {

inline constexpr const char* kProductionApi = "https://api.piste.gouv.fr";
inline constexpr const char* kSandboxApi = "https://sandbox-api.piste.gouv.fr";
inline constexpr const char* kProductionToken = "https://oauth.piste.gouv.fr/api/oauth/token";
inline constexpr const char* kSandboxToken = "https://sandbox-oauth.piste.gouv.fr/api/oauth/token";

inline constexpr const char* kDepositPath = "/cpro/factures/v1/deposer/flux";
inline constexpr const char* kReportPath = "/cpro/transverses/v1/consulter/compteRendu";
// An XML-only CII (EN 16931) invoice, the Factur-X data without its PDF.
inline constexpr const char* kSyntax = "IN_DP_E1_CII_16B";

struct Endpoints {
  std::string api_base;   // no trailing slash
  std::string token_url;
};

// The addresses of one environment, from the settings or the public ones.
Endpoints endpoints(const config::Settings& settings, bool sandbox);

// Empty when `url` may be called: https, or http when `allow_http`.
std::string address_problem(std::string_view url, bool allow_http);

// The chorus_status value of a flow state (IN_...) or invoice status
// (MANDATEE, ...) as Chorus Pro names them; unknown states read as en_cours.
std::string map_status(std::string_view chorus_state);

// "F2026-001" -> "F2026-001.xml", anything but [A-Za-z0-9._-] replaced by '_'.
std::string flow_file_name(std::string_view numero);

// True for a non-empty standard base64 text (padding allowed).
bool is_base64(std::string_view s);

// JSON bodies of the two Chorus Pro calls.
std::string deposit_body(std::string_view xml_base64, std::string_view numero);
std::string report_body(std::string_view id_depot);

// Form fields of the token request.
struct TokenForm {
  std::string client_id, client_secret;
};

// A failure whose message is French and fit to show the user.
struct ChorusError : std::runtime_error {
  int status;
  ChorusError(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

struct Deposit {
  std::string id_depot, date_depot;
};
struct Report {
  std::string statut, commentaire;
};

// The outgoing calls. Each throws ChorusError.
class Client {
 public:
  Client(const config::Settings& settings, bool sandbox);

  // PISTE access token for these credentials.
  std::string token(const TokenForm& credentials) const;
  Deposit deposit(const std::string& access_token, std::string_view xml_base64, std::string_view numero) const;
  Report report(const std::string& access_token, std::string_view id_depot) const;

 private:
  Endpoints endpoints_;
  std::string account_;
  bool allow_http_;
};

}  // namespace tolvane::server::chorus
