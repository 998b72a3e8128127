// The home page: what needs attention, the month's figures, the revenue curve and the newest documents.
import { useMemo, useState } from 'react';
import { Link } from 'react-router';
import { format } from 'date-fns';
import { fr } from 'date-fns/locale';
import { ArrowRight, Building2, Euro, FilePlus, FileText, Landmark, TrendingUp, UserPlus, Wallet } from 'lucide-react';
import { formatEuro } from '../../core/format';
import type { Facture } from '../../core/records';
import { todayUtc } from '../../frame/dates';
import { useAppStore } from '../../frame/store';
import { primaryButton, secondaryButton } from '../../kit';
import { genererFacturePDFBlob, withClient } from '../../output';
import { emailAmount, emailClientName, factureEmailBody, SendEmailModal } from '../../output/email';
import { AttentionBoxes } from './Attention';
import { dashboardFigures, type DashboardFigures } from './figures';
import { card, FigureCard, signed, type Trend } from './parts';
import { RecentLists } from './RecentLists';
import { RevenueChart } from './RevenueChart';

/** "lundi 15 juin 2026". */
const jourLong = (day: string) => format(new Date(`${day}T12:00:00`), 'EEEE d MMMM yyyy', { locale: fr });

/** The figures, computed once per change of the store (or of the day). */
function useDashboardFigures(): DashboardFigures {
  const factures = useAppStore((st) => st.factures);
  const devis = useAppStore((st) => st.devis);
  const chantiers = useAppStore((st) => st.chantiers);
  const clients = useAppStore((st) => st.clients);
  const achats = useAppStore((st) => st.achats);
  const profil = useAppStore((st) => st.profil);
  const today = todayUtc();
  return useMemo(
    () => dashboardFigures({ factures, devis, chantiers, clients, achats, profil }, today),
    [factures, devis, chantiers, clients, achats, profil, today],
  );
}

function FigureCards({ x, franchise }: { x: DashboardFigures; franchise: boolean }) {
  const { periode, tva, aEncaisser } = x;
  const caTrend: Trend =
    x.evolution == null ? { text: 'Pas encore de données', tone: 'neutral' } : { text: `${signed(x.evolution)}% vs mois dernier`, tone: x.evolution >= 0 ? 'up' : 'down' };
  const cashTrend: Trend =
    x.enRetard.length > 0
      ? { text: `${x.enRetard.length} en retard`, tone: 'down' }
      : { text: aEncaisser.montant > 0 ? 'À encaisser' : 'Tout est à jour', tone: 'neutral' };
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-3 2xl:grid-cols-6">
      <FigureCard title="CA ce mois" value={formatEuro(x.caMois)} trend={caTrend} icon={<Euro size={18} />} />
      <FigureCard
        title="Résultat HT estimé"
        value={formatEuro(periode.resultat_estime_ht)}
        sub={`${formatEuro(periode.ca_encaisse_ht)} CA HT - ${formatEuro(periode.achats_ht)} achats HT`}
        trend={{
          text: periode.taux_marge == null ? 'Aucune vente encaissée' : `${periode.taux_marge}% de marge`,
          tone: periode.resultat_estime_ht >= 0 ? 'up' : 'down',
        }}
        to="/achats"
        icon={<TrendingUp size={18} />}
      />
      <FigureCard
        title="Devis en attente"
        value={String(x.devisEnAttente)}
        sub={x.devisEnAttente > 0 ? 'En attente de réponse client' : 'Aucun devis envoyé'}
        to="/devis"
        icon={<FileText size={18} />}
      />
      <FigureCard
        title="À encaisser"
        value={formatEuro(aEncaisser.montant)}
        sub={aEncaisser.nombre > 0 ? `${aEncaisser.nombre} facture(s) émise(s)` : 'Aucune facture en attente'}
        trend={cashTrend}
        to="/factures"
        icon={<Wallet size={18} />}
      />
      <FigureCard
        title={tva.solde >= 0 ? 'TVA à payer' : 'Crédit TVA'}
        value={formatEuro(Math.abs(tva.solde))}
        sub={`${formatEuro(tva.collectee)} collectée · ${formatEuro(tva.deductible)} déductible`}
        trend={{ text: franchise ? 'Franchise en base' : `${tva.ventes} vente(s), ${tva.achats} achat(s)`, tone: 'neutral' }}
        to="/achats"
        icon={<Landmark size={18} />}
      />
      <FigureCard
        title="Chantiers actifs"
        value={String(x.chantiersActifs)}
        sub={x.chantiersActifs > 0 ? 'En cours actuellement' : 'Aucun chantier en cours'}
        to="/chantiers"
        icon={<Building2 size={18} />}
      />
    </div>
  );
}

