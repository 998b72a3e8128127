// The five newest quotes and invoices, with their raw status and a mark on those needing attention.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { AlertTriangle, ArrowRight, Clock } from 'lucide-react';
import { formatEuro } from '../../core/format';
import type { Devis, Facture } from '../../core/records';
import { card } from './parts';

const GREY = 'bg-slate-100 text-slate-700';
const BLUE = 'bg-blue-100 text-blue-700';
const GREEN = 'bg-green-100 text-green-700';
const RED = 'bg-red-100 text-red-700';
const ORANGE = 'bg-orange-100 text-orange-800';

const DEVIS_BADGE: Record<string, string> = { brouillon: GREY, annule: GREY, cree: BLUE, envoye: BLUE, accepte: GREEN, refuse: RED, expire: ORANGE };
const FACTURE_BADGE: Record<string, string> = { brouillon: GREY, annulee: GREY, importee: GREY, emise: BLUE, envoyee: BLUE, payee: GREEN, en_retard: RED };

type Mark = 'red' | 'orange' | 'yellow' | null;
const TINT: Record<Exclude<Mark, null>, string> = {
  red: 'bg-red-50 dark:bg-red-950/40',
  orange: 'bg-orange-50 dark:bg-orange-950/40',
  yellow: 'bg-yellow-50 dark:bg-yellow-950/40',
};
const MARK_ICON: Record<Exclude<Mark, null>, ReactNode> = {
  red: <AlertTriangle size={14} className="text-red-700 dark:text-red-300" aria-label="En retard" />,
  orange: <Clock size={14} className="text-orange-700 dark:text-orange-300" aria-label="Échéance proche" />,
  yellow: <Clock size={14} className="text-yellow-700 dark:text-yellow-300" aria-label="Expire bientôt" />,
};

interface Item {
  id: string;
  numero: string;
  titre: string;
  total_ttc: number;
  statut: string;
}

function List<T extends Item>({ title, to, items, badges, markOf, empty, create }: { title: string; to: string; items: T[]; badges: Record<string, string>; markOf: (item: T) => Mark; empty: string; create: string }) {
  return (
    <section className={card} aria-label={title}>
      <div className="mb-3 flex items-center justify-between">
        <h2 className="font-semibold text-ink">{title}</h2>
        <Link to={to} className="text-sm font-medium text-primary-600 hover:underline">
          Voir tout →
        </Link>
      </div>
      {items.length === 0 ? (
        <div className="py-6 text-center text-sm text-muted">
          <p>{empty}</p>
          <Link to={to} className="mt-1 inline-block font-medium text-primary-600 hover:underline">
            {create}
          </Link>
        </div>
      ) : (
        <ul className="divide-y divide-line">
          {items.map((item) => {
            const mark = markOf(item);
            return (
              <li key={item.id} className={`flex items-center gap-3 rounded-lg px-2 py-2 text-sm ${mark ? TINT[mark] : ''}`}>
                {mark ? MARK_ICON[mark] : null}
                <div className="min-w-0 flex-1">
                  <p className="font-medium text-ink">{item.numero}</p>
                  <p className="truncate text-xs text-muted">{item.titre}</p>
                </div>
                <span className="tabular-nums font-semibold text-ink">{formatEuro(item.total_ttc)}</span>
                <span className={`rounded-full px-2 py-0.5 text-xs font-medium ${badges[item.statut] ?? GREY}`}>{item.statut}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function RecentLists({ devis, factures, expirant, aEcheance }: { devis: Devis[]; factures: Facture[]; expirant: ReadonlySet<string>; aEcheance: ReadonlySet<string> }) {
  return (
    <div className="grid gap-4 lg:grid-cols-2">
      <List
        title="Devis récents"
        to="/devis"
        items={devis}
        badges={DEVIS_BADGE}
        markOf={(d) => (expirant.has(d.id) ? 'yellow' : null)}
        empty="Aucun devis pour l'instant"
        create="Créer un devis →"
      />
      <List
        title="Factures récentes"
        to="/factures"
        items={factures}
        badges={FACTURE_BADGE}
        markOf={(f) => (f.statut === 'en_retard' ? 'red' : aEcheance.has(f.id) ? 'orange' : null)}
        empty="Aucune facture pour l'instant"
        create="Créer une facture →"
      />
    </div>
  );
}
