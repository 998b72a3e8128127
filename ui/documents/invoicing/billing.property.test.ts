// Random quotes billed by random histories, as the interface builds them (deposit, progress
// invoices, final invoice, credit notes, payments), against the real server: every stored
// document must add up, a credit note must mirror its invoice, a quote is never over-billed,
// and the business figures must net a cancelled invoice out. A sample of the documents goes
// through the engine (Factur-X XML, PDF) and the EN 16931 kit.
//
// BILLING_RUNS (histories, default 400), BILLING_SEED / BILLING_PATH (replay a failure),
// BILLING_SAMPLE (documents sent to the engine, default 6), BILLING_EN16931 (of those, how
// many go through the EN 16931 kit, default 2; 0 to skip).
import { execFileSync, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  appendReducedVatMention,
  chiffresPeriode,
  computeDocumentTotals,
  computeLineTotals,
  dbCreateClient,
  dbCreateDevis,
  dbCreateFacture,
  dbCreerAvoir,
  dbGetFacturesDuDevis,
  dbSaveProfil,
  documentVat,
  estAvoir,
  estFactureAEncaisser,
  estFactureEnRetard,
  formatEuro,
  mapFacture,
  mapProfil,
  montantAEncaisser,
  nonOptionPricedLines,
  roundCents,
  setSupabase,
  toCents,
  tvaDuMois,
  type Client,
  type Devis,
  type Facture,
  type Ligne,
  type Profil,
} from '../../core';
import { startServer, type TestServer, type TestUser } from '../../core/testing/tolvaneServer';
import { callDocumentFunction, genererFacturXML } from '../../output/documentFunctions';
import { annulerPaiement, marquerPayee } from '../invoices/actions';
import { rowActions } from '../invoices/rules';
import { issuedInvoices, invoicingOf } from '../quotes/derived';
import { addDays } from '../quotes/formRules';
import { recordQuoteInvoice } from './afterInvoice';
import { initialFactureValues, reviewFacture, saveFacture, saveRefusal, MODES_PAIEMENT } from './factureFormRules';
import { depositSource, finalSource, invoicingChoices, previousProgress, quoteInvoicing, type DevisSource } from './quoteInvoicing';
import { applyGlobal, buildSituation, type GlobalMode } from './situation';

const envInt = (name: string, fallback: number) => {
  const v = process.env[name];
  return v != null && v !== '' && Number.isFinite(Number(v)) ? Number(v) : fallback;
};
const RUNS = envInt('BILLING_RUNS', 400);
const SAMPLE = envInt('BILLING_SAMPLE', 6);
const KIT_SAMPLE = envInt('BILLING_EN16931', 2);
const SEED = process.env.BILLING_SEED ? Number(process.env.BILLING_SEED) : undefined;
const PATH = process.env.BILLING_PATH || undefined;

// The server dates credit notes with its own clock, in UTC.
const TODAY = new Date().toISOString().slice(0, 10);
const MONTH = TODAY.slice(0, 7);
const FAR_FUTURE = '2999-12-31';

// ---------------------------------------------------------------------------
// Random quotes

const RATES = [0, 5.5, 10, 20] as const;

interface PricedSpec {
  kind: 'ligne';
  quantite: number;
  prix: number;
  taux: number;
  remise: null | { type: 'percent' | 'amount'; value: number };
  option: boolean;
}
type EntrySpec = PricedSpec | { kind: 'section' | 'sous_section'; option: boolean } | { kind: 'texte' };

const rarely = fc.integer({ min: 0, max: 7 }).map((n) => n === 0);

const quantiteArb = fc.oneof(
  fc.integer({ min: 1, max: 20 }),
  fc.integer({ min: 1, max: 999 }).map((n) => n / 100),
  fc.integer({ min: 1, max: 100_000 }).map((n) => n / 1000),
);
const prixArb = fc.oneof(
  fc.integer({ min: 1, max: 3000 }),
  fc.integer({ min: 1, max: 50_000_000 }).map((n) => n / 10_000),
  fc.integer({ min: 1, max: 999 }).map((n) => n / 100),
);
const remiseArb = fc.oneof(
  { weight: 3, arbitrary: fc.constant(null) },
  { weight: 1, arbitrary: fc.integer({ min: 0, max: 10_000 }).map((n) => ({ type: 'percent' as const, value: n / 100 })) },
  { weight: 1, arbitrary: fc.integer({ min: 0, max: 200_000 }).map((n) => ({ type: 'amount' as const, value: n / 100 })) },
);
const pricedArb = (option: fc.Arbitrary<boolean>): fc.Arbitrary<PricedSpec> =>
  fc.record({
    kind: fc.constant('ligne' as const),
    quantite: quantiteArb,
    prix: prixArb,
    taux: fc.constantFrom(...RATES),
    remise: remiseArb,
    option,
  });
