import type { ReactNode } from 'react';
import { Download, Pencil } from 'lucide-react';
import { estFactureDuClient, formatDate, formatEuro, type Client, type Devis, type Facture } from '../../core';
import { ModalFrame, primaryButton, secondaryButton } from '../../kit';
import { Avatar } from './ClientCard';
import { badgeOf, DEVIS_BADGES, FACTURE_BADGES } from './badges';
import { displayName, type ClientFigures } from './clientRules';

export interface ClientDetailModalProps {
  client: Client;
  figures: ClientFigures;
  onExport: () => void;
  onEdit: () => void;
  onClose: () => void;
}

const newestFirst = <T extends { date_emission?: string | null }>(list: readonly T[]) =>
  [...list].sort((a, b) => (b.date_emission ?? '').localeCompare(a.date_emission ?? ''));

function Stat({ label, value, className = 'text-ink' }: { label: string; value: string; className?: string }) {
  return (
    <div className="rounded-lg border border-line bg-app p-3">
      <div className="text-xs text-muted">{label}</div>
      <div className={`text-lg font-semibold ${className}`}>{value}</div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-2">
      <h3 className="text-sm font-semibold text-ink">{title}</h3>
      {children}
    </section>
  );
}

function DocRow({ numero, titre, badge, amount, date }: { numero: string; titre: string; badge: { label: string; className: string }; amount: string; date: string }) {
  return (
    <li className="flex items-center gap-3 rounded-lg border border-line px-3 py-2 text-sm">
      <div className="min-w-0 flex-1">
        <div className="font-medium text-ink">{numero}</div>
        <div className="line-clamp-2 text-xs text-muted">{titre}</div>
      </div>
      <span className={`rounded-full px-2 py-0.5 text-xs font-medium ${badge.className}`}>{badge.label}</span>
      <div className="w-28 text-right font-medium text-ink">{amount}</div>
      <div className="w-20 text-right text-xs text-muted">{date}</div>
    </li>
  );
}

export function ClientDetailModal({ client, figures, onExport, onEdit, onClose }: ClientDetailModalProps) {
  const factures: Facture[] = newestFirst(figures.factures.filter(estFactureDuClient));
  const devis: Devis[] = newestFirst(figures.devis);
  const livraison = client.adresse_livraison || client.code_postal_livraison || client.ville_livraison;
  return (
    <ModalFrame
      title={
        <span className="block">
          {displayName(client)}
          {client.entreprise ? <span className="block text-sm font-normal text-muted">{client.entreprise}</span> : null}
        </span>
      }
      icon={<Avatar client={client} large />}
      zIndex={50}
      widthClass="max-w-4xl"
      closeOnOutsideClick
      onClose={onClose}
    >
      <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4">
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onExport}>
            <Download size={16} /> Exporter
          </button>
          <button type="button" className={primaryButton} onClick={onEdit}>
            <Pencil size={16} /> Modifier
          </button>
        </div>

        <div className="grid gap-3 sm:grid-cols-3">
          <Stat label="CA encaissé" value={formatEuro(figures.caEncaisse)} className="text-green-700 dark:text-green-400" />
          <Stat label="En attente" value={formatEuro(figures.enAttente)} className="text-amber-700 dark:text-amber-400" />
          <Stat label="Devis acceptés" value={`${figures.devisAcceptes} / ${figures.nbDevis}`} />
        </div>

        <Section title="Contact">
          <div className="space-y-1 text-sm text-ink">
            {client.email ? <div>{client.email}</div> : null}
            {client.telephone ? <div>{client.telephone}</div> : null}
            {client.adresse ? <div>{`${client.adresse}, ${client.code_postal ?? ''} ${client.ville ?? ''}`.trim()}</div> : null}
            {livraison ? (
              <div>{`Livraison : ${client.adresse_livraison ?? ''}, ${client.code_postal_livraison ?? ''} ${client.ville_livraison ?? ''}`.trim()}</div>
            ) : null}
            {client.siret ? <div>{`SIRET : ${client.siret}`}</div> : null}
            {client.notes ? <div className="italic text-muted">{client.notes}</div> : null}
          </div>
        </Section>

        <Section title={`Factures (${factures.length})`}>
          {factures.length === 0 ? (
            <p className="text-sm text-muted">Aucune facture pour ce client.</p>
          ) : (
            <ul className="space-y-1.5">
              {factures.map((f) => (
                <DocRow
                  key={f.id}
                  numero={f.numero}
                  titre={f.titre}
                  badge={badgeOf(FACTURE_BADGES, f.statut)}
                  amount={formatEuro(f.total_ttc)}
                  date={formatDate(f.date_emission)}
                />
              ))}
            </ul>
          )}
        </Section>

        <Section title={`Devis (${devis.length})`}>
          {devis.length === 0 ? (
            <p className="text-sm text-muted">Aucun devis pour ce client.</p>
          ) : (
            <ul className="space-y-1.5">
              {devis.map((d) => (
                <DocRow
                  key={d.id}
                  numero={d.numero}
                  titre={d.titre}
                  badge={badgeOf(DEVIS_BADGES, d.statut)}
                  amount={`${formatEuro(d.sous_total_ht)} HT`}
                  date={formatDate(d.date_emission)}
                />
              ))}
            </ul>
          )}
        </Section>
      </div>
    </ModalFrame>
  );
}
