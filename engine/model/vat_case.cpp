/*
 * Decides how a quote or invoice is taxed from the stored words on the document and the company
 * profile, and turns that decision into printed mentions and EN 16931 category data. It also reads
 * the client's country, answers Union-membership and name questions from one country table, and
 * takes a SIREN out of typed registration numbers. Every function is stateless. Text inputs are
 * trimmed first. A stored word that is not recognised falls back to the ordinary case, or to
 * services for the nature.
 */
#include "model/vat_case.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tolvane::engine::model {

namespace {

// One row of kCountries. `code` is matched exactly and case-sensitively, so lookups need the
// upper-case two-letter form that country_of returns.
struct Country {
  const char* code;
  const char* name;
  bool eu;
};

// The Union's members and the countries building firms most often bill;
// `eu` is the Union's VAT territory, which Monaco belongs to through France.
constexpr Country kCountries[] = {
    {"FR", "France", true},          {"BE", "Belgique", true},         {"LU", "Luxembourg", true},
    {"DE", "Allemagne", true},       {"ES", "Espagne", true},          {"IT", "Italie", true},
    {"PT", "Portugal", true},        {"NL", "Pays-Bas", true},         {"AT", "Autriche", true},
    {"BG", "Bulgarie", true},        {"CY", "Chypre", true},           {"CZ", "Tchéquie", true},
    {"DK", "Danemark", true},        {"EE", "Estonie", true},          {"FI", "Finlande", true},
    {"GR", "Grèce", true},           {"HR", "Croatie", true},          {"HU", "Hongrie", true},
    {"IE", "Irlande", true},         {"LT", "Lituanie", true},         {"LV", "Lettonie", true},
    {"MT", "Malte", true},           {"PL", "Pologne", true},          {"RO", "Roumanie", true},
    {"SE", "Suède", true},           {"SI", "Slovénie", true},         {"SK", "Slovaquie", true},
    {"CH", "Suisse", false},         {"GB", "Royaume-Uni", false},     {"MC", "Monaco", true},
    {"AD", "Andorre", false},        {"NO", "Norvège", false},         {"US", "États-Unis", false},
    {"CA", "Canada", false},         {"MA", "Maroc", false},           {"DZ", "Algérie", false},
    {"TN", "Tunisie", false},        {"SN", "Sénégal", false},         {"CI", "Côte d'Ivoire", false},
};

// Strips leading and trailing whitespace as isspace sees it, so " intracom " becomes "intracom"
// and an all-blank field becomes empty.
std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Linear scan of the table. A lower-case or unknown code such as "fr" or "JP" gives nullptr.
const Country* find_country(std::string_view code) {
  for (const auto& c : kCountries)
    if (code == c.code) return &c;
  return nullptr;
}

}  // namespace

VatCase vat_case_of(const DocumentBase& d, const Profil& p) {
  // The company exemption is checked before the document's own word, so it overrides every stored
  // case; "autoliquidation" under exemption still gives Franchise.
  if (p.franchise_tva) return VatCase::Franchise;
  const std::string c = trimmed(d.cas_tva);
  if (c == "autoliquidation") return VatCase::ReverseCharge;
  if (c == "intracom") return VatCase::IntraEu;
  if (c == "export") return VatCase::Export;
  if (c == "franchise") return VatCase::Franchise;
  // Empty, "normal" and unrecognised words such as "inconnu" all land here.
  return VatCase::Normal;
}

// Gives the word vat_case_of reads back for each case. Normal breaks out of the switch to the
// return after it, so the switch still lists every enumerator.
std::string_view vat_case_name(VatCase c) {
  switch (c) {
    case VatCase::ReverseCharge: return "autoliquidation";
    case VatCase::IntraEu: return "intracom";
    case VatCase::Export: return "export";
    case VatCase::Franchise: return "franchise";
    case VatCase::Normal: break;
  }
  return "normal";
}

