// The backend rows an import writes, one per checked row of the file.
import { fromCents, toCents } from '../core/money';
import { readNumber, type FieldMap } from './check';

export type InsertRow = Record<string, unknown>;

const trimmed = (v: string | undefined) => (v ?? '').trim();
const orNull = (v: string | undefined) => (trimmed(v) === '' ? null : trimmed(v));
const amount = (v: string | undefined) => {
  const n = readNumber(v ?? '');
  return Number.isFinite(n) ? n : 0;
};
const utcDay = (d: Date) => d.toISOString().slice(0, 10);

/** Lower case, no accents, trimmed: how client names are compared. */
export function nameKey(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
}

export function clientRow(f: FieldMap, userId: string): InsertRow {
  const row: InsertRow = { user_id: userId, nom: trimmed(f.nom) };
  for (const k of ['prenom', 'entreprise', 'email', 'telephone', 'adresse', 'code_postal', 'ville', 'tva_intracommunautaire', 'notes'])
    row[k] = orNull(f[k]);
  const siret = (f.siret ?? '').replace(/\s/g, '');
  row.siret = siret === '' ? null : siret;
  return row;
}

export function produitRow(f: FieldMap, userId: string): InsertRow {
  const rate = readNumber(f.taux_tva ?? '');
  return {
    user_id: userId,
    nom: trimmed(f.nom),
    reference: orNull(f.reference),
    description: orNull(f.description),
    categorie: orNull(f.categorie),
    unite: trimmed(f.unite) || 'u',
    prix_ht: amount(f.prix_ht),
    taux_tva: Number.isFinite(rate) && rate !== 0 ? rate : 20,
  };
}

/** The quote status an old program's status text stands for. */
export function devisStatut(text: string | undefined): string {
  const s = nameKey(text ?? '');
  if (s.includes('accept')) return 'accepte';
  if (s.includes('refus')) return 'refuse';
  if (s.includes('envoye')) return 'envoye';
  if (s.includes('expire')) return 'expire';
  if (s.includes('annul')) return 'annule';
  return 'importe';
}

/** An invoice or quote of the former program, as one line holding its totals. */
export function documentRow(type: 'factures' | 'devis', f: FieldMap, userId: string, clientId: string, now: Date): InsertRow {
  const ht = amount(f.total_ht);
  const ttc = amount(f.total_ttc);
  // Without a VAT column the VAT is what lies between the two required totals, not 0.
  const tva = trimmed(f.total_tva) === '' ? fromCents(toCents(ttc) - toCents(ht)) : amount(f.total_tva);
  const fallback = type === 'factures' ? 'Facture importée' : 'Devis importe';
  const titre = trimmed(f.titre);
  const row: InsertRow = {
    user_id: userId,
    numero: trimmed(f.numero),
    titre: titre || fallback,
    client_id: clientId,
    date_emission: trimmed(f.date_emission) || utcDay(now),
    notes: orNull(f.notes),
    sous_total_ht: ht,
    total_tva: tva,
    total_ttc: ttc,
    lignes: [
      {
        id: globalThis.crypto.randomUUID(),
        type: 'ligne',
        description: titre || (type === 'factures' ? 'Facture importee' : 'Devis importe'),
        quantite: 1,
        unite: 'forfait',
        prix_unitaire_ht: ht,
        total_ht: ht,
        total_tva: tva,
        total_ttc: ttc,
        taux_tva: ht === 0 ? 0 : Math.round((tva / ht) * 10000) / 100,
      },
    ],
  };
  if (type === 'factures') {
    row.statut = 'importee';
    row.date_echeance = orNull(f.date_echeance);
    row.date_paiement = orNull(f.date_paiement);
    row.mode_paiement = orNull(f.mode_paiement);
  } else {
    row.statut = devisStatut(f.statut);
    const validity = new Date(now.getTime() + 90 * 86400000);
    row.date_validite = orNull(f.date_validite) ?? utcDay(validity);
  }
  return row;
}