export default function DashboardPage() {
  const x = useDashboardFigures();
  const factures = useAppStore((st) => st.factures);
  const devis = useAppStore((st) => st.devis);
  const clients = useAppStore((st) => st.clients);
  const profil = useAppStore((st) => st.profil);
  const [reminder, setReminder] = useState<Facture | null>(null);

  const expirant = useMemo(() => new Set(x.devisExpirant.map((e) => e.doc.id)), [x]);
  const aEcheance = useMemo(() => new Set(x.aEcheance.map((e) => e.doc.id)), [x]);
  const attention = x.enRetard.length + x.aEcheance.length + x.devisExpirant.length > 0;
  const reminded = reminder ? clients.find((c) => c.id === reminder.client_id) : undefined;

  return (
    <div className="space-y-5">
      <header>
        <h2 className="text-2xl font-semibold text-ink">Tableau de bord</h2>
        <p className="text-sm text-muted first-letter:uppercase">{jourLong(todayUtc())}</p>
      </header>
      {attention ? <AttentionBoxes enRetard={x.enRetard} aEcheance={x.aEcheance} devisExpirant={x.devisExpirant} onRemind={setReminder} /> : null}

      {x.actions.length > 0 ? (
        <section className={card} aria-label="Actions recommandées">
          <h2 className="mb-3 font-semibold text-ink">Tout est à jour — quelques actions recommandées</h2>
          <div className="flex flex-wrap gap-2">
            {x.actions.map((a) => (
              <Link key={a.label} to={a.to} className={secondaryButton}>
                {a.label}
                <ArrowRight size={14} aria-hidden="true" />
              </Link>
            ))}
          </div>
        </section>
      ) : null}

      {x.vide ? (
        <section className={`${card} text-center`}>
          <h2 className="text-xl font-semibold text-ink">Bienvenue sur BRELANE</h2>
          <p className="mt-1 text-sm text-muted">Commencez par ajouter vos premiers clients, puis créez vos devis et factures.</p>
          <div className="mt-4 flex flex-wrap justify-center gap-2">
            <Link to="/clients" className={primaryButton}>
              <UserPlus size={16} aria-hidden="true" /> Ajouter un client
            </Link>
            <Link to="/devis" className={secondaryButton}>
              <FilePlus size={16} aria-hidden="true" /> Créer un devis
            </Link>
          </div>
        </section>
      ) : null}

      <FigureCards x={x} franchise={profil?.franchise_tva === true} />

      {x.courbeVisible ? <RevenueChart points={x.courbe} caMois={x.caMois} /> : null}

      <RecentLists devis={devis.slice(0, 5)} factures={factures.slice(0, 5)} expirant={expirant} aEcheance={aEcheance} />

      {reminder ? (
        <SendEmailModal
          type="facture"
          numero={reminder.numero}
          documentId={reminder.id}
          senderName={profil?.nom ?? ''}
          defaultTo={reminded?.email ?? ''}
          defaultBody={factureEmailBody({
            clientName: emailClientName(reminded),
            numero: reminder.numero,
            senderName: profil?.nom ?? '',
            amount: emailAmount(reminder.total_ttc),
            avoir: false,
          })}
          generatePdf={() => (profil ? genererFacturePDFBlob(withClient(reminder, clients), profil) : Promise.reject(new Error('Profil manquant')))}
          onSuccess={() => setReminder(null)}
          onClose={() => setReminder(null)}
        />
      ) : null}
    </div>
  );
}
