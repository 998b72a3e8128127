/*
 * Builds the record structs from JSON values, one field at a time, through the tolerant readers of
 * json_fields. A value that is not an object reads as an empty object, so every field takes its
 * default. Lists skip entries that are not objects. Quotes and invoices share read_base for their
 * common fields and lines, then add their own. A nested client is read only when it is an object.
 */
#include "model/records_json.h"

#include <boost/json/value.hpp>

#include "model/json_fields.h"

namespace tolvane::engine::model {

namespace json = boost::json;

namespace {

// The static empty object outlives every call, so returning it by reference stays valid.
const json::object& as_object(const json::value& v) {
  static const json::object empty;
  return v.is_object() ? v.get_object() : empty;
}

// A missing key or a non-array value gives an empty list; items that are not objects, such as a
// bare 5, are dropped rather than read as defaults.
template <class T, class F>
std::vector<T> list_field(const json::object& o, std::string_view key, F read) {
  std::vector<T> out;
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_array()) return out;
  const auto& arr = it->value().get_array();
  out.reserve(arr.size());
  for (const auto& item : arr)
    if (item.is_object()) out.push_back(read(item));
  return out;
}

void read_base(const json::object& o, DocumentBase& d) {
  d.id = text_field(o, "id");
  d.numero = text_field(o, "numero");
  d.client_id = text_field(o, "client_id");
  d.chantier_id = text_field(o, "chantier_id");
  d.titre = text_field(o, "titre");
  d.lignes = list_field<Ligne>(o, "lignes", ligne_from_json);
  d.sous_total_ht = number_field(o, "sous_total_ht", 0);
  d.total_tva = number_field(o, "total_tva", 0);
  d.total_ttc = number_field(o, "total_ttc", 0);
  d.statut = text_field(o, "statut");
  d.date_emission = text_field(o, "date_emission");
  d.notes = text_field(o, "notes");
  d.cgv = text_field(o, "cgv");
  d.acomptes = list_field<Acompte>(o, "acomptes", acompte_from_json);
  d.cas_tva = text_field(o, "cas_tva");
  d.nature_operation = text_field(o, "nature_operation");
  auto c = o.find("client");
  // Any other kind of client value leaves the optional empty.
  if (c != o.end() && c->value().is_object()) d.client = client_from_json(c->value());
}

}  // namespace

Ligne ligne_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Ligne l;
  l.id = text_field(o, "id");
  l.type = text_field(o, "type", "ligne");
  // A present but empty "type" passes through text_field's fallback, so it is reset here;
  // otherwise the line would count as priced under no known type.
  if (l.type.empty()) l.type = "ligne";
  l.description = text_field(o, "description");
  l.description_html = optional_text_field(o, "description_html");
  l.numero_ligne = optional_text_field(o, "numero_ligne");
  // A missing quantity is 1, but an unreadable one is 0, the default for `unreadable`.
  l.quantite = number_field(o, "quantite", 1);
  l.unite = text_field(o, "unite", "u");
  l.prix_unitaire_ht = number_field(o, "prix_unitaire_ht", 0);
  l.taux_tva = number_field(o, "taux_tva", 0);
  l.remise_type = text_field(o, "remise_type", "percent");
  // Both discount fields stay optional so absence can be told apart from 0; line totals fall back
  // to remise_percent when remise_value is absent.
  l.remise_value = optional_number_field(o, "remise_value");
  l.remise_percent = optional_number_field(o, "remise_percent");
  l.total_ht = number_field(o, "total_ht", 0);
  l.total_ttc = number_field(o, "total_ttc", 0);
  l.est_option = bool_field(o, "est_option");
  l.texte_gras = bool_field(o, "texte_gras");
  l.texte_italique = bool_field(o, "texte_italique");
  l.texte_souligne = bool_field(o, "texte_souligne");
  l.texte_surligne = bool_field(o, "texte_surligne");
  l.source_ligne_id = optional_text_field(o, "source_ligne_id");
  l.avt_actuel = optional_number_field(o, "avt_actuel");
  l.avt_cumul = optional_number_field(o, "avt_cumul");
  l.est_retenue_garantie = bool_field(o, "est_retenue_garantie");
  l.retenue_garantie_taux = number_field(o, "retenue_garantie_taux", 0);
  l.retenue_garantie_montant = number_field(o, "retenue_garantie_montant", 0);
  l.est_deduction = bool_field(o, "est_deduction");
  return l;
}

Acompte acompte_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Acompte a;
  a.id = text_field(o, "id");
  a.label = text_field(o, "label", "Acompte a la commande");
  a.pourcentage = number_field(o, "pourcentage", 30);
  a.montant_ttc = number_field(o, "montant_ttc", 0);
  a.statut = text_field(o, "statut", "en_attente");
  a.date_echeance = text_field(o, "date_echeance");
  return a;
}

