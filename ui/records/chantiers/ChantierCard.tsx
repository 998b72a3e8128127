import { memo } from 'react';
import { ChevronRight, MapPin, Pencil, Trash2 } from 'lucide-react';
import { classeMarge, formatDate, formatEuro, num, type Chantier, type SuiviChantier } from '../../core';
import { budgetUse } from './chantierRules';
import { Bar, CLASSE_TEXT, StatusBadge, StatusDot } from './parts';

export interface ChantierCardProps {
  chantier: Chantier;
  clientName: string;
  suivi: SuiviChantier;
  tauxMargeMin: number;
  selected: boolean;
  onOpen: (id: string) => void;
  onEdit: (c: Chantier) => void;
  onDelete: (c: Chantier) => void;
}

const amountOrDash = (n: number) => (n > 0 ? formatEuro(n) : '—');

function Figure({ label, value, className = 'text-ink' }: { label: string; value: string; className?: string }) {
  return (
    <div className="min-w-0">
      <div className="text-xs text-muted">{label}</div>
      <div className={`truncate text-sm font-semibold ${className}`}>{value}</div>
    </div>
  );
}

export const ChantierCard = memo(function ChantierCard({ chantier: c, clientName, suivi, tauxMargeMin, selected, onOpen, onEdit, onDelete }: ChantierCardProps) {
  const use = budgetUse(c);
  const hasMargin = suivi.base_vente_ht > 0;
  const dates = c.date_debut || c.date_fin_prevue ? `${c.date_debut ? formatDate(c.date_debut) : ''} → ${c.date_fin_prevue ? formatDate(c.date_fin_prevue) : ''}` : null;
  return (
    <article
      aria-label={c.nom}
      data-chantier-id={c.id}
      className={`group cursor-pointer space-y-3 rounded-xl border bg-surface p-4 shadow-sm hover:shadow-md ${selected ? 'border-primary-500 ring-2 ring-primary-200' : 'border-line'}`}
      onClick={() => onOpen(c.id)}
    >
      <div className="flex items-start gap-2">
        <span className="pt-1.5">
          <StatusDot statut={c.statut} />
        </span>
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold text-ink">{c.nom}</div>
          <div className="truncate text-xs text-muted">{clientName}</div>
        </div>
        <StatusBadge statut={c.statut} />
        <div className="flex gap-1 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
          <button
            type="button"
            aria-label="Modifier"
            className="rounded-md p-1.5 text-muted hover:bg-app hover:text-ink"
            onClick={(e) => {
              e.stopPropagation();
              onEdit(c);
            }}
          >
            <Pencil size={15} />
          </button>
          <button
            type="button"
            aria-label="Supprimer"
            className="rounded-md p-1.5 text-muted hover:bg-red-50 hover:text-red-700"
            onClick={(e) => {
              e.stopPropagation();
              onDelete(c);
            }}
          >
            <Trash2 size={15} />
          </button>
        </div>
        <ChevronRight size={16} aria-hidden="true" className={`mt-1 text-muted transition-transform ${selected ? 'rotate-90' : ''}`} />
      </div>
      {c.adresse || dates ? (
        <div className="space-y-0.5 text-xs text-muted">
          {c.adresse ? (
            <div className="flex items-center gap-1.5">
              <MapPin size={12} className="shrink-0" /> <span className="truncate">{c.adresse}</span>
            </div>
          ) : null}
          {dates ? <div>{dates}</div> : null}
        </div>
      ) : null}
      <div className="grid grid-cols-3 gap-2 border-t border-line pt-2">
        <Figure label="Vendu" value={amountOrDash(suivi.base_vente_ht)} />
        <Figure label="Facture" value={amountOrDash(suivi.facture_ht)} />
        <Figure
          label="Marge"
          value={hasMargin ? `${Math.round(suivi.taux_marge_prevue)}%` : '—'}
          className={hasMargin ? CLASSE_TEXT[classeMarge(suivi.taux_marge_prevue, tauxMargeMin)] : 'text-ink'}
        />
      </div>
      {c.budget_ht != null ? (
        <div className="space-y-1 text-xs">
          <div className="flex justify-between text-muted">
            <span>Budget HT</span>
            <span className="font-medium text-ink">{formatEuro(num(c.budget_ht))}</span>
          </div>
          {use ? (
            <>
              <Bar percent={use.percent} className={use.bar} label="Budget consommé" />
              <div className="flex justify-between text-muted">
                <span>{`Dépensé : ${formatEuro(c.depenses_ht)}`}</span>
                <span className="font-medium text-ink">{use.percent >= 100 ? `⚠ ${use.percent}%` : `${use.percent}%`}</span>
              </div>
            </>
          ) : null}
        </div>
      ) : null}
    </article>
  );
});
