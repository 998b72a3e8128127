import { useEffect, useState } from 'react';
import { Trash2 } from 'lucide-react';
import { formatDate } from '../../core';
import { ConfirmActionModal } from '../../kit';
import { DEVIS_TEMPLATES_EVENT, readDevisTemplates, writeDevisTemplates, type DevisTemplate } from '../../documents/quotes/templates';

/** The templates saved from the quote editor, reread whenever the list changes. */
export function useDevisTemplates(): DevisTemplate[] {
  const [templates, setTemplates] = useState(readDevisTemplates);
  useEffect(() => {
    const reload = () => setTemplates(readDevisTemplates());
    window.addEventListener(DEVIS_TEMPLATES_EVENT, reload);
    return () => window.removeEventListener(DEVIS_TEMPLATES_EVENT, reload);
  }, []);
  return templates;
}

export function matchesTemplate(t: Partial<DevisTemplate>, term: string): boolean {
  const s = term.toLowerCase();
  return [t.nom, t.titre, t.notes].some((v) => typeof v === 'string' && v.toLowerCase().includes(s));
}

export function TemplatesTab({ templates, term }: { templates: DevisTemplate[]; term: string }) {
  const [deleting, setDeleting] = useState<DevisTemplate | null>(null);
  const listed = templates.filter((t) => matchesTemplate(t, term));
  if (listed.length === 0) {
    return (
      <div className="rounded-xl border border-line bg-surface p-10 text-center">
        <p className="font-medium text-ink">{term ? 'Aucun document préfait trouvé' : 'Aucun document préfait'}</p>
        <p className="text-sm text-muted">Ouvrez un devis et utilisez le bouton "Enregistrer comme modele" pour créer un devis modèle réutilisable.</p>
      </div>
    );
  }
  return (
    <div className="overflow-x-auto rounded-xl border border-line bg-surface">
      <table className="w-full text-sm">
        <thead className="border-b border-line text-left text-xs font-semibold text-muted">
          <tr>
            <th className="px-3 py-2">Nom</th>
            <th className="px-3 py-2">Objet</th>
            <th className="px-3 py-2 text-right">Lignes</th>
            <th className="px-3 py-2 text-right">Acomptes</th>
            <th className="px-3 py-2">Création</th>
            <th className="px-3 py-2">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {listed.map((t) => (
            <tr key={t.id} className="border-b border-line last:border-0">
              <td className="px-3 py-2 font-medium text-ink">{t.nom}</td>
              <td className="px-3 py-2">{t.titre || '-'}</td>
              <td className="px-3 py-2 text-right">{Array.isArray(t.lignes) ? t.lignes.length : 0}</td>
              <td className="px-3 py-2 text-right">{Array.isArray(t.acomptes) ? t.acomptes.length : 0}</td>
              <td className="px-3 py-2">{formatDate(t.created_at)}</td>
              <td className="px-3 py-2 text-right">
                <button type="button" aria-label={`Supprimer ${t.nom}`} className="rounded p-1 text-muted hover:text-red-600" onClick={() => setDeleting(t)}>
                  <Trash2 size={16} />
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {deleting ? (
        <ConfirmActionModal
          variant="danger"
          title="Supprimer le document prefait"
          message={`Supprimer "${deleting.nom}" de la bibliotheque ?`}
          details="Cette action retire uniquement le modele. Les devis deja crees avec ce modele ne sont pas modifies."
          confirmLabel="Supprimer"
          onConfirm={() => {
            writeDevisTemplates(readDevisTemplates().filter((x) => x.id !== deleting.id));
            setDeleting(null);
          }}
          onClose={() => setDeleting(null)}
        />
      ) : null}
    </div>
  );
}
