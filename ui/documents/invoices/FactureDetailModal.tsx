import type { ReactNode } from 'react';
import { TextCard } from '../shared/DocumentTabs';
import { CheckCircle2, Copy, Download, Eye, FileCode2, FileMinus, Landmark, Loader2, Mail, Pencil, Trash2, Undo2 } from 'lucide-react';
import { displayNumber, formatDate, formatEuro, isDraftNumber, isPricedLine, linesOrSummaryLine, type Facture } from '../../core';
import { ModalFrame } from '../../kit/ModalFrame';
import { secondaryButton } from '../../kit/styles';
import { StatutBadge, type FactureHandlers } from './FactureRow';
import { isAvoir, rowActions, typeColour, typeLabel, type Derived } from './rules';
import { formatDecimal } from '../lines/decimal';

export interface FactureDetailModalProps extends FactureHandlers {
  facture: Facture;
  derived: Derived;
  producing: string | null;
  onClose: () => void;
}

export function FactureDetailModal({ facture: f, derived: d, producing, onClose, ...on }: FactureDetailModalProps) {
  const can = rowActions(f);
  const busy = producing !== null;
  const client = d.client;
  const lignes = linesOrSummaryLine(f);
  const options = (f.lignes ?? []).filter((l) => isPricedLine(l) && l.est_option).length;
  return (
    <ModalFrame
      title={
        <span className="flex flex-wrap items-center gap-2">
          <span className={isDraftNumber(f.numero) ? 'text-muted' : ''}>{displayNumber(f.numero)}</span>
          <StatutBadge facture={f} />
          <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${typeColour(f)}`}>{typeLabel(f)}</span>
        </span>
      }
      zIndex={45}
      widthClass="max-w-5xl"
      closeOnOutsideClick
      onClose={onClose}
    >
      <div className="space-y-4 overflow-y-auto px-5 py-4">
        <p className="text-sm font-medium text-ink">{f.titre}</p>
        <div className="flex flex-wrap gap-2">
          {can.avoir ? (
            <button type="button" className={secondaryButton} onClick={() => on.onAvoir(f)}>
              <FileMinus size={16} /> Avoir
            </button>
          ) : null}
          {can.pay ? (
            <button type="button" className={secondaryButton} onClick={() => on.onPay(f)}>
              <CheckCircle2 size={16} /> Marquer payee
            </button>
          ) : null}
          {can.cancelPayment ? (
            <button type="button" className={secondaryButton} onClick={() => on.onCancelPayment(f)}>
              <Undo2 size={16} /> Annuler paiement
            </button>
          ) : null}
          {can.edit && on.onEdit ? (
            <button type="button" className={secondaryButton} onClick={() => on.onEdit?.(f)}>
              <Pencil size={16} /> Modifier
            </button>
          ) : null}
          <button type="button" className={secondaryButton} onClick={() => on.onPreview(f)}>
            <Eye size={16} /> Apercu
          </button>
          <button type="button" className={secondaryButton} disabled={busy} onClick={() => on.onDownload(f)}>
            {producing === f.id ? <Loader2 size={16} className="animate-spin" /> : <Download size={16} />} PDF
          </button>
          <button type="button" className={secondaryButton} onClick={() => on.onEmail(f)}>
            <Mail size={16} /> Email
          </button>
          <button type="button" className={secondaryButton} onClick={() => on.onDuplicate(f)}>
            <Copy size={16} /> Dupliquer
          </button>
          {can.pdfXml ? (
            <>
              <button type="button" className={secondaryButton} disabled={busy} onClick={() => on.onPdfXml(f)}>
                <FileCode2 size={16} /> PDF + XML
              </button>
              <button type="button" className={secondaryButton} disabled={busy} onClick={() => on.onFacturXPdf(f)}>
                <Download size={16} /> PDF Factur-X
              </button>
            </>
          ) : null}
          {can.chorus ? (
            <button type="button" className={secondaryButton} onClick={() => on.onChorus(f)}>
              <Landmark size={16} /> Chorus test
            </button>
          ) : null}
          {can.delete ? (
            <button type="button" className={`${secondaryButton} text-red-600`} title="Supprimer le brouillon" aria-label="Supprimer le brouillon" onClick={() => on.onDelete(f)}>
              <Trash2 size={16} />
            </button>
          ) : null}
        </div>

        <div className="grid gap-4 md:grid-cols-[280px_1fr]">
          <div className="space-y-3 text-sm">
            <Card title="Client">
              <div className="font-medium text-ink">{d.clientLabel || '-'}</div>
              {client?.email ? <div>{client.email}</div> : null}
              {client?.telephone ? <div>{client.telephone}</div> : null}
              {client?.adresse || client?.ville ? <div>{`${client.adresse ?? ''} ${client.code_postal ?? ''} ${client.ville ?? ''}`}</div> : null}
              {client?.siret ? <div>{`SIRET : ${client.siret}`}</div> : null}
            </Card>
            <Card title="Dates">
              <Pair label="Emission" value={formatDate(f.date_emission)} />
              <Pair label="Echeance" value={formatDate(f.date_echeance)} />
              {f.date_paiement ? <Pair label="Paiement" value={formatDate(f.date_paiement)} /> : null}
              {f.mode_paiement ? <Pair label="Mode" value={f.mode_paiement} /> : null}
            </Card>
            <Card title="Liens">
              <Pair label="Devis source" value={d.sourceNumber ?? '-'} />
              <Pair label="Chantier" value={d.chantier?.nom ?? '-'} />
              {f.bon_commande ? <Pair label="Bon commande" value={f.bon_commande} /> : null}
              {d.cancelledBy ? <Pair label="Avoir" value={d.cancelledBy.numero} /> : null}
              {isAvoir(f) && d.cancels ? <Pair label="Facture origine" value={d.cancels.numero} /> : null}
            </Card>
          </div>
          <div className="space-y-3 text-sm">
            <div className="grid grid-cols-4 gap-2">
              <Tile label="HT" value={formatEuro(f.sous_total_ht)} />
              <Tile label="TVA" value={formatEuro(f.total_tva)} />
              <Tile label="TTC" value={formatEuro(f.total_ttc)} />
              <Tile label="Options" value={String(options)} />
            </div>
            <Card title="Lignes">
              {lignes.length === 0 ? (
                <p className="text-muted">Aucune ligne.</p>
              ) : (
                <div className="divide-y divide-line">
                  {lignes.map((l, i) =>
                    isPricedLine(l) ? (
                      <div key={l.id || i} className="grid grid-cols-[40px_1fr_90px_90px_90px] gap-2 py-1.5">
                        <span className="text-muted">{l.numero_ligne || String(i + 1)}</span>
                        <div>
                          <div>{l.description || '-'}</div>
                          <div className="text-xs text-muted">{`${formatDecimal(l.quantite)} ${l.unite} · TVA ${formatDecimal(l.taux_tva)} % ${l.est_option ? '· Option' : ''}`}</div>
                        </div>
                        <span className="text-right">{formatEuro(l.prix_unitaire_ht)}</span>
                        <span className="text-right">{formatEuro(l.total_ht)}</span>
                        <span className="text-right">{formatEuro(l.total_ttc)}</span>
                      </div>
                    ) : (
                      <div key={l.id || i} className={`py-1.5 ${l.type === 'texte' ? 'text-muted' : 'bg-app px-2 font-semibold'}`}>
                        {l.description || (l.type === 'texte' ? 'Texte libre' : 'Section')}
                      </div>
                    ),
                  )}
                </div>
              )}
            </Card>
            {f.notes ? <TextCard title="Notes" text={f.notes} /> : null}
            {f.penalites_retard ? <TextCard title="Retard" text={f.penalites_retard} /> : null}
            {f.cgv ? <TextCard title="CGV" text={f.cgv} /> : null}
          </div>
        </div>
      </div>
    </ModalFrame>
  );
}

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-line p-3">
      <h3 className="mb-1 text-xs font-semibold uppercase text-muted">{title}</h3>
      {children}
    </section>
  );
}

function Pair({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-2">
      <span>{label}</span>
      <span className="text-right">{value}</span>
    </div>
  );
}

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-lg bg-app p-2">
      <div className="text-xs text-muted">{label}</div>
      <div className="font-semibold">{value}</div>
    </div>
  );
}