Nature nature_of(const DocumentBase& d, const Profil& p) {
  std::string n = trimmed(d.nature_operation);
  // The document's own nature wins; the profile default is used only when the document's field is
  // blank after trimming.
  if (n.empty()) n = trimmed(p.nature_operation_defaut);
  if (n == "biens") return Nature::Goods;
  if (n == "mixte") return Nature::Both;
  // Building work is a supply of services.
  return Nature::Services;
}

std::string nature_label(Nature n) {
  switch (n) {
    case Nature::Goods: return "Livraison de biens";
    case Nature::Both: return "Livraison de biens et prestations de services";
    case Nature::Services: break;
  }
  return "Prestations de services";
}

// Anything that is not exactly two letters after trimming falls back to "FR": "", "FRA" and "1A"
// all give "FR". Lower case is raised, so " de " gives "DE".
std::string country_of(const Client& c) {
  std::string code = trimmed(c.pays);
  if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
      !std::isalpha(static_cast<unsigned char>(code[1])))
    return "FR";
  for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return code;
}

bool is_eu_country(std::string_view code) {
  const Country* c = find_country(code);
  return c && c->eu;
}

std::string country_name(std::string_view code) {
  const Country* c = find_country(code);
  // An unknown code comes back unchanged, so "JP" prints as "JP".
  return c ? c->name : std::string(code);
}

std::vector<std::string> vat_case_mentions(VatCase c, Nature n) {
  switch (c) {
    case VatCase::ReverseCharge:
      return {"Autoliquidation – article 283-2 nonies du CGI : TVA due par le preneur."};
    case VatCase::IntraEu: {
      std::vector<std::string> lines;
      // Goods get the exemption line and services the reverse-charge line. Both gets the two lines
      // in that order.
      if (n != Nature::Services)
        lines.push_back("Exonération de TVA – article 262 ter I du CGI (livraison intracommunautaire).");
      if (n != Nature::Goods)
        lines.push_back(
            "Autoliquidation – article 283-2 du CGI et article 196 de la directive 2006/112/CE : TVA due par le preneur.");
      return lines;
    }
    case VatCase::Export:
      return {"Exonération de TVA – article 262 I du CGI (exportation hors de l'Union européenne)."};
    case VatCase::Franchise:
      return {"TVA non applicable, art. 293 B du CGI."};
    case VatCase::Normal: break;
  }
  return {};
}

// Builds the category code, reason text and reason code. The four special cases ignore `rate`. For
// Normal, a positive rate gives "S" with no reason, and a zero or negative rate gives "E" with a
// generic exemption reason.
VatCategory vat_category(VatCase c, Nature n, double rate) {
  switch (c) {
    case VatCase::ReverseCharge:
      return {"AE", "Autoliquidation - article 283-2 nonies du CGI", "VATEX-EU-AE"};
    case VatCase::IntraEu:
      return {"K",
              n == Nature::Services ? "Autoliquidation - article 283-2 du CGI, article 196 de la directive 2006/112/CE"
              : n == Nature::Goods  ? "Exoneration de TVA - article 262 ter I du CGI"
                                    : "Exoneration - article 262 ter I du CGI ; autoliquidation - article 283-2 du CGI",
              "VATEX-EU-IC"};
    case VatCase::Export:
      return {"G", "Exoneration de TVA - article 262 I du CGI (exportation)", "VATEX-EU-G"};
    case VatCase::Franchise:
      return {"E", "TVA non applicable, art. 293 B du CGI", "VATEX-FR-FRANCHISE"};
    case VatCase::Normal: break;
  }
  if (rate > 0) return {"S", "", ""};
  return {"E", "Exoneration de TVA", ""};
}

// Keeps digits and skips whitespace; any other character, such as a letter or a dot, makes the
// result empty. Only 14 digits (SIRET) or 9 (SIREN) are accepted. "552 100 554 00025" gives 14
// digits, whose first nine are "552100554"; a 13-digit input gives "".
std::string siren_of(std::string_view siret) {
  std::string d;
  for (char ch : siret)
    if (ch >= '0' && ch <= '9') d += ch;
    else if (!std::isspace(static_cast<unsigned char>(ch))) return {};
  if (d.size() != 14 && d.size() != 9) return {};
  return d.substr(0, 9);
}

}  // namespace tolvane::engine::model
