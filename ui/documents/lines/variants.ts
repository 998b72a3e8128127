// The quote form and the invoice form share one editor; these are the few texts and
// behaviours that differ between them.

export type DocumentKind = 'devis' | 'facture';

export interface EditorVariant {
  libraryButton: string;
  emptyList: string;
  /** Titles of the seven data columns, in order. */
  columns: readonly [string, string, string, string, string, string, string];
  lineDescriptionPlaceholder: string;
  lineDescriptionMinHeight: number;
  freeTextPlaceholder: string;
  freeTextMinHeight: number;
  unitPlaceholder: string;
  amountDiscountLabel: string;
  removeOptionLabel: string;
  reducedVatBoxText: string;
  showsMargin: boolean;
  /** Wide table that scrolls sideways with the actions column pinned. */
  wideTable: boolean;
  /** Quantity and unit price bounded below by 0. */
  positiveAmounts: boolean;
  /** Lines the editor creates carry an internal cost of 0. */
  createsCost: boolean;
}

export const EDITOR_VARIANTS: Readonly<Record<DocumentKind, EditorVariant>> = {
  facture: {
    libraryButton: 'Bibliotheque',
    emptyList: 'Ajoutez une section ou une ligne',
    columns: ['Description', 'Qte', 'Unite', 'PU HT', 'Remise', 'TVA', 'Total HT'],
    lineDescriptionPlaceholder: 'Description',
    lineDescriptionMinHeight: 86,
    freeTextPlaceholder: 'Texte libre...',
    freeTextMinHeight: 120,
    unitPlaceholder: 'm2',
    amountDiscountLabel: '€',
    removeOptionLabel: 'Retirer option',
    reducedVatBoxText: 'Le document doit contenir une certification client sur les conditions application.',
    showsMargin: false,
    wideTable: true,
    positiveAmounts: true,
    createsCost: false,
  },
  devis: {
    libraryButton: 'Bibliothèque',
    emptyList: 'Commencez par ajouter une section ou une ligne',
    columns: ['Description', 'Qté', 'Unité', 'PU HT', 'Remise', 'TVA', 'Total HT'],
    lineDescriptionPlaceholder: 'Description de la prestation',
    lineDescriptionMinHeight: 72,
    freeTextPlaceholder: 'Remarque ou texte libre...',
    freeTextMinHeight: 100,
    unitPlaceholder: 'm²',
    amountDiscountLabel: 'EUR',
    removeOptionLabel: "Retirer l'option",
    reducedVatBoxText: "Le document doit contenir une certification client sur les conditions d'application.",
    showsMargin: true,
    wideTable: false,
    positiveAmounts: false,
    createsCost: true,
  },
};
