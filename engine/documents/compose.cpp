/*
 * Turns a quote or an invoice record, with the Frame shared by its blocks, into a Composition.
 * That Composition holds the top-to-bottom list of blocks, an optional CGV annex, and the labels
 * used for the page footer and the info title. The VAT case and the operation's nature, both
 * derived from the record and the profile, decide whether the lines table shows VAT, what the
 * no-VAT totals row says and which VAT mentions open the legal box. The mentions helper assembles
 * the legal lines in a fixed order. devis_mentions and facture_mentions choose the penalty text
 * and the line that differs between the two documents.
 */
#include "documents/compose.h"

#include "documents/formats.h"
#include "documents/lines_table.h"
#include "documents/mentions.h"
#include "documents/numbers.h"
#include "documents/totals.h"
#include "model/arithmetic.h"
#include "model/vat_case.h"

namespace tolvane::engine::documents {

namespace {

// Used only when neither the invoice nor the profile has a non-blank penalty text.
const char* const kDefaultPenalties = "pénalités de retard au taux de 3 fois le taux d'intérêt légal";
const char* const kRecoveryIndemnity =
    "Indemnité forfaitaire pour frais de recouvrement (client professionnel) : 40 € "
    "(art. L441-10 et D441-5 du code de commerce).";

// A field holding only whitespace counts as empty.
bool blank(std::string_view s) { return trim(s).empty(); }

using model::Nature;
using model::VatCase;

// The VAT row of the totals when the document charges no VAT.
std::string no_vat_label(VatCase c, Nature n) {
  // Normal gives an empty string. Intra-EU goods read as exempt, while intra-EU services read as
  // reverse charge.
  switch (c) {
    case VatCase::Franchise: return "TVA (non applicable)";
    case VatCase::ReverseCharge: return "TVA (autoliquidation)";
    case VatCase::IntraEu: return n == Nature::Goods ? "TVA (exonérée)" : "TVA (autoliquidation)";
    case VatCase::Export: return "TVA (exonérée)";
    case VatCase::Normal: break;
  }
  return {};
}

// What the reform asks of every document: the nature of the operation.
Node nature_line(Nature n) { return box_lines({"Nature de l'opération : " + model::nature_label(n)}); }

// A company, a SIRET or a VAT number: a professional client, owed the fixed
// recovery indemnity mention whatever the penalty text says.
bool business_client(const std::optional<model::Client>& c) {
  // Any one of the three fields is enough, but whitespace alone does not count.
  return c && (!blank(c->entreprise) || !blank(c->siret) || !blank(c->tva_intracommunautaire));
}

// Lines shared by both documents, around the one that differs (validity or
// annex wording).
std::vector<std::string> mentions(const model::Profil& p, const std::vector<std::string>& vat, const std::string& penalties,
                                  bool business, const std::string& validity, const std::string& annex) {
  // The fixed order is VAT lines, penalties, recovery indemnity, bank details, payment lines,
  // validity, annex and then mediator.
  std::vector<std::string> lines = vat;
  // The penalty text is trimmed and a period is added, so "x " becomes "En cas de retard de
  // paiement : x.".
  lines.push_back("En cas de retard de paiement : " + trim(penalties) + ".");
  // Unless the penalty text already states it.
  if (business && penalties.find("D441-5") == std::string::npos) lines.push_back(kRecoveryIndemnity);
  // Without an IBAN no bank line is written, even if a BIC is set.
  if (!p.iban.empty())
    lines.push_back("Règlement par virement : IBAN " + p.iban + (p.bic.empty() ? "" : " - BIC " + p.bic) + ".");
  for (auto& l : payment_mention_lines(p)) lines.push_back(std::move(l));
  if (!validity.empty()) lines.push_back(validity);
  if (!annex.empty()) lines.push_back(annex);
  if (!p.mediateur_nom.empty())
    lines.push_back("Médiateur de la consommation : " + p.mediateur_nom +
                    (p.mediateur_url.empty() ? "" : " - " + p.mediateur_url) + ".");
  return lines;
}

Node objet_title(const std::string& titre) { return text_node(titre, {.size = 9, .bold = true}); }

// Setting the top margin replaces any the node already had. It spaces the items inside the Objet
// box.
void add_spaced(std::vector<Node>& content, Node n) {
  n.margin.top = 6;
  content.push_back(std::move(n));
}

// The annex has a title, a 1-unit coloured space drawn as a rule, the CGV text as stored, and a
// footer naming the quote number.
std::vector<Node> cgv_annex(const model::DocumentBase& d, const model::Profil& p, const std::string& number) {
  std::vector<Node> annex;
  Node title = text_node("Conditions Generales de Vente", {.size = 14, .color = colors::blue, .bold = true});
  title.margin.bottom = 16;
  annex.push_back(std::move(title));
  Node rule = layout::space(1);
  rule.background = colors::rule;
  rule.margin = {10, 0, 10, 0};
  annex.push_back(std::move(rule));
  annex.push_back(text_node(d.cgv, {.size = 8.5, .color = colors::muted, .line_height = 1.7}));
  annex.push_back(company_footer_text(p.nom + " - CGV annexees au devis " + number));
  return annex;
}

}  // namespace

// A quote always gets its validity line. The annex line appears only when the quote has CGV text.
std::vector<std::string> devis_mentions(const model::Devis& d, const model::Profil& p) {
  std::string penalties = blank(p.penalites_retard_defaut) ? kDefaultPenalties : p.penalites_retard_defaut;
  return mentions(p, model::vat_case_mentions(model::vat_case_of(d, p), model::nature_of(d, p)), penalties,
                  business_client(d.client),
                  "Ce devis est valable jusqu'au " + format_date(d.date_validite) +
                      ". Passé ce délai, les prix sont susceptibles d'être révisés.",
                  d.cgv.empty() ? "" : "Les Conditions Générales de Vente figurent en annexe du présent document.");
}

std::vector<std::string> facture_mentions(const model::Facture& f, const model::Profil& p) {
  // The credit-note branch skips penalties, the indemnity, bank and payment lines. From the
  // profile, only the debit-basis option and the mediator remain.
  if (f.is_credit_note()) {
    // Nothing is to be paid by the client: no penalties, discount or bank
    // details, only what still applies to the document.
    std::vector<std::string> lines = model::vat_case_mentions(model::vat_case_of(f, p), model::nature_of(f, p));
    if (p.option_tva_debits) lines.push_back("Option pour le paiement de la taxe d'apres les debits.");
    if (!f.cgv.empty()) lines.push_back("Les Conditions Générales de Vente figurent en annexe.");
    if (!p.mediateur_nom.empty())
      lines.push_back("Médiateur de la consommation : " + p.mediateur_nom +
                      (p.mediateur_url.empty() ? "" : " - " + p.mediateur_url) + ".");
    return lines;
  }
  // The precedence is the invoice's own text, then the profile default, then the built-in text.
  std::string penalties = !blank(f.penalites_retard)          ? f.penalites_retard
                          : !blank(p.penalites_retard_defaut) ? p.penalites_retard_defaut
                                                              : kDefaultPenalties;
  // An invoice has no validity line, so that argument stays empty.
  return mentions(p, model::vat_case_mentions(model::vat_case_of(f, p), model::nature_of(f, p)), penalties,
                  business_client(f.client), {},
                  f.cgv.empty() ? "" : "Les Conditions Générales de Vente figurent en annexe.");
}

// The blocks run header, title band, client and object boxes, lines, totals, mentions, an optional
// note, signature and company footer. The annex is kept apart from these blocks.
Composition compose_devis(const model::Devis& d, const Frame& f) {
  const model::Profil& p = f.profil;
  std::string number = display_number(d.numero);
  Composition c;
  c.footer_label = "Devis " + number;
  c.info_title = "Devis " + number;
  // The stored lines are used in place; only a document without lines gets a summary line.
  std::vector<model::Ligne> summary = d.lignes.empty() ? model::lines_or_summary_line(d) : std::vector<model::Ligne>{};
  // printed refers either to the local summary or to the stored lines, so summary must stay alive
  // for as long as printed is used.
  const auto& printed = d.lignes.empty() ? summary : d.lignes;

  c.blocks.push_back(header_block(f));
  c.blocks.push_back(title_band("DEVIS", number,
                                {"Date d'émission : " + format_date(d.date_emission),
                                 "Validité : " + format_date(d.date_validite)},
                                f.main));
  const VatCase vc = model::vat_case_of(d, p);
  const Nature nature = model::nature_of(d, p);
  std::vector<Node> objet{objet_title(d.titre)};
  add_spaced(objet, nature_line(nature));
  if (!d.conditions_paiement.empty())
    add_spaced(objet, box_lines({"Conditions de paiement :", d.conditions_paiement}));
  if (d.client) {
    auto delivery = delivery_address_lines(*d.client);
    if (!delivery.empty()) add_spaced(objet, box_lines(delivery));
  }
  c.blocks.push_back(info_row(info_box("Client", client_box_content(d.client)), info_box("Objet du devis", std::move(objet))));
  // The VAT column is shown only in the Normal VAT case.
  c.blocks.push_back(lines_table(printed, vc == VatCase::Normal, f.main));
  c.blocks.push_back(devis_totals(d, printed, no_vat_label(vc, nature), f.main));
  c.blocks.push_back(mentions_box(devis_mentions(d, p)));
  if (!d.notes.empty()) c.blocks.push_back(note_box(d.notes));
  c.blocks.push_back(signature_block(p.nom));
  c.blocks.push_back(company_footer(p));
  if (!d.cgv.empty()) c.annex = cgv_annex(d, p, number);
  return c;
}

// Unlike a quote, an invoice gets no signature block, company footer or annex here.
Composition compose_facture(const model::Facture& f, const Frame& frame) {
  const model::Profil& p = frame.profil;
  std::string number = display_number(f.numero);
  Composition c;
  const bool credit = f.is_credit_note();
  c.footer_label = (credit ? "Avoir " : "Facture ") + number;
  c.info_title = c.footer_label;
  std::vector<model::Ligne> summary = f.lignes.empty() ? model::lines_or_summary_line(f) : std::vector<model::Ligne>{};
  const auto& printed = f.lignes.empty() ? summary : f.lignes;

  // Each later test overrides the earlier ones, so a credit note is titled "AVOIR" whatever its
  // sous_type. A "situation" with situation_numero 3 reads "FACTURE DE SITUATION N°3", and without
  // a number the "N°" part is left out.
  std::string title = "FACTURE";
  if (f.sous_type == "acompte") title = "FACTURE D'ACOMPTE";
  if (f.sous_type == "situation")
    title = "FACTURE DE SITUATION" + (f.situation_numero ? " N°" + std::to_string(*f.situation_numero) : "");
  if (f.sous_type == "finale") title = "FACTURE FINALE";
  if (credit) title = "AVOIR";
  std::vector<std::string> dates{"Date d'émission : " + format_date(f.date_emission)};
  if (credit) {
    // Only the cancelled invoice's number names it; its identifier means nothing on paper.
    if (!trim(f.avoir_de_numero).empty()) {
      // When format_date returns "-", the " du …" part is dropped and only the number remains.
      std::string date = format_date(f.avoir_de_date);
      dates.push_back("Avoir sur la facture " + trim(f.avoir_de_numero) + (date == "-" ? "" : " du " + date));
    }
  } else {
    // Only a real invoice shows a due date.
    dates.push_back("Date d'échéance : " + format_date(f.date_echeance));
  }
  // A quote reference that is a draft number is not printed.
  if (!f.devis_numero.empty() && !is_draft_number(f.devis_numero)) dates.push_back("Réf. devis : " + f.devis_numero);
  if (!f.bon_commande.empty()) dates.push_back("Bon de commande : " + f.bon_commande);

  c.blocks.push_back(header_block(frame));
  c.blocks.push_back(title_band(title, number, dates, frame.main));
  const VatCase vc = model::vat_case_of(f, p);
  const Nature nature = model::nature_of(f, p);
  std::vector<Node> objet{objet_title(f.titre)};
  add_spaced(objet, nature_line(nature));
  // A credit note shows no payment mode, because nothing is to be paid.
  if (!f.mode_paiement.empty() && !credit) add_spaced(objet, box_lines({"Mode de règlement : " + f.mode_paiement}));
  if (f.client) {
    auto delivery = delivery_address_lines(*f.client);
    if (!delivery.empty()) add_spaced(objet, box_lines(delivery));
  }
  c.blocks.push_back(info_row(info_box("Facturé à", client_box_content(f.client)), info_box("Objet", std::move(objet))));
  c.blocks.push_back(lines_table(printed, vc == VatCase::Normal, frame.main));
  c.blocks.push_back(facture_totals(f, printed, no_vat_label(vc, nature), frame.main));
  // Deposits are listed only on an invoice that has some and is not a credit note.
  if (!f.acomptes.empty() && !credit) c.blocks.push_back(deposits_box(f.acomptes));
  // A credit note may have nothing left to mention: no empty box then.
  if (auto lines = facture_mentions(f, p); !lines.empty()) c.blocks.push_back(mentions_box(lines));
  // For an invoice, notes made only of whitespace give no note box.
  if (!blank(f.notes)) c.blocks.push_back(note_box(f.notes));
  return c;
}

}  // namespace tolvane::engine::documents
