import { memo, type ReactNode } from 'react';
import { Copy, Download, Eye, FileCode2, FileMinus, Landmark, Link2, Loader2, Mail, MailCheck, Pencil, Trash2, Wallet, Undo2 } from 'lucide-react';
import { displayNumber, formatDate, formatEuro, isDraftNumber, type Facture } from '../../core';
import { FACTURE_STATUT_BADGES, FACTURE_STATUT_LABELS, isAvoir, rowActions, typeColour, typeLabel, type Derived } from './rules';
import { secondaryColumn } from '../../kit/styles';
import { rowPlaceProps, type RowPlace } from '../../kit/listPage';

export interface FactureHandlers {
  onAvoir: (f: Facture) => void;
  onPreview: (f: Facture) => void;
  onDownload: (f: Facture) => void;
  onEmail: (f: Facture) => void;
  onDuplicate: (f: Facture) => void;
  onPdfXml: (f: Facture) => void;
  onFacturXPdf: (f: Facture) => void;
  onChorus: (f: Facture) => void;
  /** Absent while the invoice form is not available. */
  onEdit?: (f: Facture) => void;
  onPay: (f: Facture) => void;
  onCancelPayment: (f: Facture) => void;
  onDelete: (f: Facture) => void;
}

export interface FactureRowProps extends FactureHandlers {
  index: number;
  measure: RowPlace['measure'];
  facture: Facture;
  derived: Derived;
  sentTo: string | null;
  ticked: boolean;
  /** The invoice whose PDF is being produced, if any. */
  producing: string | null;
  onTick: (id: string) => void;
  onOpen: (id: string) => void;
}

const iconButton = 'rounded-md p-1.5 text-muted hover:bg-app hover:text-ink disabled:opacity-40';

