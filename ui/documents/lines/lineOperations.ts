// Operations of the line editor on a document's entries. Each returns a new list and
// leaves the given one untouched; fields an operation does not edit are kept as found.
import { computeLineTotals, isPricedLine, newId, num, type Ligne, type LigneType, type Produit, type Profil } from '../../core';

export function entryKind(ligne: Pick<Ligne, 'type'> | null | undefined): LigneType {
  const t = ligne?.type;
  return t === 'section' || t === 'sous_section' || t === 'texte' ? t : 'ligne';
}

/** Index just after the block that starts at `index`. */
export function blockEnd(lignes: readonly Ligne[], index: number): number {
  const kind = entryKind(lignes[index]);
  if (kind !== 'section' && kind !== 'sous_section') return index + 1;
  let end = index + 1;
  while (end < lignes.length) {
    const next = entryKind(lignes[end]);
    if (next === 'section' || (kind === 'sous_section' && next === 'sous_section')) break;
    end++;
  }
  return end;
}

export function defaultTauxTva(profil: Pick<Profil, 'taux_tva_defaut'> | null | undefined): number {
  const t = profil?.taux_tva_defaut;
  return typeof t === 'number' && Number.isFinite(t) ? t : 20;
}

export interface NewEntryOptions {
  tauxTva: number;
  /** The quote form gives the lines it creates an internal cost of 0. */
  withCost?: boolean;
}

export function newEntry(type: LigneType, { tauxTva, withCost }: NewEntryOptions): Ligne {
  const entry: Ligne = {
    id: newId(),
    type,
    description: '',
    quantite: 1,
    unite: type === 'ligne' ? 'u' : '',
    prix_unitaire_ht: 0,
    taux_tva: tauxTva,
    total_ht: 0,
    total_ttc: 0,
  };
  if (withCost) entry.cout_unitaire_ht = 0;
  return entry;
}

export function entryFromProduit(produit: Produit, withCost = false): Ligne {
  const description = produit.description ? `${produit.nom} - ${produit.description}` : produit.nom;
  const entry: Ligne = {
    id: newId(),
    type: 'ligne',
    description,
    quantite: 1,
    unite: produit.unite,
    prix_unitaire_ht: num(produit.prix_ht),
    taux_tva: num(produit.taux_tva),
    total_ht: 0,
    total_ttc: 0,
  };
  Object.assign(entry, computeLineTotals(entry));
  if (withCost) entry.cout_unitaire_ht = 0;
  return entry;
}

/** A priced line with its totals recomputed; other entries as they are. */
export function withTotals(ligne: Ligne): Ligne {
  return isPricedLine(ligne) ? { ...ligne, ...computeLineTotals(ligne) } : ligne;
}

export function indexOfId(lignes: readonly Ligne[], id: string): number {
  return lignes.findIndex((l) => l.id === id);
}

export function replaceEntry(lignes: readonly Ligne[], ligne: Ligne): Ligne[] {
  const i = indexOfId(lignes, ligne.id);
  if (i < 0) return [...lignes];
  const next = [...lignes];
  next[i] = ligne;
  return next;
}

export function insertAfter(lignes: readonly Ligne[], index: number, entry: Ligne): Ligne[] {
  const next = [...lignes];
  next.splice(index + 1, 0, entry);
  return next;
}

/** Removes the whole block of the entry. */
export function deleteBlock(lignes: readonly Ligne[], index: number): Ligne[] {
  if (index < 0 || index >= lignes.length) return [...lignes];
  const next = [...lignes];
  next.splice(index, blockEnd(lignes, index) - index);
  return next;
}

/** Copies the block of the entry right after it: new identifiers, no link to a quote line. */
export function duplicateBlock(lignes: readonly Ligne[], index: number): Ligne[] {
  if (index < 0 || index >= lignes.length) return [...lignes];
  const end = blockEnd(lignes, index);
  const copies = lignes.slice(index, end).map((l) => {
    const copy: Ligne = { ...l, id: newId() };
    delete copy.source_ligne_id;
    return copy;
  });
  const next = [...lignes];
  next.splice(end, 0, ...copies);
  return next;
}

/** Swaps a single entry with its neighbour; a section's lines do not follow it. */
export function moveEntry(lignes: readonly Ligne[], index: number, direction: -1 | 1): Ligne[] {
  const other = index + direction;
  if (index < 0 || index >= lignes.length || other < 0 || other >= lignes.length) return [...lignes];
  const next = [...lignes];
  [next[index], next[other]] = [next[other] as Ligne, next[index] as Ligne];
  return next;
}

function withRate(ligne: Ligne, taux: number): Ligne {
  return withTotals({ ...ligne, taux_tva: taux });
}

/** Sets a VAT rate on every priced entry of the entry's block. */
export function applyTvaScope(lignes: readonly Ligne[], index: number, taux: number): Ligne[] {
  if (index < 0 || index >= lignes.length) return [...lignes];
  const end = blockEnd(lignes, index);
  return lignes.map((l, i) => (i >= index && i < end && isPricedLine(l) ? withRate(l, taux) : l));
}

/** Sets a VAT rate on every priced entry of the document. */
export function applyDocumentTva(lignes: readonly Ligne[], taux: number): Ligne[] {
  return lignes.map((l) => (isPricedLine(l) ? withRate(l, taux) : l));
}

/** The rate the document selector shows: the first priced entry's, else the default. */
export function documentTva(lignes: readonly Ligne[], defaultRate: number): number {
  const first = lignes.find((l) => isPricedLine(l));
  const t = first?.taux_tva;
  return typeof t === 'number' && Number.isFinite(t) ? t : defaultRate;
}

/** The answer to the forced-number prompt: null for a cancelled prompt, "" to remove the number. */
export function forcedNumberAnswer(answer: string | null): string | null {
  return answer == null ? null : answer.trim();
}

export function withForcedNumber(ligne: Ligne, numero: string): Ligne {
  const next = { ...ligne };
  if (numero === '') delete next.numero_ligne;
  else next.numero_ligne = numero;
  return next;
}
