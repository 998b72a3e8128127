// What the frame reads after a business user signs in, and the invoices it
// marks overdue on the way.
import { dbGetAchats } from '../core/dbAchats';
import { dbGetChantiers } from '../core/dbChantiers';
import { dbGetClients } from '../core/dbClients';
import { dbGetDevis } from '../core/dbDevis';
import { dbGetFactures, dbUpdateFacture } from '../core/dbFactures';
import { dbGetProduits } from '../core/dbProduits';
import { dbGetProfil } from '../core/dbProfil';
import { nowIso } from '../core/ids';
import { doitPasserEnRetard, estAvoir } from '../core/metrics';
import type { Achat, Chantier, Client, Devis, Facture, FactureStatut, Produit, Profil } from '../core/records';
import { todayUtc } from './dates';

export interface UserData {
  clients: Client[];
  devis: Devis[];
  factures: Facture[];
  chantiers: Chantier[];
  produits: Produit[];
  achats: Achat[];
  profil: Profil | null;
}

/**
 * Issued or sent, with a due date before today. An invoice without a due date, a credit note
 * and a cancelled invoice are never late.
 */
export function isOverdue(facture: Pick<Facture, 'statut' | 'date_echeance'> & Partial<Facture>, today: string): boolean {
  return doitPasserEnRetard(facture, today);
}

/** The status the start-up writes back, or null to leave the invoice as read. */
function startUpStatus(f: Facture, today: string): FactureStatut | null {
  // A credit note marked late by an earlier version returns to issued: nothing is owed on it.
  if (estAvoir(f) && f.statut === 'en_retard') return 'emise';
  return isOverdue(f, today) ? 'en_retard' : null;
}

export interface DataAccess {
  getClients: () => Promise<Client[]>;
  getDevis: () => Promise<Devis[]>;
  getFactures: () => Promise<Facture[]>;
  getChantiers: () => Promise<Chantier[]>;
  getProduits: () => Promise<Produit[]>;
  getAchats: () => Promise<Achat[]>;
  getProfil: () => Promise<Profil | null>;
  updateFacture: (facture: Facture) => Promise<Facture>;
}

export const backendAccess: DataAccess = {
  getClients: dbGetClients,
  getDevis: dbGetDevis,
  getFactures: dbGetFactures,
  getChantiers: dbGetChantiers,
  getProduits: dbGetProduits,
  getAchats: dbGetAchats,
  getProfil: dbGetProfil,
  updateFacture: dbUpdateFacture,
};

/**
 * Writes back as "en_retard" every overdue invoice (and as "emise" a credit
 * note marked late), all at once; an invoice whose update failed stays as it
 * was read.
 */
export async function markOverdue(
  factures: Facture[],
  today: string,
  update: DataAccess['updateFacture'],
): Promise<Facture[]> {
  const late = factures.flatMap((f) => {
    const statut = startUpStatus(f, today);
    return statut ? [{ ...f, statut }] : [];
  });
  if (late.length === 0) return factures;
  const settled = await Promise.allSettled(late.map((f) => update({ ...f, updated_at: nowIso() })));
  const updated = new Map<string, Facture>();
  settled.forEach((r, i) => {
    const before = late[i];
    if (r.status === 'fulfilled' && before) updated.set(before.id, r.value);
  });
  return factures.map((f) => updated.get(f.id) ?? f);
}

/** The seven reads run together and fail as a whole. */
export async function loadUserData(access: DataAccess = backendAccess, today: string = todayUtc()): Promise<UserData> {
  const [clients, devis, factures, chantiers, produits, achats, profil] = await Promise.all([
    access.getClients(),
    access.getDevis(),
    access.getFactures(),
    access.getChantiers(),
    access.getProduits(),
    access.getAchats(),
    access.getProfil(),
  ]);
  return {
    clients,
    devis,
    factures: await markOverdue(factures, today, access.updateFacture),
    chantiers,
    produits,
    achats,
    profil,
  };
}
