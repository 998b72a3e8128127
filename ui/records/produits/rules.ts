// The library's search, category buttons, grouping and the item form's rules.
import { num, type Produit } from '../../core';

export const CATEGORIES = ["Main d'œuvre", 'Matériaux', 'Fournitures', 'Sous-traitance', 'Location matériel', 'Déplacement', 'Forfait'] as const;
export const UNITES = ['u', 'h', 'j', 'm', 'm²', 'm³', 'ml', 'kg', 't', 'forfait', 'lot'] as const;
export const TAUX: readonly { value: number; label: string }[] = [
  { value: 20, label: '20%' },
  { value: 10, label: '10%' },
  { value: 5.5, label: '5,5%' },
  { value: 0, label: '0% (exonéré)' },
];
export const ALL = 'Toutes';

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
export const documentsCount = (n: number) => (n === 1 ? '1 document préfait' : `${n} documents préfaits`);

export function prixTtc(p: Pick<Produit, 'prix_ht' | 'taux_tva'>): number {
  return num(p.prix_ht) * (1 + num(p.taux_tva) / 100);
}

export function matches(p: Produit, term: string): boolean {
  const t = term.toLowerCase();
  if (t === '') return true;
  return [p.nom, p.reference, p.categorie, p.description].some((v) => typeof v === 'string' && v.toLowerCase().includes(t));
}

/** The categories in use with their counts, in plain code-point order. */
export function categoryCounts(produits: readonly Produit[]): [string, number][] {
  const counts = new Map<string, number>();
  for (const p of produits) if (p.categorie) counts.set(p.categorie, (counts.get(p.categorie) ?? 0) + 1);
  return [...counts.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

export type Entry = { kind: 'group'; label: string; count: number } | { kind: 'item'; produit: Produit };

/** Group headings and items, flat, in the order they are shown. */
export function libraryEntries(produits: readonly Produit[], term: string, category: string): Entry[] {
  const listed = produits.filter((p) => matches(p, term) && (category === ALL || p.categorie === category));
  const groups = new Map<string, Produit[]>();
  for (const [c] of categoryCounts(produits)) if (category === ALL || c === category) groups.set(c, []);
  const loose: Produit[] = [];
  for (const p of listed) {
    if (p.categorie && groups.has(p.categorie)) groups.get(p.categorie)!.push(p);
    else loose.push(p);
  }
  const out: Entry[] = [];
  let shown = 0;
  for (const [label, items] of groups) {
    if (items.length === 0) continue;
    shown++;
    out.push({ kind: 'group', label, count: items.length });
    for (const produit of items) out.push({ kind: 'item', produit });
  }
  if (loose.length > 0) {
    if (shown > 0) out.push({ kind: 'group', label: 'Sans catégorie', count: loose.length });
    for (const produit of loose) out.push({ kind: 'item', produit });
  }
  return out;
}

export interface ProduitForm {
  reference: string;
  nom: string;
  description: string;
  /** One of the categories, '' for none, or the custom text. */
  categorie: string;
  custom: boolean;
  unite: string;
  prix_ht: string;
  taux_tva: number;
}

export function formOf(p: Produit | null, defaultRate: number | null | undefined): ProduitForm {
  const c = p?.categorie ?? '';
  return {
    reference: p?.reference ?? '',
    nom: p?.nom ?? '',
    description: p?.description ?? '',
    categorie: c,
    custom: c !== '' && !(CATEGORIES as readonly string[]).includes(c),
    unite: p?.unite || 'u',
    prix_ht: p ? String(num(p.prix_ht)) : '',
    taux_tva: p ? num(p.taux_tva) : (defaultRate ?? 20),
  };
}

export type ProduitFields = Omit<Produit, 'id' | 'created_at' | 'updated_at'>;

/** The item the form describes, or the refusal text. */
export function fieldsOf(form: ProduitForm): ProduitFields | string {
  if (form.nom.trim() === '') return 'Le libellé est obligatoire';
  const price = Number(form.prix_ht);
  const fields: ProduitFields = { nom: form.nom.trim(), unite: form.unite, prix_ht: Number.isFinite(price) ? price : 0, taux_tva: Number(form.taux_tva) };
  // Unset when empty; kept as typed otherwise.
  if (form.reference !== '') fields.reference = form.reference;
  if (form.description !== '') fields.description = form.description;
  if (form.categorie !== '') fields.categorie = form.categorie;
  return fields;
}

/** "Erreur : …" with the failure's message, else its description, else the error itself. */
export function failureText(error: unknown): string {
  const e = (error ?? {}) as { message?: unknown; error_description?: unknown; description?: unknown };
  const text = typeof e.message === 'string' && e.message !== '' ? e.message : typeof e.description === 'string' ? e.description : JSON.stringify(error);
  return `Erreur : ${text}`;
}