const entryArb: fc.Arbitrary<EntrySpec> = fc.oneof(
  { weight: 6, arbitrary: pricedArb(rarely) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constantFrom('section' as const, 'sous_section' as const), option: rarely }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('texte' as const) }) },
);

function quoteLines(entries: readonly EntrySpec[]): Ligne[] {
  return entries.map((e, i) => {
    const id = `q${i}`;
    if (e.kind === 'texte') return { id, type: 'texte', description: `Note ${i}`, quantite: 0, unite: '', prix_unitaire_ht: 0, taux_tva: 0, total_ht: 0, total_ttc: 0 };
    if (e.kind !== 'ligne')
      return { id, type: e.kind, description: `Lot ${i}`, quantite: 0, unite: '', prix_unitaire_ht: 0, taux_tva: 0, total_ht: 0, total_ttc: 0, est_option: e.option };
    const line: Ligne = {
      id,
      type: 'ligne',
      description: `Poste ${i}`,
      quantite: e.quantite,
      unite: 'u',
      prix_unitaire_ht: e.prix,
      taux_tva: e.taux,
      total_ht: 0,
      total_ttc: 0,
      ...(e.option ? { est_option: true } : {}),
      ...(e.remise ? { remise_type: e.remise.type, remise_value: e.remise.value } : {}),
    };
    return { ...line, ...computeLineTotals(line) };
  });
}

// One priced entry that is not an option, somewhere among up to 39 others.
const quoteArb = fc
  .tuple(pricedArb(fc.constant(false)), fc.array(entryArb, { maxLength: 39 }), fc.nat())
  .map(([first, rest, at]) => {
    const entries = [...rest];
    entries.splice(at % (rest.length + 1), 0, first);
    return entries;
  })
  .filter((entries) => computeDocumentTotals(quoteLines(entries)).sous_total_ht > 0)

// ---------------------------------------------------------------------------
// Random histories: intents, each carried out only when the interface offers it.

const retentionArb = fc.option(fc.oneof(fc.constant(5), fc.integer({ min: 0, max: 500 }).map((n) => n / 100)), { freq: 2 });
const progressArb = fc.oneof(fc.constantFrom(0, 10, 25, 50, 100), fc.integer({ min: 0, max: 100 }), fc.integer({ min: 0, max: 10_000 }).map((n) => n / 100));

type Step =
  | { kind: 'deposit'; rate: number; retention: number | null }
  | { kind: 'situation'; progress: number[]; global: null | { value: number; mode: GlobalMode }; retention: number | null }
  | { kind: 'final'; retention: number | null }
  | { kind: 'credit'; pick: number }
  | { kind: 'pay'; pick: number; mode: number }
  | { kind: 'unpay'; pick: number };

const stepArb: fc.Arbitrary<Step> = fc.oneof(
  {
    weight: 2,
    arbitrary: fc.record({
      kind: fc.constant('deposit' as const),
      rate: fc.oneof(fc.constantFrom(10, 20, 30, 33.33, 40, 50), fc.integer({ min: 1, max: 90 })),
      retention: retentionArb,
    }),
  },
  {
    weight: 4,
    arbitrary: fc.record({
      kind: fc.constant('situation' as const),
      progress: fc.array(progressArb, { minLength: 1, maxLength: 12 }),
      global: fc.option(fc.record({ value: progressArb, mode: fc.constantFrom<GlobalMode>('actuel', 'cumule') }), { freq: 2 }),
      retention: retentionArb,
    }),
  },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('final' as const), retention: retentionArb }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('credit' as const), pick: fc.nat(9) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('pay' as const), pick: fc.nat(9), mode: fc.nat(MODES_PAIEMENT.length - 1) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('unpay' as const), pick: fc.nat(9) }) },
);
const historyArb = fc.array(stepArb, { minLength: 1, maxLength: 8 });

// ---------------------------------------------------------------------------
// The server and the account

let srv: TestServer;
let user: TestUser;
let client: Client;
let profil: Profil;

