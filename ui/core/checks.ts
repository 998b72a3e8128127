// Completeness checks run before a quote or an invoice is issued.
import { isBlank, isPrivateClient, isProfessionalClient, isSiren, isSiret } from './clients';
import { isPricedLine, type LigneInput } from './lines';
import { num } from './money';
import type { Client, Profil } from './records';
import { reducedVatRates, hasReducedVatMention } from './vat';

export interface CheckResult {
  erreurs: string[];
  alertes: string[];
}

type CheckClient = Partial<Client> | null | undefined;
type CheckProfil = Partial<Profil> | null | undefined;

export interface QuoteCheckInput {
  client: CheckClient;
  profil: CheckProfil;
  titre: string | null | undefined;
  lignes: readonly LigneInput[];
  dateEmission: string | null | undefined;
  dateValidite: string | null | undefined;
  conditions: string | null | undefined;
  notes: string | null | undefined;
  cgv: string | null | undefined;
}

export interface InvoiceCheckInput {
  client: CheckClient;
  profil: CheckProfil;
  titre: string | null | undefined;
  lignes: readonly LigneInput[];
  dateEmission: string | null | undefined;
  dateEcheance: string | null | undefined;
  modePaiement: string | null | undefined;
  notes: string | null | undefined;
  cgv: string | null | undefined;
}

/** The calendar day of a date or timestamp text, or null when it has none. */
export function calendarDay(value: string | null | undefined): string | null {
  const m = /^(\d{4}-\d{2}-\d{2})/.exec(String(value ?? '').trim());
  return m ? (m[1] ?? null) : null;
}

/** True when both dates are readable and the end lies before the start. */
export function endsBeforeStart(start: string | null | undefined, end: string | null | undefined): boolean {
  const s = calendarDay(start);
  const e = calendarDay(end);
  return s != null && e != null && e < s;
}

type Severity = 'error' | 'warning' | null;

interface CheckForm {
  kind: 'quote' | 'invoice';
  client: CheckClient;
  profil: CheckProfil;
  titre: string | null | undefined;
  lignes: readonly LigneInput[];
  dateEmission: string | null | undefined;
  dateFin: string | null | undefined;
  paiement: string | null | undefined;
  notes: string | null | undefined;
  cgv: string | null | undefined;
}

function runChecks(form: CheckForm): CheckResult {
  const quote = form.kind === 'quote';
  const erreurs: string[] = [];
  const alertes: string[] = [];
  const add = (severity: Severity, message: string) => {
    if (severity === 'error') erreurs.push(message);
    else if (severity === 'warning') alertes.push(message);
  };
  const { client, profil } = form;
  const priced = form.lignes.filter((l) => isPricedLine(l));

  if (!client) add('error', 'Client non selectionne.');
  if (isBlank(form.titre)) add('error', quote ? 'Objet du devis manquant.' : 'Objet de facture manquant.');
  if (priced.length === 0) add('error', 'Aucune ligne chiffree.');
  if (priced.some((l) => isBlank(l.description))) add('error', "Une ligne chiffree n'a pas de description.");
  if (priced.some((l) => num(l.quantite) <= 0)) add('error', 'Une ligne chiffree a une quantite nulle.');
  if (priced.some((l) => num(l.prix_unitaire_ht) === 0)) add('error', 'Une ligne chiffree a un prix a 0.');
  if (endsBeforeStart(form.dateEmission, form.dateFin))
    add(
      'error',
      quote ? "La date de validite est avant la date d'emission." : "La date d'echeance est avant la date d'emission.",
    );
  if (isBlank(form.paiement))
    add(quote ? 'warning' : 'error', quote ? 'Conditions de paiement absentes.' : 'Mode de paiement absent.');
  if (!client || isBlank(client.adresse) || isBlank(client.code_postal) || isBlank(client.ville))
    add(quote ? 'warning' : 'error', 'Adresse client incomplete.');
  if (client && isProfessionalClient(client) && !isSiren(client.siret) && !isSiret(client.siret))
    add('warning', 'SIREN/SIRET client absent ou invalide pour un client professionnel.');
  if (!client || (isBlank(client.email) && isBlank(client.telephone))) add('warning', 'Client sans email ni telephone.');
  if (isBlank(profil?.nom) || isBlank(profil?.adresse) || isBlank(profil?.code_postal) || isBlank(profil?.ville))
    add('error', 'Profil entreprise incomplet : nom, adresse, code postal et ville obligatoires.');
  if (!isSiret(profil?.siret)) add('error', 'SIRET entreprise absent ou invalide.');
  if (isBlank(profil?.escompte_defaut)) add(quote ? 'warning' : 'error', "Mention d'escompte absente.");
  if (isBlank(profil?.penalites_retard_defaut)) add(quote ? 'warning' : 'error', 'Penalites de retard absentes.');
  if (isBlank(profil?.forme_juridique)) add('warning', 'Forme juridique absente du profil entreprise.');
  if (isBlank(profil?.rcs_ville)) add('warning', 'Mention RCS/RM absente du profil entreprise.');
  if (isPrivateClient(client) && (isBlank(profil?.mediateur_nom) || isBlank(profil?.mediateur_url)))
    add('warning', 'Mediateur de la consommation absent : obligatoire si vous facturez des particuliers.');
  const franchise = profil?.franchise_tva === true;
  if (franchise && priced.some((l) => num(l.taux_tva) !== 0))
    add('error', 'Franchise TVA active : toutes les lignes doivent etre a 0% de TVA.');
  if (!quote && !franchise && priced.some((l) => num(l.taux_tva) === 0))
    add('warning', 'Ligne a 0% de TVA detectee hors franchise : verifier la justification legale.');
  const texts = `${form.notes ?? ''}\n${form.cgv ?? ''}`;
  if (reducedVatRates(form.lignes).length > 0 && !hasReducedVatMention(texts))
    add('error', "Mention TVA reduite absente alors qu'un taux 5,5% ou 10% est utilise.");

  return { erreurs, alertes };
}

export function checkQuote(input: QuoteCheckInput): CheckResult {
  return runChecks({
    kind: 'quote',
    client: input.client,
    profil: input.profil,
    titre: input.titre,
    lignes: input.lignes ?? [],
    dateEmission: input.dateEmission,
    dateFin: input.dateValidite,
    paiement: input.conditions,
    notes: input.notes,
    cgv: input.cgv,
  });
}

export function checkInvoice(input: InvoiceCheckInput): CheckResult {
  return runChecks({
    kind: 'invoice',
    client: input.client,
    profil: input.profil,
    titre: input.titre,
    lignes: input.lignes ?? [],
    dateEmission: input.dateEmission,
    dateFin: input.dateEcheance,
    paiement: input.modePaiement,
    notes: input.notes,
    cgv: input.cgv,
  });
}
