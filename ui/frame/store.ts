// The shared application state: the user's records once loaded, the profile,
// the theme and the side bar. One per page life; pages read and change it directly.
import { create } from 'zustand';
import type { Achat, Chantier, Client, Devis, Facture, Produit, Profil } from '../core/records';

export type Theme = 'light' | 'dark';
export const THEME_KEY = 'theme';

export function storedTheme(): Theme {
  try {
    return globalThis.localStorage?.getItem(THEME_KEY) === 'dark' ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

/** Puts the dark marker on the document when the theme is dark. */
export function applyThemeMarker(theme: Theme): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

interface Identified {
  id: string;
}

export interface AppState {
  clients: Client[];
  devis: Devis[];
  factures: Facture[];
  chantiers: Chantier[];
  produits: Produit[];
  achats: Achat[];
  profil: Profil | null;
  stats: Record<string, unknown> | null;
  theme: Theme;
  sidebarCollapsed: boolean;

  setClients: (clients: Client[]) => void;
  setDevis: (devis: Devis[]) => void;
  setFactures: (factures: Facture[]) => void;
  setChantiers: (chantiers: Chantier[]) => void;
  setProduits: (produits: Produit[]) => void;
  setAchats: (achats: Achat[]) => void;
  setProfil: (profil: Profil | null) => void;
  setStats: (stats: Record<string, unknown> | null) => void;

  addClient: (client: Client) => void;
  updateClient: (client: Client) => void;
  removeClient: (id: string) => void;
  addDevis: (devis: Devis) => void;
  updateDevis: (devis: Devis) => void;
  removeDevis: (id: string) => void;
  addFacture: (facture: Facture) => void;
  updateFacture: (facture: Facture) => void;
  removeFacture: (id: string) => void;
  addChantier: (chantier: Chantier) => void;
  updateChantier: (chantier: Chantier) => void;
  removeChantier: (id: string) => void;
  addProduit: (produit: Produit) => void;
  updateProduit: (produit: Produit) => void;
  removeProduit: (id: string) => void;
  addAchat: (achat: Achat) => void;
  updateAchat: (achat: Achat) => void;
  removeAchat: (id: string) => void;

  resetBusinessData: () => void;
  toggleTheme: () => void;
  toggleSidebar: () => void;
}

const replaced = <T extends Identified>(list: T[], item: T): T[] => list.map((x) => (x.id === item.id ? item : x));
const without = <T extends Identified>(list: T[], id: string): T[] => list.filter((x) => x.id !== id);

const EMPTY_BUSINESS = {
  clients: [] as Client[],
  devis: [] as Devis[],
  factures: [] as Facture[],
  chantiers: [] as Chantier[],
  produits: [] as Produit[],
  achats: [] as Achat[],
  profil: null as Profil | null,
  stats: null as Record<string, unknown> | null,
};

export const useAppStore = create<AppState>()((set) => ({
  ...EMPTY_BUSINESS,
  theme: storedTheme(),
  sidebarCollapsed: false,

  setClients: (clients) => set({ clients }),
  setDevis: (devis) => set({ devis }),
  setFactures: (factures) => set({ factures }),
  setChantiers: (chantiers) => set({ chantiers }),
  setProduits: (produits) => set({ produits }),
  setAchats: (achats) => set({ achats }),
  setProfil: (profil) => set({ profil }),
  setStats: (stats) => set({ stats }),

  addClient: (client) => set((s) => ({ clients: [...s.clients, client] })),
  updateClient: (client) => set((s) => ({ clients: replaced(s.clients, client) })),
  removeClient: (id) => set((s) => ({ clients: without(s.clients, id) })),
  // Adding a record the store holds already (a retried save) replaces it.
  addDevis: (devis) => set((s) => ({ devis: s.devis.some((d) => d.id === devis.id) ? replaced(s.devis, devis) : [...s.devis, devis] })),
  updateDevis: (devis) => set((s) => ({ devis: replaced(s.devis, devis) })),
  removeDevis: (id) => set((s) => ({ devis: without(s.devis, id) })),
  addFacture: (facture) =>
    set((s) => ({ factures: s.factures.some((f) => f.id === facture.id) ? replaced(s.factures, facture) : [...s.factures, facture] })),
  updateFacture: (facture) => set((s) => ({ factures: replaced(s.factures, facture) })),
  removeFacture: (id) => set((s) => ({ factures: without(s.factures, id) })),
  addChantier: (chantier) => set((s) => ({ chantiers: [...s.chantiers, chantier] })),
  updateChantier: (chantier) => set((s) => ({ chantiers: replaced(s.chantiers, chantier) })),
  removeChantier: (id) => set((s) => ({ chantiers: without(s.chantiers, id) })),
  addProduit: (produit) => set((s) => ({ produits: [...s.produits, produit] })),
  updateProduit: (produit) => set((s) => ({ produits: replaced(s.produits, produit) })),
  removeProduit: (id) => set((s) => ({ produits: without(s.produits, id) })),
  addAchat: (achat) => set((s) => ({ achats: [...s.achats, achat] })),
  updateAchat: (achat) => set((s) => ({ achats: replaced(s.achats, achat) })),
  removeAchat: (id) => set((s) => ({ achats: without(s.achats, id) })),

  resetBusinessData: () => set({ ...EMPTY_BUSINESS }),
  toggleTheme: () =>
    set((s) => {
      const theme: Theme = s.theme === 'dark' ? 'light' : 'dark';
      try {
        globalThis.localStorage?.setItem(THEME_KEY, theme);
      } catch {
        // The theme still changes for this page life.
      }
      applyThemeMarker(theme);
      return { theme };
    }),
  toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
}));