const profilFields = {
  nom: 'Bati Ouest',
  forme_juridique: 'SARL',
  siret: '73282932000074',
  rcs_ville: 'RCS Nantes',
  tva_intracommunautaire: 'FR44732829320',
  adresse: '1 quai de la Fosse',
  code_postal: '44000',
  ville: 'Nantes',
  email: 'contact@bati-ouest.example',
  iban: 'FR7630006000011234567890189',
  bic: 'AGRIFRPP',
  escompte_defaut: 'Pas d escompte',
  penalites_retard_defaut: '3 fois le taux legal',
  taux_acompte_defaut: 30,
};

/** Totals in cents, for exact comparison. */
const cents = (d: { sous_total_ht: unknown; total_tva: unknown; total_ttc: unknown }) => ({
  ht: toCents(d.sous_total_ht),
  tva: toCents(d.total_tva),
  ttc: toCents(d.total_ttc),
});
const vatCents = (lignes: readonly Ligne[]) => documentVat(lignes).map((v) => ({ taux: v.taux, base: toCents(v.base_ht), tva: toCents(v.tva) }));

class Broken extends Error {}
function must(ok: boolean, what: string, detail: () => unknown = () => ''): asserts ok {
  if (!ok) throw new Broken(`${what}\n${JSON.stringify(detail(), null, 1)}`);
}

// ---------------------------------------------------------------------------
// One history

interface Sampled {
  facture: Facture;
  label: string;
}
const sampled = new Map<string, Sampled[]>();
const keepForSample = (label: string, facture: Facture) => {
  const list = sampled.get(label) ?? [];
  if (list.length < 20) list.push({ facture, label });
  sampled.set(label, list);
};

const stats = { histories: 0, documents: 0, refusals: new Map<string, number>(), done: new Map<string, number>(), skipped: new Map<string, number>() };
const bump = (m: Map<string, number>, k: string) => m.set(k, (m.get(k) ?? 0) + 1);

async function storedOfQuote(devisId: string, creditNotes: ReadonlySet<string>): Promise<Facture[]> {
  const own = await dbGetFacturesDuDevis(devisId);
  const missing = [...creditNotes].filter((id) => !own.some((f) => f.id === id));
  if (missing.length === 0) return own;
  const { data, error } = await user.client.from('factures').select('*').in('id', missing);
  if (error) throw error;
  return [...own, ...(data ?? []).map((r) => mapFacture(r as Record<string, unknown>))];
}

