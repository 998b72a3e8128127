import { Copy, Download, Eye, Lock, Mail, Pencil, Receipt, Trash2 } from 'lucide-react';
import { TextCard } from '../shared/DocumentTabs';
import {
  classeMarge,
  displayNumber,
  formatDate,
  formatEuro,
  isDraftNumber,
  isPricedLine,
  linesOrSummaryLine,
  rentabiliteDocument,
  type Chantier,
  type Client,
  type Devis,
  type DevisStatut,
} from '../../core';
import { ModalFrame } from '../../kit/ModalFrame';
import { secondaryButton } from '../../kit/styles';
import { clientName, isInvoiceable, progressClass, type Invoicing } from './derived';
import { cleanMarkup } from './markup';
import { StatusSelect } from './StatusSelect';
import { CLASSE_TEXT, PROGRESS_BAR } from './colours';
import { formatDecimal } from '../lines/decimal';

export interface DevisDetailModalProps {
  devis: Devis;
  client: Client | undefined;
  chantier: Chantier | undefined;
  invoicing: Invoicing;
  tauxMargeMin: number;
  /** Recipient of the last e-mail sent for the quote, when the log has one. */
  sentTo?: string | null;
  onStatusChange: (statut: DevisStatut) => void;
  onInvoice: () => void;
  onPreview: () => void;
  onDownload: () => void;
  /** Absent while e-mail sending is not available. */
  onEmail?: () => void;
  onEdit: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
  onClose: () => void;
}

