// Business records as the interface holds them: quotes, invoices, their lines
// and deposits, the client and the company profile. Plain values, filled from
// JSON by records_json.h with the defaults the application uses on reading.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvane::engine::model {

struct Ligne {
  std::string id;
  std::string type = "ligne";  // "ligne", "section", "sous_section", "texte"
  std::string description;
  std::optional<std::string> description_html;
  std::optional<std::string> numero_ligne;
  double quantite = 1;
  std::string unite = "u";
  double prix_unitaire_ht = 0;
  double taux_tva = 0;
  std::string remise_type = "percent";
  std::optional<double> remise_value;
  std::optional<double> remise_percent;
  double total_ht = 0;
  double total_ttc = 0;
  bool est_option = false;
  bool texte_gras = false;
  bool texte_italique = false;
  bool texte_souligne = false;
  bool texte_surligne = false;
  std::optional<std::string> source_ligne_id;
  // Progress of a progress invoice's line, in percent: billed by this invoice
  // and cumulated up to it. Absent on other lines.
  std::optional<double> avt_actuel;
  std::optional<double> avt_cumul;
  bool est_retenue_garantie = false;
  double retenue_garantie_taux = 0;
  double retenue_garantie_montant = 0;
  // Deduction of earlier invoices on a final or progress invoice: its VAT is
  // the one already invoiced, carried as is.
  bool est_deduction = false;

  bool is_priced() const { return type != "section" && type != "sous_section" && type != "texte"; }
};

struct Acompte {
  std::string id;
  std::string label = "Acompte a la commande";
  double pourcentage = 30;
  double montant_ttc = 0;
  std::string statut = "en_attente";
  std::string date_echeance;  // empty when absent
};

struct Client {
  std::string id;
  std::string nom;
  std::string prenom;
  std::string entreprise;
  std::string email;
  std::string telephone;
  std::string adresse;
  std::string code_postal;
  std::string ville;
  std::string adresse_livraison;
  std::string code_postal_livraison;
  std::string ville_livraison;
  std::string siret;
  std::string tva_intracommunautaire;
  std::string notes;
  // ISO 3166 alpha-2; empty reads as France.
  std::string pays;
  // The VAT case new documents for this client start with; empty when none.
  std::string cas_tva_defaut;
};

struct Profil {
  std::string id;
  std::string nom;
  std::string forme_juridique;
  std::string siret;
  std::string rcs_ville;
  std::string capital_social;
  std::string tva_intracommunautaire;
  std::string adresse;
  std::string code_postal;
  std::string ville;
  std::string telephone;
  std::string email;
  std::string site_web;
  std::string iban;
  std::string bic;
  std::string assurance_decennale_assureur;
  std::string assurance_decennale_numero;
  std::string assurance_decennale_validite;
  std::string mediateur_nom;
  std::string mediateur_url;
  bool franchise_tva = false;
  std::string regime_tva = "mini_reel";
  bool option_tva_debits = false;
  double taux_tva_defaut = 20;
  std::string conditions_paiement_defaut;
  std::string penalites_retard_defaut = "3 fois le taux légal";
  std::string escompte_defaut = "Aucun escompte";
  std::string cgv_defaut;
  std::string logo_url;
  std::string couleur_principale;
  double taux_acompte_defaut = 30;
  // "biens", "services" or "mixte": building work is services.
  std::string nature_operation_defaut = "services";
};

// Fields shared by quotes and invoices.
struct DocumentBase {
  std::string id;
  std::string numero;
  std::string client_id;
  std::string chantier_id;
  std::string titre;
  std::vector<Ligne> lignes;
  double sous_total_ht = 0;
  double total_tva = 0;
  double total_ttc = 0;
  std::string statut;
  std::string date_emission;
  std::string notes;
  std::string cgv;
  std::vector<Acompte> acomptes;
  // "normal", "autoliquidation", "intracom", "export" or "franchise"; empty
  // on older documents (see model/vat_case.h).
  std::string cas_tva;
  // "biens", "services" or "mixte"; empty falls back to the profile's.
  std::string nature_operation;
  std::optional<Client> client;
};

struct Devis : DocumentBase {
  std::string date_validite;
  std::string conditions_paiement;
};

struct Facture : DocumentBase {
  std::string devis_id;
  std::string devis_numero;
  std::string bon_commande;
  std::string sous_type;  // "acompte", "situation", "finale" or empty
  std::optional<long long> situation_numero;
  std::string date_echeance;
  std::string date_paiement;
  std::string mode_paiement;
  std::string penalites_retard;
  std::string avoir_de;
  // Number and issue date of the invoice a credit note cancels, filled by the
  // server; `avoir_de` alone is an identifier, never printed.
  std::string avoir_de_numero;
  std::string avoir_de_date;
  std::string annulee_par;

  bool is_credit_note() const { return !avoir_de.empty(); }
};

}  // namespace tolvane::engine::model
