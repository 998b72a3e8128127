// One calendar year of activity against the year before.
import { useMemo, useState } from 'react';
import { CalendarClock, Euro, FileCheck, TrendingUp, Wallet } from 'lucide-react';
import { formatEuro } from '../../core/format';
import { encaissementsParMois } from '../../core/metrics';
import { todayUtc } from '../../frame/dates';
import { useAppStore } from '../../frame/store';
import { fieldBox } from '../../kit';
import { card, FigureCard, signed, type Trend } from '../dashboard/parts';
import { InvoiceBreakdown, MonthlyAcceptance, MonthlyRevenue } from './charts';
import { anneesDisponibles, COULEURS_CLASSEMENT, figuresAnnee, figuresToutesPeriodes, type ClientClasse } from './figures';

const trend = (value: number, label: string): Trend => ({ text: `${signed(value)}% ${label}`, tone: value >= 0 ? 'up' : 'down', mark: true });

function TopClients({ rows, total }: { rows: ClientClasse[]; total: number }) {
  return (
    <section className={card} aria-label="Top clients par chiffre d'affaires encaissé">
      <h2 className="mb-3 font-semibold text-ink">Top clients par chiffre d'affaires encaissé</h2>
      {rows.length === 0 ? (
        <p className="py-12 text-center text-sm text-muted">Aucune facture encaissée</p>
      ) : (
        <>
          <ol className="space-y-3">
            {rows.map((r, i) => {
              const colour = COULEURS_CLASSEMENT[i % COULEURS_CLASSEMENT.length];
              return (
                <li key={r.id}>
                  <div className="flex items-center gap-3 text-sm">
                    <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-xs font-bold text-white" style={{ background: colour }}>
                      {i + 1}
                    </span>
                    <span className="min-w-0 flex-1 truncate font-medium text-ink">{r.nom}</span>
                    <span className="text-xs text-muted">{`${r.nombre} facture${r.nombre > 1 ? 's' : ''}`}</span>
                    <span className="w-10 text-right text-xs tabular-nums text-muted">{`${r.part}%`}</span>
                    <span className="w-28 text-right font-semibold tabular-nums text-ink">{formatEuro(r.montant)}</span>
                  </div>
                  <div className="ml-9 mt-1 h-1.5 rounded-full bg-app">
                    <div className="h-1.5 rounded-full" style={{ width: `${r.part}%`, background: colour }} />
                  </div>
                </li>
              );
            })}
          </ol>
          <p className="mt-4 flex justify-between border-t border-line pt-3 text-sm">
            <span className="text-muted">Total encaissé (tous clients)</span>
            <span className="font-semibold tabular-nums text-ink">{formatEuro(total)}</span>
          </p>
        </>
      )}
    </section>
  );
}

export default function StatistiquesPage() {
  const factures = useAppStore((st) => st.factures);
  const devis = useAppStore((st) => st.devis);
  const clients = useAppStore((st) => st.clients);
  const achats = useAppStore((st) => st.achats);
  const currentYear = Number(todayUtc().slice(0, 4));
  const [year, setYear] = useState(currentYear);

  // Each part is computed again only when what it reads changes: the year alone recomputes only the year.
  const years = useMemo(() => anneesDisponibles({ factures, devis, achats }, currentYear), [factures, devis, achats, currentYear]);
  const parMois = useMemo(() => encaissementsParMois(factures), [factures]);
  const annee = useMemo(() => figuresAnnee({ factures, devis, clients, achats }, parMois, year), [factures, devis, clients, achats, parMois, year]);
  const toutes = useMemo(() => figuresToutesPeriodes({ factures, devis, clients, achats }), [factures, devis, clients, achats]);

  const { periode, acceptation, acceptationPrecedente } = annee;
  const previous = year - 1;
  return (
    <div className="space-y-5">
      <header className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h2 className="text-2xl font-semibold text-ink">Statistiques</h2>
          <p className="text-sm text-muted">Analyse de votre activité</p>
        </div>
        <select aria-label="Année" className={fieldBox} value={year} onChange={(e) => setYear(Number(e.target.value))}>
          {years.map((y) => (
            <option key={y} value={y}>
              {y}
            </option>
          ))}
        </select>
      </header>

      <div className="grid grid-cols-2 gap-3 xl:grid-cols-5">
        <FigureCard
          title={`CA encaissé ${year}`}
          value={formatEuro(annee.ca)}
          sub={annee.caPrecedent > 0 ? `${formatEuro(annee.caPrecedent)} en ${previous}` : undefined}
          trend={annee.evolution == null ? undefined : trend(annee.evolution, `vs ${previous}`)}
          icon={<Euro size={18} />}
        />
        <FigureCard
          title="Résultat HT estimé"
          value={formatEuro(periode.resultat_estime_ht)}
          sub={`${formatEuro(periode.ca_encaisse_ht)} CA HT - ${formatEuro(periode.achats_ht)} achats HT`}
          trend={periode.taux_marge == null ? undefined : trend(periode.taux_marge, 'de marge')}
          icon={<TrendingUp size={18} />}
        />
        <FigureCard
          title="Taux d'acceptation devis"
          value={`${acceptation.taux}%`}
          sub={`${acceptation.acceptes} accepté(s) / ${acceptation.finalises} finalisé(s)`}
          trend={acceptationPrecedente.taux > 0 ? trend(acceptation.taux - acceptationPrecedente.taux, `vs ${previous}`) : undefined}
          icon={<FileCheck size={18} />}
        />
        <FigureCard title="En attente d'encaissement" value={formatEuro(toutes.aEncaisser.montant)} sub={`${toutes.aEncaisser.nombre} facture(s)`} icon={<Wallet size={18} />} />
        <FigureCard
          title="Délai moyen de paiement"
          value={toutes.delai > 0 ? `${toutes.delai} jours` : '-'}
          sub="Entre émission et paiement"
          icon={<CalendarClock size={18} />}
        />
      </div>

      <MonthlyRevenue year={year} months={annee.mensuel} empty={annee.ca === 0 && annee.caPrecedent === 0} />
      <div className="grid gap-4 lg:grid-cols-2">
        <MonthlyAcceptance year={year} months={annee.acceptationMensuelle} />
        <InvoiceBreakdown parts={toutes.repartition} />
      </div>
      <TopClients rows={toutes.classement} total={toutes.totalEncaisse} />
    </div>
  );
}