async function runHistory(entries: readonly EntrySpec[], steps: readonly Step[]): Promise<void> {
  stats.histories++;
  const lignes = quoteLines(entries);
  const totals = computeDocumentTotals(lignes);
  let devis: Devis = await dbCreateDevis({
    id: crypto.randomUUID(),
    client_id: client.id,
    titre: 'Renovation',
    lignes,
    ...totals,
    statut: 'accepte',
    date_emission: TODAY,
    date_validite: addDays(TODAY, 30),
    conditions_paiement: 'Virement bancaire',
    cgv: appendReducedVatMention(''),
  });
  const trail: string[] = [];
  const creditNotes = new Set<string>();
  // The issued invoices when the final was made: while none of them is cancelled, the quote is billed in full.
  let finalBasis: { final: string; ids: string[] } | null = null;
  const store = { addFacture: () => {}, updateDevis: (d: Devis) => (devis = d) };

  const fail = (e: unknown): never => {
    const text = e instanceof Error ? e.message : String(e);
    throw new Error(`${text}\n-- done so far: ${trail.join(' | ')}`);
  };

  const viaForm = async (source: DevisSource, retention: number | null, label: string): Promise<Facture | null> => {
    const values = { ...initialFactureValues(null, source, profil, TODAY), ...(retention != null ? { retenueOn: true, retenueTaux: retention } : {}) };
    const review = reviewFacture(values, { client, profil, issueDate: TODAY, source });
    const refusal = saveRefusal(values, { statut: undefined, blocking: review.blocking });
    if (refusal) {
      bump(stats.refusals, `${label}: ${review.blocking.join(' ')}`);
      trail.push(`${label} refused by the form (${review.blocking.join(' ')})`);
      return null;
    }
    const f = await saveFacture(values, { existing: null, source, statut: undefined, shownIssueDate: TODAY, today: TODAY, blocking: review.blocking, id: crypto.randomUUID() });
    await recordQuoteInvoice(f, devis, store);
    return f;
  };

  try {
    for (const step of steps) {
      const all = await storedOfQuote(devis.id, creditNotes);
      const state = quoteInvoicing(devis, all);
      const choices = invoicingChoices(devis, state, formatEuro);
      let made: Facture | null = null;
      let label: string | null = null;
      switch (step.kind) {
        case 'deposit': {
          if (!choices.acompte) break;
          label = `deposit ${step.rate}%${step.retention != null ? ` ret ${step.retention}` : ''}`;
          made = await viaForm(depositSource(devis, { taux_acompte_defaut: step.rate }), step.retention, label);
          break;
        }
        case 'situation': {
          if (!choices.situation.available) break;
          const previous = previousProgress(devis, state.issued);
          let current: Record<string, number> = {};
          if (step.global) current = applyGlobal(devis, previous, current, step.global.value, step.global.mode);
          else nonOptionPricedLines(devis.lignes).forEach((l, i) => (current[l.id] = step.progress[i % step.progress.length]!));
          const built = buildSituation(devis, previous, current, { on: step.retention != null, rate: step.retention ?? 5 }, state.issued);
          // The dialog's button stays disabled on a zero total.
          if (roundCents(built.totals.ttc) === 0) break;
          made = await dbCreateFacture({
            id: crypto.randomUUID(),
            client_id: devis.client_id,
            devis_id: devis.id,
            devis_numero: devis.numero,
            titre: devis.titre,
            lignes: built.lignes,
            sous_total_ht: built.totals.ht,
            total_tva: built.totals.tva,
            total_ttc: built.totals.ttc,
            statut: 'emise',
            date_emission: TODAY,
            date_echeance: addDays(TODAY, 30),
            chantier_id: devis.chantier_id,
            sous_type: 'situation',
            situation_numero: state.nextSituation,
          });
          await recordQuoteInvoice(made, devis, store);
          label = `situation ${step.global ? `${step.global.mode} ${step.global.value}` : JSON.stringify(step.progress)}${step.retention != null ? ` ret ${step.retention}` : ''}`;
          break;
        }
        case 'final': {
          if (!choices.finale.available) break;
          label = `final${step.retention != null ? ` ret ${step.retention}` : ''}`;
          made = await viaForm(finalSource(devis, state.issued), step.retention, label);
          if (made) finalBasis = { final: made.id, ids: state.issued.map((f) => f.id) };
          break;
        }
        case 'credit': {
          const open = all.filter((f) => rowActions(f).avoir);
          const f = open[step.pick % Math.max(1, open.length)];
          if (!f) break;
          const { avoir, facture } = await dbCreerAvoir(f);
          creditNotes.add(avoir.id);
          label = `credit note on ${f.sous_type ?? 'invoice'} ${f.numero} (${f.statut})`;
          must(facture.id === f.id && facture.statut === 'annulee' && facture.annulee_par === avoir.id, 'the cancelled invoice returned is not marked annulee by its credit note', () => facture);
          keepForSample('avoir', avoir);
          break;
        }
        case 'pay': {
          const open = all.filter((f) => rowActions(f).pay);
          const f = open[step.pick % Math.max(1, open.length)];
          if (!f) break;
          const paid = await marquerPayee(f, TODAY, MODES_PAIEMENT[step.mode]!);
          must(paid.statut === 'payee' && paid.date_paiement?.slice(0, 10) === TODAY, 'a payment was not stored', () => paid);
          label = `pay ${f.numero}`;
          break;
        }
        case 'unpay': {
          const open = all.filter((f) => rowActions(f).cancelPayment);
          const f = open[step.pick % Math.max(1, open.length)];
          if (!f) break;
          await annulerPaiement(f);
          label = `cancel payment of ${f.numero}`;
          break;
        }
      }
      if (made) {
        stats.documents++;
        keepForSample(made.sous_type ?? 'facture', made);
        if (made.lignes.some((l) => l.est_retenue_garantie)) keepForSample('retenue', made);
        if (documentVat(made.lignes).length > 1) keepForSample('several rates', made);
      }
      if (label == null) trail.push(`${step.kind} (not offered)`);
      else if (made) trail.push(`${label} → ${made.numero} ${JSON.stringify(cents(made))}`);
      else if (!['deposit', 'final'].includes(step.kind)) trail.push(label);
      bump(label == null ? stats.skipped : stats.done, step.kind);
      await checkQuote(devis, await storedOfQuote(devis.id, creditNotes), finalBasis);
    }
  } catch (e) {
    fail(e);
  }
}

// ---------------------------------------------------------------------------
// Invariants