export function StatutBadge({ facture }: { facture: Facture }) {
  return <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${FACTURE_STATUT_BADGES[facture.statut]}`}>{FACTURE_STATUT_LABELS[facture.statut] ?? facture.statut}</span>;
}

function Action({ title, onClick, disabled, className = '', children }: { title: string; onClick: () => void; disabled?: boolean; className?: string; children: ReactNode }) {
  return (
    <button type="button" className={`${iconButton} ${className}`} title={title} aria-label={title} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export const FactureRow = memo(function FactureRow({ index, measure, facture: f, derived: d, sentTo, ticked, producing, onTick, onOpen, ...on }: FactureRowProps) {
  const can = rowActions(f);
  const avoir = isAvoir(f);
  const busy = producing !== null;
  const mine = producing === f.id;
  const amountClass = avoir ? 'text-orange-700 dark:text-orange-300' : '';
  const tint = f.statut === 'en_retard' ? 'bg-red-50 dark:bg-red-950/40' : avoir ? 'bg-orange-50 dark:bg-orange-950/40' : '';
  return (
    <tr {...rowPlaceProps(index, measure)} className={`group cursor-pointer border-b border-line hover:bg-app ${tint}`} data-numero={f.numero} onClick={() => onOpen(f.id)}>
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        <input type="checkbox" aria-label={`Selectionner ${f.numero}`} checked={ticked} onChange={() => onTick(f.id)} />
      </td>
      <td className={`px-3 py-2 font-medium ${isDraftNumber(f.numero) ? 'text-muted' : 'text-ink'}`}>
        {displayNumber(f.numero)}
        {avoir ? <span className="ml-1 text-xs text-orange-700 dark:text-orange-300">(avoir)</span> : null}
      </td>
      <td className="px-3 py-2">{d.client ? d.clientLabel || '-' : '-'}</td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>
        {d.chantier ? (
          <div>
            <div>{d.chantier.nom}</div>
            {d.chantier.adresse ? <div className="text-xs text-muted">{d.chantier.adresse}</div> : null}
          </div>
        ) : (
          '-'
        )}
      </td>
      <td className="px-3 py-2">{f.titre}</td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>
        <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${typeColour(f)}`}>{typeLabel(f)}</span>
      </td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>
        {d.sourceNumber ? (
          <div>
            <div>{d.sourceNumber}</div>
            {d.source && !isDraftNumber(d.source.numero) ? <div className="text-xs text-muted">{d.source.titre}</div> : null}
          </div>
        ) : (
          '-'
        )}
      </td>
      <td className="px-3 py-2">{formatDate(f.date_emission)}</td>
      <td className={`px-3 py-2 ${f.statut === 'en_retard' ? 'text-red-600' : ''}`}>{formatDate(f.date_echeance)}</td>
      <td className={`px-3 py-2 text-right ${amountClass}`}>{formatEuro(f.sous_total_ht)}</td>
      <td className={`px-3 py-2 text-right ${secondaryColumn} ${amountClass}`}>{formatEuro(f.total_tva)}</td>
      <td className={`px-3 py-2 text-right font-medium ${amountClass}`}>{formatEuro(f.total_ttc)}</td>
      <td className="px-3 py-2">
        <StatutBadge facture={f} />
        {d.cancelledBy ? <div className="mt-1 text-xs text-muted">{`Annulée → ${d.cancelledBy.numero}`}</div> : null}
        {avoir && d.cancels ? (
          <div className="mt-1 flex items-center gap-1 text-xs text-orange-700 dark:text-orange-300">
            <Link2 size={12} /> {d.cancels.numero}
          </div>
        ) : null}
      </td>
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        <div className="flex flex-wrap items-center justify-end gap-0.5">
          {can.avoir ? (
            <button
              type="button"
              className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-orange-700 hover:bg-orange-50 dark:text-orange-300 dark:hover:bg-orange-950/40"
              title="Creer un avoir pour corriger ou annuler cette facture"
              onClick={() => on.onAvoir(f)}
            >
              <FileMinus size={14} /> Avoir
            </button>
          ) : null}
          {sentTo ? (
            <span className="p-1.5 text-green-600" title={`Email envoye a ${sentTo}`} data-email-sent={sentTo}>
              <MailCheck size={16} />
            </span>
          ) : null}
          <Action title="Visualiser PDF" onClick={() => on.onPreview(f)}>
            <Eye size={16} />
          </Action>
          <Action title={mine ? 'Génération en cours…' : 'Télécharger PDF'} disabled={busy} onClick={() => on.onDownload(f)}>
            {mine ? <Loader2 size={16} className="animate-spin" /> : <Download size={16} />}
          </Action>
          <Action title="Envoyer par email" onClick={() => on.onEmail(f)}>
            <Mail size={16} />
          </Action>
          <Action title="Dupliquer cette facture" onClick={() => on.onDuplicate(f)}>
            <Copy size={16} />
          </Action>
          {can.pdfXml ? (
            <>
              <Action title={mine ? 'Génération en cours…' : 'Télécharger PDF + XML EN 16931 séparé'} disabled={busy} onClick={() => on.onPdfXml(f)}>
                <FileCode2 size={16} />
              </Action>
              <Action title="Télécharger le PDF Factur-X (XML intégré)" disabled={busy} onClick={() => on.onFacturXPdf(f)}>
                <Download size={16} className="text-primary-600" />
              </Action>
            </>
          ) : null}
          {can.chorus ? (
            <Action
              title="Chorus Pro experimental - a valider en recette"
              className={f.chorus_status === 'rejete' ? 'text-red-600' : f.chorus_status && f.chorus_status !== 'non_envoye' ? 'text-green-700' : ''}
              onClick={() => on.onChorus(f)}
            >
              <Landmark size={16} />
            </Action>
          ) : null}
          {can.edit && on.onEdit ? (
            <Action title="Modifier" onClick={() => on.onEdit?.(f)}>
              <Pencil size={16} />
            </Action>
          ) : null}
          {can.pay ? (
            <Action title="Marquer payée" className="text-green-700" onClick={() => on.onPay(f)}>
              <Wallet size={16} />
            </Action>
          ) : null}
          {can.cancelPayment ? (
            <Action title="Annuler le paiement" onClick={() => on.onCancelPayment(f)}>
              <Undo2 size={16} />
            </Action>
          ) : null}
          {can.delete ? (
            <Action title="Supprimer le brouillon" className="text-red-600" onClick={() => on.onDelete(f)}>
              <Trash2 size={16} />
            </Action>
          ) : null}
        </div>
      </td>
    </tr>
  );
});
