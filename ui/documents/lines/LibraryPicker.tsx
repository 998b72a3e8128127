import { formatEuro, type Produit } from '../../core';

export interface LibraryPickerProps {
  produits: readonly Produit[];
  onPick: (produit: Produit) => void;
}

/** The item library as a grid of buttons; a click adds the item as a line. */
export function LibraryPicker({ produits, onPick }: LibraryPickerProps) {
  return (
    <div className="rounded-lg border border-line bg-app p-3">
      <div className="mb-2 text-xs font-semibold text-muted">Cliquez pour ajouter une prestation</div>
      <div className="grid max-h-64 grid-cols-1 gap-2 overflow-y-auto sm:grid-cols-2 lg:grid-cols-3">
        {produits.map((p) => (
          <button
            key={p.id}
            type="button"
            className="rounded-md border border-line bg-surface p-2 text-left text-sm hover:border-primary-400"
            onClick={() => onPick(p)}
          >
            <div className="font-medium text-ink">{p.nom}</div>
            {p.reference ? <div className="text-xs text-muted">{p.reference}</div> : null}
            <div className="text-xs text-ink">{`${formatEuro(Number(p.prix_ht))}/${p.unite ?? ''}`}</div>
            {p.categorie ? <div className="text-xs text-muted">{p.categorie}</div> : null}
          </button>
        ))}
      </div>
    </div>
  );
}