const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? 's' : ''}`;

export function DevisDetailModal(props: DevisDetailModalProps) {
  const { devis, client, chantier, invoicing, tauxMargeMin, sentTo } = props;
  const marge = rentabiliteDocument(devis.lignes);
  const lignes = linesOrSummaryLine(devis);
  const priced = lignes.filter(isPricedLine);
  const options = priced.filter((l) => l.est_option === true).length;
  const included = priced.length - options;
  const draft = isDraftNumber(devis.numero);
  const name = clientName(client);
  const canDelete = devis.statut === 'brouillon' && !invoicing.locked;

  return (
    <ModalFrame title={<span className={draft ? 'text-muted' : ''}>{displayNumber(devis.numero)}</span>} zIndex={45} widthClass="max-w-5xl" closeOnOutsideClick onClose={props.onClose}>
      <div className="flex-1 space-y-4 overflow-y-auto px-5 py-4">
        <div className="flex flex-wrap items-center gap-3">
          <StatusSelect
            value={devis.statut}
            disabled={invoicing.locked}
            title={invoicing.locked ? 'Statut verrouille par une facture emise' : "Changer l'etat du devis"}
            onChange={props.onStatusChange}
          />
          {sentTo ? (
            <span className="inline-flex items-center text-xs text-green-700">
              <Mail size={14} /> Envoye
            </span>
          ) : null}
          <span className="text-sm font-medium text-ink">{devis.titre}</span>
        </div>

        <div className="flex flex-wrap gap-2">
          {isInvoiceable(devis.statut) && !invoicing.fullyInvoiced ? (
            <button type="button" className={secondaryButton} onClick={props.onInvoice}>
              <Receipt size={16} /> Facturer
            </button>
          ) : null}
          <button type="button" className={secondaryButton} onClick={props.onPreview}>
            <Eye size={16} /> Apercu
          </button>
          <button type="button" className={secondaryButton} onClick={props.onDownload}>
            <Download size={16} /> PDF
          </button>
          <button type="button" className={secondaryButton} disabled={!props.onEmail} onClick={props.onEmail}>
            <Mail size={16} /> Email
          </button>
          {!invoicing.locked ? (
            <button type="button" className={secondaryButton} onClick={props.onEdit}>
              <Pencil size={16} /> Modifier
            </button>
          ) : (
            <span className="inline-flex items-center text-muted" title="Devis verrouillé - facture émise">
              <Lock size={16} />
            </span>
          )}
          <button type="button" className={secondaryButton} onClick={props.onDuplicate}>
            <Copy size={16} /> Dupliquer
          </button>
          {canDelete ? (
            <button type="button" className={`${secondaryButton} text-red-600`} title="Supprimer le brouillon" aria-label="Supprimer le brouillon" onClick={props.onDelete}>
              <Trash2 size={16} />
            </button>
          ) : null}
        </div>

        <div className="grid gap-4 md:grid-cols-[280px_1fr]">
          <div className="space-y-3 text-sm">
            <section className="rounded-lg border border-line p-3">
              <h3 className="mb-1 text-xs font-semibold uppercase text-muted">Client</h3>
              <div className="font-medium text-ink">{name || '-'}</div>
              {client?.email ? <div>{client.email}</div> : null}
              {client?.telephone ? <div>{client.telephone}</div> : null}
              {client?.adresse || client?.ville ? <div>{`${client.adresse ?? ''} ${client.code_postal ?? ''} ${client.ville ?? ''}`}</div> : null}
              {client?.siret ? <div>{`SIRET : ${client.siret}`}</div> : null}
            </section>
            <section className="rounded-lg border border-line p-3">
              <h3 className="mb-1 text-xs font-semibold uppercase text-muted">Dates</h3>
              <div className="flex justify-between">
                <span>Emission</span>
                <span>{formatDate(devis.date_emission)}</span>
              </div>
              <div className="flex justify-between">
                <span>Validite</span>
                <span>{formatDate(devis.date_validite)}</span>
              </div>
            </section>
            <section className="rounded-lg border border-line p-3">
              <h3 className="mb-1 text-xs font-semibold uppercase text-muted">Facturation</h3>
              <div className="flex justify-between">
                <span>Avancement</span>
                <span>{`${invoicing.progress}%`}</span>
              </div>
              <div className="my-1 h-2 rounded bg-app">
                <div className={`h-2 rounded ${PROGRESS_BAR[progressClass(invoicing.progress)]}`} style={{ width: `${invoicing.progress}%` }} />
              </div>
              <div>{`${formatEuro(invoicing.invoiced)} / ${formatEuro(devis.total_ttc)}`}</div>
              {invoicing.invoices.map((f) => (
                <div key={f.id} className="flex justify-between text-xs">
                  <span>{displayNumber(f.numero)}</span>
                  <span>{formatEuro(f.total_ttc)}</span>
                </div>
              ))}
            </section>
          </div>

          <div className="space-y-3 text-sm">
            <div className="grid grid-cols-5 gap-2">
              <Tile label="HT" value={formatEuro(devis.sous_total_ht)} />
              <Tile label="TTC" value={formatEuro(devis.total_ttc)} />
              <Tile label="Marge" value={formatEuro(marge.marge_ht)} className={CLASSE_TEXT[classeMarge(marge.taux_marge, tauxMargeMin)]} />
              <Tile label="Taux marge" value={marge.cout_estime_ht > 0 ? `${marge.taux_marge.toFixed(1)}%` : '-'} />
              <Tile label="Options" value={String(options)} />
            </div>
            {chantier ? (
              <section className="rounded-lg border border-line p-3">
                <h3 className="mb-1 text-xs font-semibold uppercase text-muted">Chantier</h3>
                <div className="font-medium">{chantier.nom}</div>
                {chantier.adresse ? <div className="text-muted">{chantier.adresse}</div> : null}
              </section>
            ) : null}
            <section className="rounded-lg border border-line p-3">
              <h3 className="mb-2 text-xs font-semibold uppercase text-muted">Lignes</h3>
              <div className="mb-2 text-xs text-muted">{`${plural(included, 'incluse')} · ${plural(options, 'option')}`}</div>
              {lignes.length === 0 ? (
                <p className="text-muted">Aucune ligne.</p>
              ) : (
                <div className="divide-y divide-line">
                  {lignes.map((l, i) =>
                    isPricedLine(l) ? (
                      <div key={l.id || i} className="grid grid-cols-[40px_1fr_90px_90px_90px] gap-2 py-1.5">
                        <span className="text-muted">{l.numero_ligne || String(i + 1)}</span>
                        <div>
                          {l.description_html ? (
                            <div dangerouslySetInnerHTML={{ __html: cleanMarkup(l.description_html) }} />
                          ) : (
                            <div>{l.description || '-'}</div>
                          )}
                          <div className="text-xs text-muted">{`${formatDecimal(l.quantite)} ${l.unite} · TVA ${formatDecimal(l.taux_tva)} % ${l.est_option ? '· Option' : ''}`}</div>
                        </div>
                        <span className="text-right">{formatEuro(l.prix_unitaire_ht)}</span>
                        <span className="text-right">{formatEuro(l.total_ht)}</span>
                        <span className="text-right">{formatEuro(l.total_ttc)}</span>
                      </div>
                    ) : (
                      <div key={l.id || i} className={`py-1.5 ${l.type === 'texte' ? 'text-muted' : 'bg-app px-2 font-semibold'}`}>
                        {l.description_html ? (
                          <div dangerouslySetInnerHTML={{ __html: cleanMarkup(l.description_html) }} />
                        ) : (
                          l.description || (l.type === 'texte' ? 'Texte libre' : 'Section')
                        )}
                      </div>
                    ),
                  )}
                </div>
              )}
            </section>
            {devis.conditions_paiement ? <TextCard title="Paiement" text={devis.conditions_paiement} /> : null}
            {devis.notes ? <TextCard title="Notes" text={devis.notes} /> : null}
            {devis.cgv ? <TextCard title="CGV" text={devis.cgv} /> : null}
          </div>
        </div>
      </div>
    </ModalFrame>
  );
}

function Tile({ label, value, className = '' }: { label: string; value: string; className?: string }) {
  return (
    <div className="rounded-lg bg-app p-2">
      <div className="text-xs text-muted">{label}</div>
      <div className={`font-semibold ${className}`}>{value}</div>
    </div>
  );
}
