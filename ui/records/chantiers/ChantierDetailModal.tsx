import type { ReactNode } from 'react';
import { Pencil, Trash2, TriangleAlert } from 'lucide-react';
import { classeMarge, displayNumber, formatEuro, isDraftNumber, num, type Chantier, type Devis, type Facture, type SuiviChantier } from '../../core';
import { ModalFrame, redButton, secondaryButton } from '../../kit';
import { budgetUse, kindLabel, longDate, plannedDays, suiviDevis, type SuiviDevis } from './chantierRules';
import { Bar, CLASSE_TEXT, GREEN_TEXT, RED_TEXT, StatusBadge, StatusDot } from './parts';

export interface ChantierDetailModalProps {
  chantier: Chantier;
  clientName: string;
  suivi: SuiviChantier;
  tauxMargeMin: number;
  onEdit: () => void;
  onDelete: () => void;
  onClose: () => void;
}

const dash = (n: number) => (n > 0 ? formatEuro(n) : '—');
const AMBER_TEXT = CLASSE_TEXT.amber;

function Section({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="space-y-2 rounded-lg border border-line p-4">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-semibold text-ink">{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}

function Line({ label, value, className = 'text-ink' }: { label: string; value: string; className?: string }) {
  return (
    <div className="flex justify-between gap-3 text-sm">
      <span className="text-muted">{label}</span>
      <span className={`font-medium ${className}`}>{value}</span>
    </div>
  );
}

function Alerts({ items }: { items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <ul className="space-y-1">
      {items.slice(0, 3).map((a) => (
        <li key={a} className="flex items-start gap-1.5 rounded-md bg-amber-50 px-2 py-1 text-xs text-amber-900">
          <TriangleAlert size={13} className="mt-0.5 shrink-0" /> {a}
        </li>
      ))}
    </ul>
  );
}

function Numero({ numero }: { numero: string }) {
  return <span className={isDraftNumber(numero) ? 'italic text-muted' : 'font-medium text-ink'}>{displayNumber(numero)}</span>;
}

const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? 's' : ''}`;

function QuoteFollowUp({ s }: { s: SuiviDevis }) {
  return (
    <div className="space-y-2 rounded-lg border border-line p-3" data-testid="suivi-devis">
      <div className="flex items-center gap-2 text-sm">
        <Numero numero={s.devis.numero} />
        <span className="min-w-0 flex-1 truncate text-muted">{s.devis.titre}</span>
        <span className="rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-700">{s.devis.statut}</span>
      </div>
      <div className="grid grid-cols-3 gap-2 text-sm">
        <Line label="Devis HT" value={formatEuro(s.devis.sous_total_ht)} />
        <Line label="Facture HT" value={formatEuro(s.factureHT)} />
        <Line label="Reste HT" value={formatEuro(s.resteHT)} className={s.resteHT > 1 ? AMBER_TEXT : GREEN_TEXT} />
      </div>
      <div className="grid grid-cols-2 gap-3 text-xs text-muted">
        <div className="space-y-1">
          <div className="flex justify-between">
            <span>Facturation</span>
            <span className="text-ink">{`${s.avancementFacturation}%`}</span>
          </div>
          <Bar percent={s.avancementFacturation} className="bg-primary-600" label="Facturation" />
        </div>
        <div className="space-y-1">
          <div className="flex justify-between">
            <span>Avancement travaux</span>
            <span className="text-ink">{`${s.avancementTravaux}%`}</span>
          </div>
          <Bar percent={s.avancementTravaux} className="bg-emerald-500" label="Avancement travaux" />
        </div>
      </div>
      <div className="flex flex-wrap gap-1.5 text-xs">
        <span className="rounded-full bg-app px-2 py-0.5 text-ink">{plural(s.acomptes.length, 'acompte')}</span>
        <span className="rounded-full bg-app px-2 py-0.5 text-ink">{plural(s.situations.length, 'situation')}</span>
        <span className={`rounded-full px-2 py-0.5 ${s.finales.length > 0 ? 'bg-green-100 text-green-800' : 'bg-amber-100 text-amber-900'}`}>
          {s.finales.length > 0 ? 'Finale faite' : 'Finale a faire'}
        </span>
        {s.retenueTTC > 0 ? <span className="rounded-full bg-app px-2 py-0.5 text-ink">{`Retenue ${formatEuro(s.retenueTTC)}`}</span> : null}
      </div>
      {s.factures.length > 0 ? (
        <ul className="space-y-0.5 text-xs">
          {s.factures.map((f) => (
            <li key={f.id} className="flex justify-between gap-2">
              <span>
                <Numero numero={f.numero} />
                {` - ${kindLabel(f)}${f.situation_numero != null ? ` n°${f.situation_numero}` : ''}`}
              </span>
              <span className="text-ink">{formatEuro(f.total_ttc)}</span>
            </li>
          ))}
        </ul>
      ) : null}
      <Alerts items={s.alertes} />
    </div>
  );
}

function DocList<T extends Devis | Facture>({ items, amount, mark, empty }: { items: readonly T[]; amount: (d: T) => number; mark?: (d: T) => string; empty: string }) {
  if (items.length === 0) return <p className="text-sm text-muted">{empty}</p>;
  return (
    <ul className="space-y-1">
      {items.map((d) => (
        <li key={d.id} className="flex items-center gap-2 text-sm">
          <Numero numero={d.numero} />
          <span className="min-w-0 flex-1 truncate text-muted">{d.titre}</span>
          <span className="text-ink">{formatEuro(amount(d))}</span>
          <span className="rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-700">{`${mark?.(d) ?? ''}${d.statut}`}</span>
        </li>
      ))}
    </ul>
  );
}

export function ChantierDetailModal({ chantier: c, clientName, suivi, tauxMargeMin, onEdit, onDelete, onClose }: ChantierDetailModalProps) {
  const hasSales = suivi.base_vente_ht > 0;
  const marginClass = CLASSE_TEXT[classeMarge(suivi.taux_marge_prevue, tauxMargeMin)];
  const days = plannedDays(c.date_debut, c.date_fin_prevue);
  const use = budgetUse(c);
  const spent = num(c.depenses_ht);
  const budget = num(c.budget_ht);
  const perQuote = suivi.devisLies.map((d) => suiviDevis(d, suivi.facturesLiees));
  return (
    <ModalFrame
      title={
        <span className="flex items-center gap-2">
          <StatusDot statut={c.statut} /> {c.nom} <StatusBadge statut={c.statut} />
        </span>
      }
      zIndex={50}
      widthClass="max-w-4xl"
      closeOnOutsideClick
      onClose={onClose}
    >
      <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="space-y-0.5 text-sm">
            <div className="font-medium text-ink">{clientName}</div>
            {c.adresse ? <div className="text-muted">{c.adresse}</div> : null}
            <div className="text-muted">
              {`${longDate(c.date_debut)} → ${longDate(c.date_fin_prevue)}`}
              {days != null ? ` (${days}j)` : ''}
            </div>
            {c.description ? <p className="whitespace-pre-line text-ink">{c.description}</p> : null}
          </div>
          <div className="flex gap-2">
            <button type="button" className={secondaryButton} onClick={onEdit}>
              <Pencil size={16} /> Modifier
            </button>
            <button type="button" className={redButton} onClick={onDelete}>
              <Trash2 size={16} /> Supprimer
            </button>
          </div>
        </div>

        <div className="grid gap-4 md:grid-cols-2">
          <Section
            title="Rentabilite"
            aside={<span className={`text-sm font-semibold ${hasSales ? marginClass : 'text-muted'}`}>{hasSales ? `${suivi.taux_marge_prevue.toFixed(1)}% prevu` : '—'}</span>}
          >
            <Line label="Vendu HT" value={hasSales ? formatEuro(suivi.base_vente_ht) : '—'} />
            <Line label="Marge prevue" value={hasSales ? formatEuro(suivi.marge_prevue_ht) : '—'} className={hasSales ? marginClass : 'text-ink'} />
            <Line label="Couts prevus" value={dash(suivi.cout_prevu_ht)} />
            <Line
              label="Depenses reelles"
              value={dash(suivi.depenses_reelles_ht)}
              className={suivi.cout_prevu_ht > 0 && suivi.depenses_reelles_ht > suivi.cout_prevu_ht ? RED_TEXT : 'text-ink'}
            />
            {hasSales ? (
              <div className="space-y-1 pt-1 text-xs text-muted">
                <div className="flex justify-between">
                  <span>Facturation</span>
                  <span className="text-ink">{`${suivi.avancement_facturation}%`}</span>
                </div>
                <Bar percent={suivi.avancement_facturation} className="bg-primary-600" label="Facturation du chantier" />
                <div className="flex justify-between">
                  <span>{`Facture HT : ${formatEuro(suivi.facture_ht)}`}</span>
                  <span>{`Reste : ${formatEuro(suivi.reste_a_facturer_ht)}`}</span>
                </div>
              </div>
            ) : null}
            <Alerts items={suivi.alertes} />
          </Section>

          <div className="space-y-4">
            {c.budget_ht != null ? (
              <Section title="Budget">
                <Line label="Budget HT" value={formatEuro(budget)} />
                {spent ? <Line label="Dépensé HT" value={formatEuro(spent)} className={use && use.percent > 90 ? RED_TEXT : 'text-ink'} /> : null}
                {use ? (
                  <div className="space-y-1 text-xs">
                    <Bar percent={use.percent} className={use.bar} label="Budget consommé" />
                    <div className={use.percent >= 100 ? `font-semibold ${RED_TEXT}` : 'text-muted'}>
                      {use.percent >= 100 ? `⚠ Dépassement : ${use.percent}% du budget` : `${use.percent}% du budget`}
                    </div>
                  </div>
                ) : null}
              </Section>
            ) : null}
            <Section title="Facturation">
              <Line label="Facturé TTC" value={dash(suivi.facture_ttc)} />
              <Line label="Encaissé TTC" value={dash(suivi.encaisse_ttc)} className={suivi.encaisse_ttc > 0 ? GREEN_TEXT : 'text-ink'} />
              <Line label="Reste a facturer HT" value={dash(suivi.reste_a_facturer_ht)} />
            </Section>
          </div>
        </div>

        <Section title="Suivi chantier" aside={<span className="text-xs text-muted">{`${perQuote.length} devis`}</span>}>
          {perQuote.length === 0 ? (
            <p className="text-sm text-muted">Aucun devis a suivre sur ce chantier</p>
          ) : (
            <div className="space-y-2">
              {perQuote.map((s) => (
                <QuoteFollowUp key={s.devis.id} s={s} />
              ))}
            </div>
          )}
        </Section>

        <div className="grid gap-4 md:grid-cols-2">
          <Section title={`Devis (${suivi.devisLies.length})`}>
            <DocList items={suivi.devisLies} amount={(d) => d.sous_total_ht} empty="Aucun devis associé" />
          </Section>
          <Section title={`Factures (${suivi.facturesLiees.length})`}>
            <DocList
              items={suivi.facturesLiees}
              amount={(f) => f.total_ttc}
              mark={(f) => (f.statut === 'payee' ? '✓ ' : f.statut === 'en_retard' ? '! ' : '')}
              empty="Aucune facture associée"
            />
          </Section>
        </div>

        {c.notes ? (
          <Section title="Notes">
            <p className="whitespace-pre-line text-sm text-ink">{c.notes}</p>
          </Section>
        ) : null}
      </div>
    </ModalFrame>
  );
}