Client client_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Client c;
  c.id = text_field(o, "id");
  c.nom = text_field(o, "nom");
  c.prenom = text_field(o, "prenom");
  c.entreprise = text_field(o, "entreprise");
  c.email = text_field(o, "email");
  c.telephone = text_field(o, "telephone");
  c.adresse = text_field(o, "adresse");
  c.code_postal = text_field(o, "code_postal");
  c.ville = text_field(o, "ville");
  c.adresse_livraison = text_field(o, "adresse_livraison");
  c.code_postal_livraison = text_field(o, "code_postal_livraison");
  c.ville_livraison = text_field(o, "ville_livraison");
  c.siret = text_field(o, "siret");
  c.tva_intracommunautaire = text_field(o, "tva_intracommunautaire");
  c.notes = text_field(o, "notes");
  c.pays = text_field(o, "pays");
  c.cas_tva_defaut = text_field(o, "cas_tva_defaut");
  return c;
}

Profil profil_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Profil p;
  p.id = text_field(o, "id");
  p.nom = text_field(o, "nom");
  p.forme_juridique = text_field(o, "forme_juridique");
  p.siret = text_field(o, "siret");
  p.rcs_ville = text_field(o, "rcs_ville");
  p.capital_social = text_field(o, "capital_social");
  p.tva_intracommunautaire = text_field(o, "tva_intracommunautaire");
  p.adresse = text_field(o, "adresse");
  p.code_postal = text_field(o, "code_postal");
  p.ville = text_field(o, "ville");
  p.telephone = text_field(o, "telephone");
  p.email = text_field(o, "email");
  p.site_web = text_field(o, "site_web");
  p.iban = text_field(o, "iban");
  p.bic = text_field(o, "bic");
  p.assurance_decennale_assureur = text_field(o, "assurance_decennale_assureur");
  p.assurance_decennale_numero = text_field(o, "assurance_decennale_numero");
  p.assurance_decennale_validite = text_field(o, "assurance_decennale_validite");
  p.mediateur_nom = text_field(o, "mediateur_nom");
  p.mediateur_url = text_field(o, "mediateur_url");
  p.franchise_tva = bool_field(o, "franchise_tva");
  // The fallback depends on franchise_tva, read just before, so the two reads must keep this
  // order; a present regime_tva wins either way.
  p.regime_tva = text_field(o, "regime_tva", p.franchise_tva ? "franchise" : "mini_reel");
  p.option_tva_debits = bool_field(o, "option_tva_debits");
  // Both missing and unreadable rates give 20, not 0.
  p.taux_tva_defaut = number_field(o, "taux_tva_defaut", 20, 20);
  p.conditions_paiement_defaut = text_field(o, "conditions_paiement_defaut");
  p.penalites_retard_defaut = text_field(o, "penalites_retard_defaut", "3 fois le taux légal");
  p.escompte_defaut = text_field(o, "escompte_defaut", "Aucun escompte");
  p.cgv_defaut = text_field(o, "cgv_defaut");
  p.logo_url = text_field(o, "logo_url");
  p.couleur_principale = text_field(o, "couleur_principale");
  // The key "taux_acompte_defaut" is tried first. Only when it is missing, null or unreadable is
  // "taux_acompte_default" read, with 30 as the default for both missing and unreadable.
  p.taux_acompte_defaut = optional_number_field(o, "taux_acompte_defaut")
                              .value_or(number_field(o, "taux_acompte_default", 30, 30));
  p.nature_operation_defaut = text_field(o, "nature_operation_defaut", "services");
  // An empty text passes the fallback, so it is replaced here.
  if (p.nature_operation_defaut.empty()) p.nature_operation_defaut = "services";
  return p;
}

Devis devis_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Devis d;
  read_base(o, d);
  d.date_validite = text_field(o, "date_validite");
  d.conditions_paiement = text_field(o, "conditions_paiement");
  return d;
}

Facture facture_from_json(const json::value& v) {
  const auto& o = as_object(v);
  Facture f;
  read_base(o, f);
  f.devis_id = text_field(o, "devis_id");
  f.devis_numero = text_field(o, "devis_numero");
  f.bon_commande = text_field(o, "bon_commande");
  f.sous_type = text_field(o, "sous_type");
  // The number may arrive as text; the cast truncates toward zero, so "2" gives 2 and 2.9 gives 2.
  if (auto n = optional_number_field(o, "situation_numero")) f.situation_numero = static_cast<long long>(*n);
  f.date_echeance = text_field(o, "date_echeance");
  f.date_paiement = text_field(o, "date_paiement");
  f.mode_paiement = text_field(o, "mode_paiement");
  f.penalites_retard = text_field(o, "penalites_retard");
  f.avoir_de = text_field(o, "avoir_de");
  f.avoir_de_numero = text_field(o, "avoir_de_numero");
  f.avoir_de_date = text_field(o, "avoir_de_date");
  f.annulee_par = text_field(o, "annulee_par");
  return f;
}

}  // namespace tolvane::engine::model
