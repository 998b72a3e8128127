// What needs attention now: overdue invoices, invoices falling due, quotes about to expire.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { AlertTriangle, ArrowRight, Clock, FileWarning, Mail } from 'lucide-react';
import { formatEuro } from '../../core/format';
import type { Client, Devis, Facture } from '../../core/records';
import { emailClientName } from '../../output/email';
import { s, type Echeance } from './figures';

const TONES = {
  red: { box: 'border-red-200 bg-red-50 dark:border-red-900 dark:bg-red-950/40', text: 'text-red-800 dark:text-red-200' },
  orange: { box: 'border-orange-200 bg-orange-50 dark:border-orange-900 dark:bg-orange-950/40', text: 'text-orange-800 dark:text-orange-200' },
  yellow: { box: 'border-yellow-200 bg-yellow-50 dark:border-yellow-900 dark:bg-yellow-950/40', text: 'text-yellow-800 dark:text-yellow-200' },
};

function Box({ tone, icon, title, link, to, children }: { tone: keyof typeof TONES; icon: ReactNode; title: string; link: string; to: string; children: ReactNode }) {
  const t = TONES[tone];
  return (
    <section className={`rounded-xl border p-4 ${t.box} ${t.text}`} aria-label={title}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 font-semibold">
          {icon}
          {title}
        </h2>
        <Link to={to} className="inline-flex items-center gap-1 text-sm font-medium underline-offset-2 hover:underline">
          {link}
          <ArrowRight size={14} aria-hidden="true" />
        </Link>
      </div>
      <ul className="space-y-1.5 text-sm">{children}</ul>
    </section>
  );
}

function Row({ numero, client, amount, when, action }: { numero: string; client: Client | undefined; amount: number; when: string; action?: ReactNode }) {
  return (
    <li className="flex flex-wrap items-center gap-x-3 gap-y-1 rounded-lg bg-surface/70 px-3 py-1.5 dark:bg-surface/40">
      <span className="font-semibold">{numero}</span>
      <span className="min-w-0 flex-1 truncate">{emailClientName(client)}</span>
      <span className="tabular-nums font-medium">{formatEuro(amount)}</span>
      <span className="text-xs font-medium">{when}</span>
      {action}
    </li>
  );
}

export function AttentionBoxes({
  enRetard,
  aEcheance,
  devisExpirant,
  onRemind,
}: {
  enRetard: Echeance<Facture>[];
  aEcheance: Echeance<Facture>[];
  devisExpirant: Echeance<Devis>[];
  onRemind: (f: Facture) => void;
}) {
  const more = enRetard.length - 3;
  return (
    <div className="space-y-3">
      {enRetard.length > 0 ? (
        <Box tone="red" icon={<AlertTriangle size={18} aria-hidden="true" />} title={`${enRetard.length} facture${s(enRetard.length)} en retard de paiement`} link="Voir tout" to="/factures">
          {enRetard.slice(0, 3).map((e) => (
            <Row
              key={e.doc.id}
              numero={e.doc.numero}
              client={e.client}
              amount={e.doc.total_ttc}
              when={`${e.jours}j de retard`}
              action={
                e.client?.email ? (
                  <button
                    type="button"
                    title="Relancer par email"
                    className="inline-flex items-center gap-1 rounded-md bg-red-600 px-2 py-1 text-xs font-semibold text-white hover:bg-red-700"
                    onClick={() => onRemind(e.doc)}
                  >
                    <Mail size={12} aria-hidden="true" /> Relancer
                  </button>
                ) : null
              }
            />
          ))}
          {more > 0 ? <li className="px-3 text-xs font-medium">{`+ ${more} autre(s)`}</li> : null}
        </Box>
      ) : null}
      {aEcheance.length > 0 ? (
        <Box tone="orange" icon={<Clock size={18} aria-hidden="true" />} title={`${aEcheance.length} facture${s(aEcheance.length)} à encaisser dans moins de 7 jours`} link="Voir" to="/factures">
          {aEcheance.map((e) => (
            <Row key={e.doc.id} numero={e.doc.numero} client={e.client} amount={e.doc.total_ttc} when={e.jours === 0 ? "Aujourd'hui" : `dans ${e.jours}j`} />
          ))}
        </Box>
      ) : null}
      {devisExpirant.length > 0 ? (
        <Box
          tone="yellow"
          icon={<FileWarning size={18} aria-hidden="true" />}
          title={`${devisExpirant.length} devis expire${devisExpirant.length > 1 ? 'nt' : ''} dans moins de 7 jours`}
          link="Voir"
          to="/devis"
        >
          {devisExpirant.map((e) => (
            <Row key={e.doc.id} numero={e.doc.numero} client={e.client} amount={e.doc.total_ttc} when={e.jours === 0 ? 'Expire aujourd\'hui' : `expire dans ${e.jours}j`} />
          ))}
        </Box>
      ) : null}
    </div>
  );
}
