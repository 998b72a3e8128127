import { memo } from 'react';
import { Ban, CheckCircle2, Copy, Download, Eye, Lock, Mail, Pencil, Receipt, Trash2 } from 'lucide-react';
import {
  classeMarge,
  classeScore,
  displayNumber,
  formatDate,
  formatEuro,
  isDraftNumber,
  type Chantier,
  type Devis,
  type DevisStatut,
} from '../../core';
import { invoicingMark, progressClass, type Invoicing } from './derived';
import { CLASSE_BADGE, CLASSE_TEXT, PROGRESS_BADGE, PROGRESS_BAR } from './colours';
import { StatusBadge, StatusSelect } from './StatusSelect';
import { secondaryColumn } from '../../kit/styles';
import { rowPlaceProps, type RowPlace } from '../../kit/listPage';

export interface DevisRowData {
  devis: Devis;
  clientLabel: string;
  chantier: Chantier | undefined;
  invoicing: Invoicing;
  marge: { cout_estime_ht: number; marge_ht: number; taux_marge: number };
  score: number;
  sentTo: string | null;
}

export interface DevisRowProps {
  index: number;
  measure: RowPlace['measure'];
  row: DevisRowData;
  /** Overrides the row's own mark, read apart so the row itself stays the same object. */
  sentTo?: string | null;
  ticked: boolean;
  tauxMargeMin: number;
  onTick: (id: string) => void;
  onOpen: (id: string) => void;
  onStatusChange: (devis: Devis, statut: DevisStatut) => void;
  onPreview: (devis: Devis) => void;
  onDownload: (devis: Devis) => void;
  onEmail?: (devis: Devis) => void;
  onEdit: (devis: Devis) => void;
  onDuplicate: (devis: Devis) => void;
  onInvoice: (devis: Devis) => void;
  onDelete: (devis: Devis) => void;
}

const iconButton = 'rounded-md p-1.5 text-muted hover:bg-app hover:text-ink disabled:opacity-40';
const dimmed = 'p-1.5 text-muted opacity-50';

export const DevisRow = memo(function DevisRow({ index, measure, row, sentTo: sentMark, ticked, tauxMargeMin, ...on }: DevisRowProps) {
  const { devis, invoicing, marge } = row;
  const mark = invoicingMark(devis.statut, invoicing);
  const progress = progressClass(invoicing.progress);
  const sent = sentMark === undefined ? row.sentTo : sentMark;
  return (
    <tr {...rowPlaceProps(index, measure)} className="group cursor-pointer border-b border-line hover:bg-app" data-numero={devis.numero} onClick={() => on.onOpen(devis.id)}>
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        <input type="checkbox" aria-label={`Selectionner ${devis.numero}`} checked={ticked} onChange={() => on.onTick(devis.id)} />
      </td>
      <td className={`px-3 py-2 font-medium ${isDraftNumber(devis.numero) ? 'text-muted' : 'text-ink'}`}>{displayNumber(devis.numero)}</td>
      <td className="px-3 py-2">{row.clientLabel || '-'}</td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>
        {row.chantier ? (
          <div>
            <div>{row.chantier.nom}</div>
            {row.chantier.adresse ? <div className="text-xs text-muted">{row.chantier.adresse}</div> : null}
          </div>
        ) : (
          '-'
        )}
      </td>
      <td className="px-3 py-2">{devis.titre}</td>
      <td className="px-3 py-2">{formatDate(devis.date_emission)}</td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>{formatDate(devis.date_validite)}</td>
      <td className="px-3 py-2 text-right">{formatEuro(devis.sous_total_ht)}</td>
      <td className="px-3 py-2 text-right font-medium">{formatEuro(devis.total_ttc)}</td>
      <td className={`px-3 py-2 text-right ${secondaryColumn}`}>
        {marge.cout_estime_ht > 0 ? (
          <div className={CLASSE_TEXT[classeMarge(marge.taux_marge, tauxMargeMin)]}>
            <div>{formatEuro(marge.marge_ht)}</div>
            <div className="text-xs">{`${marge.taux_marge.toFixed(1)}%`}</div>
          </div>
        ) : (
          '-'
        )}
      </td>
      <td className={`px-3 py-2 ${secondaryColumn}`}>
        <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${CLASSE_BADGE[classeScore(row.score)]}`}>{row.score}</span>
      </td>
      <td className="px-3 py-2">
        {invoicing.invoices.length === 0 ? (
          '-'
        ) : (
          <div className="min-w-[110px]">
            <div className="flex items-center justify-between gap-2">
              <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${PROGRESS_BADGE[progress]}`}>{`${invoicing.progress}%`}</span>
              <span className="text-xs">{formatEuro(invoicing.invoiced)}</span>
            </div>
            <div className="mt-1 h-1.5 rounded bg-line">
              <div className={`h-1.5 rounded ${PROGRESS_BAR[progress]}`} style={{ width: `${invoicing.progress}%` }} />
            </div>
          </div>
        )}
      </td>
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        {invoicing.locked ? (
          <span className="inline-flex items-center gap-1">
            <StatusBadge statut={devis.statut} />
            <span title="Verrouillé - facture émise" aria-label="Verrouillé - facture émise">
              <Lock size={14} className="text-muted" />
            </span>
          </span>
        ) : (
          <StatusSelect value={devis.statut} onChange={(s) => on.onStatusChange(devis, s)} />
        )}
      </td>
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        <div className="flex flex-wrap items-center justify-end gap-0.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
          {sent ? (
            <span className="p-1.5 text-green-600" title={`Email envoyé à ${sent}`}>
              <Mail size={16} />
            </span>
          ) : null}
          <button type="button" className={iconButton} title="Visualiser PDF" aria-label="Visualiser PDF" onClick={() => on.onPreview(devis)}>
            <Eye size={16} />
          </button>
          <button type="button" className={iconButton} title="Télécharger PDF" aria-label="Télécharger PDF" onClick={() => on.onDownload(devis)}>
            <Download size={16} />
          </button>
          <button
            type="button"
            className={iconButton}
            title="Envoyer par email"
            aria-label="Envoyer par email"
            disabled={!on.onEmail}
            onClick={() => on.onEmail?.(devis)}
          >
            <Mail size={16} />
          </button>
          {invoicing.locked ? (
            <span className={dimmed} title="Devis verrouillé - facture émise">
              <Pencil size={16} />
            </span>
          ) : (
            <button type="button" className={iconButton} title="Modifier" aria-label="Modifier" onClick={() => on.onEdit(devis)}>
              <Pencil size={16} />
            </button>
          )}
          <button type="button" className={iconButton} title="Dupliquer ce devis" aria-label="Dupliquer ce devis" onClick={() => on.onDuplicate(devis)}>
            <Copy size={16} />
          </button>
          {mark.kind === 'done' ? (
            <span className={dimmed} title={mark.label}>
              <CheckCircle2 size={16} />
            </span>
          ) : mark.kind === 'blocked' ? (
            <span className={dimmed} title={mark.label}>
              <Ban size={16} />
            </span>
          ) : (
            <button type="button" className={iconButton} title={mark.label} aria-label={mark.label} onClick={() => on.onInvoice(devis)}>
              <Receipt size={16} />
            </button>
          )}
          {devis.statut === 'brouillon' && !invoicing.locked ? (
            <button type="button" className={`${iconButton} text-red-600`} title="Supprimer le brouillon" aria-label="Supprimer le brouillon" onClick={() => on.onDelete(devis)}>
              <Trash2 size={16} />
            </button>
          ) : null}
        </div>
      </td>
    </tr>
  );
});
