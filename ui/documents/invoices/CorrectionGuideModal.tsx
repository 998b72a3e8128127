import { TriangleAlert } from 'lucide-react';
import { ModalFrame } from '../../kit/ModalFrame';
import { primaryButton } from '../../kit/styles';

const ROWS: [string, string, string][] = [
  ['Brouillon', 'Modifier ou supprimer', "La facture n'est pas emise. Elle peut encore etre corrigee librement."],
  ['Emise / envoyee / en retard', 'Creer un avoir si la facture est fausse', 'La facture a une existence comptable. Une correction doit garder une trace.'],
  ['Payee', 'Creer un avoir puis refaire une facture si besoin', 'La facture payee ne doit pas repasser en brouillon et ne doit pas etre modifiee directement.'],
  ['Annulee', 'Conserver la trace', "La facture et son avoir restent visibles pour justifier l'historique."],
];

export function CorrectionGuideModal({ onClose }: { onClose: () => void }) {
  return (
    <ModalFrame title="Corriger une facture" zIndex={60} widthClass="max-w-2xl" closeOnOutsideClick onClose={onClose}>
      <div className="space-y-3 overflow-y-auto px-5 py-4 text-sm">
        <p className="text-muted">Regle pratique selon le statut du document.</p>
        <table className="w-full text-left">
          <thead className="text-xs text-muted">
            <tr>
              <th className="py-1 pr-2">Statut</th>
              <th className="py-1 pr-2">Action</th>
              <th className="py-1">Detail</th>
            </tr>
          </thead>
          <tbody>
            {ROWS.map(([statut, action, detail]) => (
              <tr key={statut} className="border-t border-line align-top">
                <td className="py-2 pr-2 font-medium">{statut}</td>
                <td className="py-2 pr-2">{action}</td>
                <td className="py-2 text-muted">{detail}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="flex items-start gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-amber-800">
          <TriangleAlert size={16} className="mt-0.5 shrink-0" />
          En cas d'erreur apres emission, ne supprimez pas la facture. Utilisez un avoir pour conserver la trace.
        </p>
      </div>
      <div className="flex justify-end border-t border-line px-5 py-3">
        <button type="button" className={primaryButton} onClick={onClose}>
          Compris
        </button>
      </div>
    </ModalFrame>
  );
}