async function checkQuote(devis: Devis, all: readonly Facture[], finalBasis: { final: string; ids: string[] } | null): Promise<void> {
  const byId = new Map(all.map((f) => [f.id, f]));
  const storedQuote = (await user.client.from('devis').select('*').eq('id', devis.id).single()).data as Devis;
  must(
    JSON.stringify(cents(storedQuote)) === JSON.stringify(cents(computeDocumentTotals(storedQuote.lignes))),
    'the stored quote totals differ from its lines',
    () => ({ stored: cents(storedQuote), lines: cents(computeDocumentTotals(storedQuote.lignes)) }),
  );

  for (const f of all) {
    // 1. Totals are the lines with VAT per rate.
    const fromLines = cents(computeDocumentTotals(f.lignes));
    must(JSON.stringify(cents(f)) === JSON.stringify(fromLines), `${f.numero}: stored totals differ from its lines`, () => ({ stored: cents(f), lines: fromLines, lignes: f.lignes }));
    for (const l of f.lignes) {
      if (l.avt_cumul == null) continue;
      must(l.avt_cumul >= 0 && l.avt_cumul <= 100 && (l.avt_actuel ?? 0) >= 0, `${f.numero}: progress out of 0..100`, () => l);
    }
    // 4. Credit notes and cancelled invoices are never owed.
    if (estAvoir(f) || f.statut === 'annulee') {
      must(!estFactureAEncaisser(f), `${f.numero}: a credit note or cancelled invoice is to be cashed`, () => f);
      must(!estFactureEnRetard(f, FAR_FUTURE), `${f.numero}: a credit note or cancelled invoice is overdue`, () => f);
    }
  }

  // 2. A credit note is exactly the negation of its invoice.
  for (const avoir of all.filter(estAvoir)) {
    const inv = byId.get(avoir.avoir_de!);
    must(inv != null, `credit note ${avoir.numero} names an invoice of another quote or none`, () => avoir.avoir_de);
    must(inv.statut === 'annulee' && inv.annulee_par === avoir.id, `${inv.numero}: not annulee with annulee_par = its credit note`, () => ({ statut: inv.statut, annulee_par: inv.annulee_par, avoir: avoir.id }));
    const neg = cents(inv);
    must(
      JSON.stringify(cents(avoir)) === JSON.stringify({ ht: -neg.ht || 0, tva: -neg.tva || 0, ttc: -neg.ttc || 0 }),
      `${avoir.numero}: totals are not the negation of ${inv.numero}`,
      () => ({ avoir: cents(avoir), invoice: neg }),
    );
    must(avoir.lignes.length === inv.lignes.length, `${avoir.numero}: not as many lines as ${inv.numero}`, () => ({ avoir: avoir.lignes.length, invoice: inv.lignes.length }));
    inv.lignes.forEach((l, i) => {
      const a = avoir.lignes[i]!;
      must(
        toCents(a.total_ht) === -toCents(l.total_ht) && toCents(a.total_ttc) === -toCents(l.total_ttc),
        `${avoir.numero}: line ${i} is not the negation of the invoice's`,
        () => ({ avoir: a, invoice: l }),
      );
    });
    const vatAvoir = vatCents(avoir.lignes);
    const vatInv = vatCents(inv.lignes).map((v) => ({ taux: v.taux, base: -v.base || 0, tva: -v.tva || 0 }));
    must(JSON.stringify(vatAvoir) === JSON.stringify(vatInv), `${avoir.numero}: VAT per rate is not the negation of ${inv.numero}`, () => ({ avoir: vatAvoir, invoice: vatInv }));
    const raw = (await user.client.from('factures').select('date_echeance').eq('id', avoir.id).single()).data as { date_echeance: unknown };
    must(raw.date_echeance == null || raw.date_echeance === '', `${avoir.numero}: a credit note has a due date`, () => raw);

    // 4. The pair nets to zero in every figure.
    const pair = [inv, avoir];
    must(toCents(montantAEncaisser(pair)) === 0, `${inv.numero}+${avoir.numero}: to be cashed is not 0`, () => montantAEncaisser(pair));
    for (const period of [MONTH, TODAY.slice(0, 4)]) {
      const c = chiffresPeriode(pair, [], period);
      must(toCents(c.ca_encaisse_ttc) === 0 && toCents(c.ca_encaisse_ht) === 0, `${inv.numero}+${avoir.numero}: turnover over ${period} is not 0`, () => ({ c, inv, avoir }));
    }
    for (const debits of [false, true]) {
      const t = tvaDuMois(pair, [], { franchise_tva: false, option_tva_debits: debits }, MONTH);
      must(toCents(t.collectee) === 0, `${inv.numero}+${avoir.numero}: output VAT (${debits ? 'on debits' : 'on receipts'}) is not 0`, () => ({ t, inv, avoir }));
    }
  }

  // 4. Over the whole quote, the figures are those of the invoices that stand.
  const standing = all.filter((f) => f.statut !== 'brouillon' && f.statut !== 'annulee' && !estAvoir(f));
  const sumC = (list: readonly Facture[], of: (f: Facture) => unknown) => list.reduce((s, f) => s + toCents(of(f)), 0);
  must(
    toCents(montantAEncaisser(all)) === sumC(standing.filter((f) => f.statut === 'emise'), (f) => f.total_ttc),
    'to be cashed differs from the unpaid standing invoices',
    () => ({ figure: montantAEncaisser(all), standing: standing.map((f) => [f.numero, f.statut, f.total_ttc]) }),
  );
  const debits = tvaDuMois(all, [], { franchise_tva: false, option_tva_debits: true }, MONTH);
  must(toCents(debits.collectee) === sumC(standing, (f) => f.total_tva), 'output VAT on debits differs from the standing invoices', () => ({ figure: debits.collectee }));
  const receipts = tvaDuMois(all, [], { franchise_tva: false, option_tva_debits: false }, MONTH);
  const paid = standing.filter((f) => f.statut === 'payee');
  must(toCents(receipts.collectee) === sumC(paid, (f) => f.total_tva), 'output VAT on receipts differs from the paid standing invoices', () => ({ figure: receipts.collectee }));
  const turnover = chiffresPeriode(all, [], MONTH);
  must(toCents(turnover.ca_encaisse_ttc) === sumC(paid, (f) => f.total_ttc), 'turnover differs from the paid standing invoices', () => ({ figure: turnover }));

  // 3. The quote is never over-billed; after its final invoice it is billed exactly.
  const issued = issuedInvoices(devis.id, all);
  const q = cents(devis);
  const billedHt = sumC(issued, (f) => f.sous_total_ht);
  const billedTtc = sumC(issued, (f) => f.total_ttc);
  const detail = () => ({ quote: q, billedHt, billedTtc, issued: issued.map((f) => ({ numero: f.numero, sous_type: f.sous_type, ...cents(f), lignes: f.lignes.map((l) => [l.description, l.taux_tva, l.total_ht, l.total_ttc]) })) });
  must(billedHt <= q.ht, 'billed HT exceeds the quote HT', detail);
  must(billedHt >= 0 && billedTtc >= 0, 'billed amounts are negative', detail);
  must(billedTtc <= q.ttc + issued.length, 'billed TTC exceeds the quote TTC by more than a cent per document', detail);
  const inv = invoicingOf(devis, all);
  must(toCents(inv.invoiced) === billedTtc, 'invoicingOf does not sum the issued invoices', () => ({ invoiced: inv.invoiced, billedTtc }));
  must(inv.progress >= 0 && inv.progress <= 100 && Number.isInteger(inv.progress), 'progress out of 0..100', () => inv.progress);
  const state = quoteInvoicing(devis, all);
  must(toCents(state.remainingHt) === q.ht - billedHt, 'remaining HT is not the quote HT minus the billed HT', () => ({ remaining: state.remainingHt, q, billedHt }));
  if (finalBasis) {
    const final = issued.find((f) => f.id === finalBasis!.final);
    const sameBasis = final != null && issued.length === finalBasis.ids.length + 1 && finalBasis.ids.every((id) => issued.some((f) => f.id === id));
    if (sameBasis) {
      must(billedHt === q.ht && billedTtc === q.ttc, 'after the final invoice, the quote is not billed exactly', detail);
      must(inv.progress === 100 && inv.fullyInvoiced, 'after the final invoice, the quote does not read 100 % invoiced', () => inv);
      const vatBilled = new Map<number, { base: number; tva: number }>();
      for (const f of issued)
        for (const v of vatCents(f.lignes)) {
          const s = vatBilled.get(v.taux) ?? { base: 0, tva: 0 };
          s.base += v.base;
          s.tva += v.tva;
          vatBilled.set(v.taux, s);
        }
      const billedRates = [...vatBilled].filter(([, s]) => s.base !== 0 || s.tva !== 0).sort(([a], [b]) => a - b).map(([taux, s]) => ({ taux, ...s }));
      must(JSON.stringify(billedRates) === JSON.stringify(vatCents(devis.lignes)), 'after the final invoice, the VAT billed per rate differs from the quote', () => ({ billed: billedRates, quote: vatCents(devis.lignes) }));
    }
  }
}

