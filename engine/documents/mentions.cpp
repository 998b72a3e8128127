/*
 * Builds small text blocks shared by documents: a whitespace trim, the payment mention lines taken
 * from the profile, and the client's delivery address lines. Each function reads only the record
 * it is given and returns new strings.
 */
#include "documents/mentions.h"

namespace tolvane::engine::documents {

std::string trim(std::string_view s) {
  // Only the six ASCII whitespace characters are trimmed; a non-breaking space stays.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> payment_mention_lines(const model::Profil& p) {
  std::vector<std::string> lines;
  std::string escompte = trim(p.escompte_defaut);
  // A blank or whitespace-only discount setting prints the fixed no-discount sentence instead.
  lines.push_back("Escompte : " + (escompte.empty() ? std::string("Aucun escompte pour paiement anticipe.") : escompte));
  if (p.option_tva_debits) lines.push_back("Option pour le paiement de la taxe d'apres les debits.");
  return lines;
}

std::vector<std::string> delivery_address_lines(const model::Client& c) {
  // No delivery field set means no block at all, not even the heading.
  if (c.adresse_livraison.empty() && c.code_postal_livraison.empty() && c.ville_livraison.empty()) return {};
  std::vector<std::string> lines{"Adresse de livraison :"};
  if (!c.adresse_livraison.empty()) lines.push_back(c.adresse_livraison);
  std::string town = c.code_postal_livraison;
  if (!town.empty() && !c.ville_livraison.empty()) town += ' ';
  town += c.ville_livraison;
  if (!town.empty()) lines.push_back(town);
  return lines;
}

}  // namespace tolvane::engine::documents
