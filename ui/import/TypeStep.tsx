import { FileText, Package, Receipt, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import { IMPORT_TYPES, type ImportType } from './fields';

const ICONS: Record<ImportType, ReactNode> = {
  clients: <Users size={22} />,
  produits: <Package size={22} />,
  factures: <Receipt size={22} />,
  devis: <FileText size={22} />,
};

export function TypeStep({ onChoose }: { onChoose: (type: ImportType) => void }) {
  return (
    <section className="space-y-4">
      <div>
        <h2 className="text-lg font-semibold text-ink">Que voulez-vous importer ?</h2>
        <p className="text-sm text-muted">Choisissez le type de données à migrer depuis votre ancien logiciel.</p>
      </div>
      <div className="grid gap-3 sm:grid-cols-2">
        {IMPORT_TYPES.map((t) => (
          <button
            key={t.type}
            type="button"
            className="flex items-start gap-3 rounded-xl border border-line bg-surface p-4 text-left hover:border-primary-500 hover:bg-app focus:outline-none focus:ring-2 focus:ring-primary-500"
            onClick={() => onChoose(t.type)}
          >
            <span className="rounded-lg bg-primary-50 p-2 text-primary-700 dark:bg-primary-900/40 dark:text-primary-200">{ICONS[t.type]}</span>
            <span>
              <span className="block font-semibold text-ink">{t.label}</span>
              <span className="block text-sm text-muted">{t.text}</span>
            </span>
          </button>
        ))}
      </div>
      <p className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950/40 dark:text-amber-200">
        <strong>Conformité NF525 :</strong>
        {" les factures et avoirs importés sont conservés en lecture seule avec leur numéro d'origine. Ils n'intègrent pas la numérotation BRELANE et servent uniquement d'archive consultable."}
      </p>
    </section>
  );
}
