import { Pencil, Trash2 } from 'lucide-react';
import { formatEuro, num, type Produit } from '../../core';
import { ModalFrame, secondaryButton } from '../../kit';
import { prixTtc } from './rules';

function Block({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="rounded-lg border border-line bg-app p-3">
      <div className="text-xs font-medium text-muted">{label}</div>
      <div className="mt-1 text-sm text-ink">{children}</div>
    </div>
  );
}

export function ProduitDetailModal({ produit, onEdit, onDelete, onClose }: { produit: Produit; onEdit: () => void; onDelete: () => void; onClose: () => void }) {
  const badges = [produit.reference, produit.categorie, produit.unite].filter(Boolean) as string[];
  return (
    <ModalFrame title="Prestation bibliotheque" zIndex={50} widthClass="max-w-xl" closeOnOutsideClick onClose={onClose}>
      <div className="space-y-4 overflow-y-auto px-5 py-4">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div>
            <h3 className="text-xl font-semibold text-ink">{produit.nom}</h3>
            <div className="mt-1 flex flex-wrap gap-1">
              {badges.map((b, i) => (
                <span key={i} className="rounded-full bg-app px-2 py-0.5 text-xs text-muted">
                  {b}
                </span>
              ))}
            </div>
          </div>
          <div className="flex gap-2">
            <button type="button" className={secondaryButton} onClick={onEdit}>
              <Pencil size={14} /> Modifier
            </button>
            <button type="button" className={secondaryButton} aria-label="Supprimer" onClick={onDelete}>
              <Trash2 size={14} />
            </button>
          </div>
        </div>
        <Block label="Description">
          <span className="whitespace-pre-line">{produit.description || 'Aucune description renseignee.'}</span>
        </Block>
        <div className="grid gap-3 sm:grid-cols-3">
          <Block label="Categorie">{produit.categorie || 'Sans categorie'}</Block>
          <Block label="Unite">{produit.unite}</Block>
          <Block label="TVA">{`${num(produit.taux_tva)}%`}</Block>
          <Block label="Prix HT">
            {formatEuro(num(produit.prix_ht))} <span className="text-xs text-muted">{`par ${produit.unite}`}</span>
          </Block>
          <Block label="Prix TTC calcule">{formatEuro(prixTtc(produit))}</Block>
          <Block label="Reference">{produit.reference || '-'}</Block>
        </div>
      </div>
    </ModalFrame>
  );
}