// ---------------------------------------------------------------------------
// The engine: Factur-X XML and PDF of a sample

const between = (xml: string, tag: string) => {
  const m = new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`).exec(xml);
  return m?.[1] ?? '';
};
const leaf = (xml: string, tag: string) => new RegExp(`<${tag}(?:\\s[^>]*)?>([^<]*)</${tag}>`).exec(xml)?.[1];
const amountCents = (text: string | undefined) => (text == null ? NaN : toCents(Number(text)));

/** "-1 234,56 €" as a pattern, any of the spaces French typesetting uses between groups. */
function euroPattern(c: number): RegExp {
  const abs = Math.abs(c);
  const units = String(Math.floor(abs / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, '[ \\u00a0\\u202f]');
  const dec = String(abs % 100).padStart(2, '0');
  return new RegExp(`${c < 0 ? '-\\s?' : '(?<![-\\d])'}${units},${dec}[ \\u00a0\\u202f]*€`);
}

function findKit(): string | null {
  const given = process.env.TOLVANE_FACTURX_VALIDATOR;
  if (given) return given;
  let dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', '..');
  for (;;) {
    const kit = path.join(dir, 'shared', 'validation', 'validate-facturx');
    if (fs.existsSync(kit)) return kit;
    const up = path.dirname(dir);
    if (up === dir) return null;
    dir = up;
  }
}

async function checkWithEngine(s: Sampled, withKit: boolean, tmp: string): Promise<string[]> {
  const problems: string[] = [];
  const { data } = await user.client.from('factures').select('*').eq('id', s.facture.id).single();
  const f = mapFacture(data as Record<string, unknown>);
  const document = { ...f, client };
  const credit = estAvoir(f);
  const sign = credit ? -1 : 1;
  const stored = cents(f);
  const where = `${s.label} ${f.numero}`;

  const xml = await genererFacturXML(document, profil);
  const sum = between(xml, 'ram:SpecifiedTradeSettlementHeaderMonetarySummation');
  const got = {
    line: amountCents(leaf(sum, 'ram:LineTotalAmount')),
    basis: amountCents(leaf(sum, 'ram:TaxBasisTotalAmount')),
    tax: amountCents(leaf(sum, 'ram:TaxTotalAmount')),
    grand: amountCents(leaf(sum, 'ram:GrandTotalAmount')),
  };
  const want = { line: sign * stored.ht, basis: sign * stored.ht, tax: sign * stored.tva, grand: sign * stored.ttc };
  if (JSON.stringify(got) !== JSON.stringify(want)) problems.push(`${where}: XML header totals ${JSON.stringify(got)} ≠ stored ${JSON.stringify(want)}`);
  const typeCode = leaf(between(xml, 'rsm:ExchangedDocument'), 'ram:TypeCode');
  const wantType = credit ? '381' : f.sous_type === 'acompte' ? '386' : '380';
  if (typeCode !== wantType) problems.push(`${where}: XML TypeCode ${typeCode} ≠ ${wantType}`);
  // The header's VAT per rate is the stored lines' breakdown.
  const settlement = between(xml, 'ram:ApplicableHeaderTradeSettlement');
  // EN 16931 wants a breakdown for every rate of the lines, even one that nets to zero; the stored one leaves it out.
  const taxes = [...settlement.matchAll(/<ram:ApplicableTradeTax>([\s\S]*?)<\/ram:ApplicableTradeTax>/g)]
    .map((m) => ({
      taux: Number(leaf(m[1]!, 'ram:RateApplicablePercent') ?? 0),
      base: amountCents(leaf(m[1]!, 'ram:BasisAmount')),
      tva: amountCents(leaf(m[1]!, 'ram:CalculatedAmount')),
    }))
    .filter((t) => t.base !== 0 || t.tva !== 0);
  const wantTaxes = vatCents(f.lignes).map((v) => ({ taux: v.taux, base: sign * v.base, tva: sign * v.tva }));
  const sortT = (l: { taux: number }[]) => [...l].sort((a, b) => a.taux - b.taux);
  if (JSON.stringify(sortT(taxes)) !== JSON.stringify(sortT(wantTaxes)))
    problems.push(`${where}: XML VAT per rate ${JSON.stringify(taxes)} ≠ stored lines ${JSON.stringify(wantTaxes)}`);

  if (withKit) {
    const kit = findKit();
    if (!kit) problems.push('EN 16931 kit not found (set TOLVANE_FACTURX_VALIDATOR)');
    else {
      const file = path.join(tmp, `${f.numero}.xml`);
      fs.writeFileSync(file, xml);
      const run = spawnSync('bash', [kit, '--no-locations', file], { encoding: 'utf8', timeout: 120_000 });
      if (run.status !== 0) problems.push(`${where}: EN 16931 kit says ${run.status}:\n${(run.stdout + run.stderr).trim().split('\n').slice(-15).join('\n')}`);
    }
  }

  const pdf = await callDocumentFunction('document-pdf', { type: 'facture', document, profil });
  const bytes = typeof pdf.data === 'string' ? Buffer.from(pdf.data, 'latin1') : Buffer.from(await pdf.data.arrayBuffer());
  const pdfFile = path.join(tmp, `${f.numero}.pdf`);
  fs.writeFileSync(pdfFile, bytes);
  const text = execFileSync('pdftotext', ['-layout', pdfFile, '-'], { encoding: 'utf8' });
  if (!euroPattern(stored.ttc).test(text)) problems.push(`${where}: the PDF does not print the stored TTC ${formatEuro(f.total_ttc)}`);
  return problems;
}

// ---------------------------------------------------------------------------

describe('billing histories against the server', () => {
  beforeAll(async () => {
    srv = await startServer();
    user = await srv.newUser('billing');
    setSupabase(user.client);
    await dbSaveProfil(profilFields);
    profil = mapProfil(profilFields);
    client = await dbCreateClient({ nom: 'Durand', prenom: 'Paul', adresse: '2 rue Kervegan', code_postal: '44000', ville: 'Nantes', email: 'd@example.com' });
  });
  afterAll(async () => {
    setSupabase(null);
    await srv?.stop();
  });

  it(
    'every history keeps the documents, the quote and the figures consistent',
    async () => {
      const started = Date.now();
      await fc.assert(
        fc.asyncProperty(quoteArb, historyArb, (entries, steps) => runHistory(entries, steps)),
        { numRuns: RUNS, seed: SEED, path: PATH },
      );
      console.info(
        `billing: ${stats.histories} histories (with shrinking), ${stats.documents} documents in ${((Date.now() - started) / 1000).toFixed(1)} s; ` +
          `done ${JSON.stringify(Object.fromEntries(stats.done))}, not offered ${JSON.stringify(Object.fromEntries(stats.skipped))}` +
          (stats.refusals.size ? `; refused by the form ${JSON.stringify(Object.fromEntries(stats.refusals))}` : ''),
      );
      // Histories that never reach a document would prove nothing.
      expect(stats.done.get('final') ?? 0).toBeGreaterThan(0);
      expect(stats.done.get('situation') ?? 0).toBeGreaterThan(0);
      expect(stats.done.get('credit') ?? 0).toBeGreaterThan(0);
    },
    30 * 60_000,
  );

  it(
    'the engine writes the stored totals in the Factur-X XML and the PDF',
    async () => {
      // The kinds most likely to go wrong first.
      const first = ['avoir', 'retenue', 'several rates', 'finale', 'situation', 'acompte'];
      const labels = [...first.filter((l) => sampled.has(l)), ...[...sampled.keys()].filter((l) => !first.includes(l))];
      expect(labels.length).toBeGreaterThan(0);
      const picks: Sampled[] = [];
      for (let round = 0; picks.length < SAMPLE && round < 20; round++)
        for (const label of labels) {
          const s = sampled.get(label)?.[round];
          if (s && picks.length < SAMPLE && !picks.some((p) => p.facture.id === s.facture.id)) picks.push(s);
        }
      const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'brelane-billing-'));
      const problems: string[] = [];
      try {
        for (const [i, s] of picks.entries()) problems.push(...(await checkWithEngine(s, i < KIT_SAMPLE, tmp)));
      } finally {
        fs.rmSync(tmp, { recursive: true, force: true });
      }
      console.info(`billing: engine checked ${picks.map((p) => `${p.label} ${p.facture.numero}`).join(', ')}`);
      expect(problems).toEqual([]);
    },
    10 * 60_000,
  );
});
