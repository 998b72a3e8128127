import { useMemo, useRef, useState } from 'react';
import { Layers } from 'lucide-react';
import { dbCreateFacture, dbGetFacturesDuDevis, formatEuro, isPricedLine, optionMembership, roundCents, type Devis, type Facture } from '../../core';
import { issuedInvoices } from '../quotes/derived';
import { useAppStore } from '../../frame/store';
import { errorText } from '../../kit';
import { ModalFrame } from '../../kit/ModalFrame';
import { fieldInput, primaryButton, secondaryButton } from '../../kit/styles';
import { clientName } from '../quotes/derived';
import { addDays, localDay } from '../quotes/formRules';
import { previousProgress } from './quoteInvoicing';
import { formatDecimal } from '../lines/decimal';
import {
  applyGlobal,
  buildSituation,
  clampCurrent,
  clampSituationRate,
  cumulative,
  currentFromCumulative,
  situationAmount,
  type GlobalMode,
} from './situation';

export interface SituationModalProps {
  devis: Devis;
  /** The quote's issued invoices. */
  issued: readonly Facture[];
  numero: number;
  onClose: () => void;
  /** Receives the created invoice; a failure it raises is shown in the dialog. */
  onCreated: (facture: Facture) => void | Promise<void>;
}

const cell = 'px-2 py-1.5';

export function SituationModal({ devis, issued, numero: numeroAtOpening, onClose, onCreated }: SituationModalProps) {
  const clients = useAppStore((s) => s.clients);
  const [today] = useState(() => localDay(new Date()));
  const [dateEmission, setDateEmission] = useState(today);
  const [dateEcheance, setDateEcheance] = useState(() => addDays(today, 30));
  const [retenueOn, setRetenueOn] = useState(false);
  const [rate, setRate] = useState(5);
  const [global, setGlobal] = useState('');
  const [mode, setMode] = useState<GlobalMode>('actuel');
  const [current, setCurrent] = useState<Record<string, number>>({});
  const [saving, setSaving] = useState(false);
  // The invoices read again from the backend when another device billed the quote meanwhile.
  const [fresh, setFresh] = useState<readonly Facture[] | null>(null);
  const billedBefore = fresh ?? issued;
  const numero = fresh ? fresh.filter((f) => f.sous_type === 'situation').length + 1 : numeroAtOpening;
  const [formId] = useState(() => crypto.randomUUID());
  const busy = useRef(false);

  const previous = useMemo(() => previousProgress(devis, billedBefore), [devis, billedBefore]);
  const options = useMemo(() => optionMembership(devis.lignes), [devis.lignes]);
  const built = useMemo(
    () => buildSituation(devis, previous, current, { on: retenueOn, rate }, billedBefore),
    [devis, previous, current, retenueOn, rate, billedBefore],
  );
  const { totals } = built;
  const takeBack = built.lignes.filter((l) => l.est_deduction === true);
  const client = clients.find((c) => c.id === devis.client_id);
  const ttcRounded = roundCents(totals.ttc);

  const create = async () => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      // Build from what the backend holds now: another device may have billed the quote.
      const now = issuedInvoices(devis.id, await dbGetFacturesDuDevis(devis.id));
      const known = new Set(billedBefore.map((f) => f.id));
      const alreadyCreated = now.find((f) => f.id === formId);
      if (!alreadyCreated && (now.length !== billedBefore.length || now.some((f) => !known.has(f.id)))) {
        setFresh(now);
        window.alert("Erreur : La facturation de ce devis a change entre-temps. Verifiez l'avancement puis validez a nouveau.");
        return;
      }
      const facture =
        alreadyCreated ??
        (await dbCreateFacture({
          id: formId,
          client_id: devis.client_id,
          devis_id: devis.id,
          devis_numero: devis.numero,
          titre: devis.titre,
          lignes: built.lignes,
          sous_total_ht: totals.ht,
          total_tva: totals.tva,
          total_ttc: totals.ttc,
          statut: 'emise',
          date_emission: dateEmission,
          date_echeance: dateEcheance,
          chantier_id: devis.chantier_id,
          sous_type: 'situation',
          situation_numero: numero,
        }));
      await onCreated(facture);
    } catch (error) {
      window.alert(`Erreur : ${errorText(error)}`);
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  return (
    <ModalFrame
      title={
        <span>
          {`Facture de situation n°${numero}`}
          <span className="block text-xs font-normal text-muted">{`${devis.numero} — ${devis.titre} · ${clientName(client)}`}</span>
        </span>
      }
      icon={<Layers size={20} className="text-primary-600" />}
      zIndex={55}
      widthClass="max-w-7xl"
      locked={saving}
      onClose={onClose}
    >
      <div className="flex flex-wrap items-end gap-3 border-b border-line bg-app px-5 py-3 text-sm">
        <label className="text-xs text-muted">
          Date d'émission
          <input type="date" className={fieldInput} value={dateEmission} onChange={(e) => setDateEmission(e.target.value)} />
        </label>
        <label className="text-xs text-muted">
          Date d'échéance
          <input type="date" className={fieldInput} value={dateEcheance} onChange={(e) => setDateEcheance(e.target.value)} />
        </label>
        <label className="flex items-center gap-1 font-medium text-ink">
          <input type="checkbox" checked={retenueOn} onChange={(e) => setRetenueOn(e.target.checked)} />
          Retenue
        </label>
        <span className="flex items-center gap-1">
          <input
            aria-label="Taux de retenue"
            type="number"
            min={0}
            max={5}
            step={0.5}
            disabled={!retenueOn}
            className={`${fieldInput} w-20`}
            value={rate}
            onChange={(e) => setRate(clampSituationRate(e.target.value))}
          />
          %
        </span>
        <span className="ml-auto flex items-center gap-1">
          <input aria-label="Avancement global" type="number" className={`${fieldInput} w-20`} value={global} onChange={(e) => setGlobal(e.target.value)} />%
          <select aria-label="Mode" className={`${fieldInput} w-28`} value={mode} onChange={(e) => setMode(e.target.value === 'cumule' ? 'cumule' : 'actuel')}>
            <option value="actuel">Actuel</option>
            <option value="cumule">Cumulé</option>
          </select>
          <button type="button" className={secondaryButton} onClick={() => setCurrent((c) => applyGlobal(devis, previous, c, global, mode))}>
            Appliquer
          </button>
        </span>
      </div>

      <div className="flex-1 overflow-auto px-5 py-3">
        <table className="w-full min-w-[960px] border-collapse text-sm">
          <thead className="bg-app text-xs uppercase text-muted">
            <tr>
              {['Désignation', 'P.U. HT', 'Qté / Unité', 'Total HT', 'AVT PRÉCÉD.', 'AVT ACTUEL', 'AVT CUMUL.', 'TOTAL HT SIT.'].map((t, i) => (
                <th key={t} className={`${cell} ${i === 0 ? 'text-left' : 'text-right'}`}>
                  {t}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {devis.lignes.map((l) => {
              if (l.type === 'section')
                return (
                  <tr key={l.id} className="bg-primary-50 font-semibold text-ink">
                    <td colSpan={8} className={cell}>
                      {l.description}
                    </td>
                  </tr>
                );
              if (l.type === 'sous_section')
                return (
                  <tr key={l.id} className="bg-app text-ink">
                    <td colSpan={8} className={`${cell} pl-6`}>
                      {l.description}
                    </td>
                  </tr>
                );
              if (!isPricedLine(l))
                return (
                  <tr key={l.id}>
                    <td colSpan={8} className={`${cell} text-xs italic text-muted`}>
                      {l.description}
                    </td>
                  </tr>
                );
              const p = previous[l.id] ?? 0;
              const c = clampCurrent(current[l.id] ?? 0, p);
              const amount = situationAmount(l, c, p);
              const setC = (v: number) => setCurrent((all) => ({ ...all, [l.id]: v }));
              return (
                <tr key={l.id} className={`border-b border-line ${options[l.id] ? 'opacity-60' : ''}`} data-testid="situation-ligne">
                  <td className={cell}>{l.description}</td>
                  <td className={`${cell} text-right`}>{formatEuro(l.prix_unitaire_ht)}</td>
                  <td className={`${cell} text-right`}>{`${formatDecimal(l.quantite)} ${l.unite}`}</td>
                  <td className={`${cell} text-right`}>{formatEuro(l.total_ht)}</td>
                  <td className={`${cell} text-right`}>{p > 0 ? `${p} %` : '—'}</td>
                  <td className={`${cell} text-right`}>
                    <input
                      aria-label="Avancement actuel"
                      type="number"
                      min={0}
                      max={100 - p}
                      step={1}
                      className={`${fieldInput} w-20 text-right`}
                      value={c}
                      onChange={(e) => setC(clampCurrent(e.target.value, p))}
                    />
                  </td>
                  <td className={`${cell} text-right`}>
                    <input
                      aria-label="Avancement cumulé"
                      type="number"
                      min={p}
                      max={100}
                      step={1}
                      className={`${fieldInput} w-20 text-right`}
                      value={cumulative(p, c)}
                      onChange={(e) => setC(currentFromCumulative(e.target.value, p))}
                    />
                  </td>
                  <td className={`${cell} text-right font-medium`}>{amount !== 0 ? formatEuro(amount) : '—'}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>

      <div className="flex flex-wrap items-center justify-between gap-3 border-t border-line px-5 py-3 text-sm">
        <div className="flex flex-wrap gap-4" data-testid="situation-totaux">
          {takeBack.map((l) => (
            <span key={l.id} className="text-amber-700">
              {`${l.description} `}
              <strong>{formatEuro(l.total_ht)}</strong>
            </span>
          ))}
          <span>
            Total HT situation <strong>{formatEuro(totals.ht)}</strong>
          </span>
          <span>
            TVA <strong>{formatEuro(totals.tva)}</strong>
          </span>
          {totals.retenue > 0 ? (
            <span className="text-amber-700">
              {`Retenue ${clampSituationRate(rate)}% `}
              <strong>{`-${formatEuro(totals.retenue)}`}</strong>
            </span>
          ) : null}
          <span>
            Total TTC <strong>{formatEuro(totals.ttc)}</strong>
          </span>
          {totals.retenue > 0 ? (
            <span>
              Net a payer <strong>{formatEuro(Math.max(0, totals.ttc - totals.retenue))}</strong>
            </span>
          ) : null}
        </div>
        <div className="flex gap-2">
          <button type="button" className={secondaryButton} disabled={saving} onClick={onClose}>
            Annuler
          </button>
          <button type="button" className={primaryButton} disabled={saving || ttcRounded === 0} onClick={() => void create()}>
            {saving ? 'Création...' : `Créer la facture de situation n°${numero}`}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
