import { useMemo, type ReactNode } from 'react';
import { Receipt } from 'lucide-react';
import { formatEuro, type Devis, type Facture } from '../../core';
import { useAppStore } from '../../frame/store';
import { ModalFrame } from '../../kit/ModalFrame';
import { invoicingOf } from '../quotes/derived';
import { depositRate, invoicingChoices, quoteInvoicing } from './quoteInvoicing';

export type InvoicingChoice = 'acompte' | 'situation' | 'finale';

export interface FacturerDevisModalProps {
  devis: Devis;
  /** The store's invoices; the issued ones of the quote are picked from them. */
  factures: readonly Facture[];
  onChoose: (choice: InvoicingChoice) => void;
  onClose: () => void;
}

function Tile({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className="rounded-md bg-surface p-2 text-center">
      <div className="text-xs text-muted">{label}</div>
      <div className={`text-sm font-bold ${className ?? 'text-ink'}`}>{value}</div>
    </div>
  );
}

function ChoiceButton({ title, available, onClick, children }: { title: string; available: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-disabled={!available}
      className={`w-full rounded-lg border p-3 text-left ${available ? 'border-line hover:border-primary-400 hover:bg-primary-50' : 'cursor-not-allowed border-line opacity-50'}`}
      onClick={() => {
        if (available) onClick();
      }}
    >
      <div className="text-sm font-semibold text-ink">{title}</div>
      <div className="text-xs text-muted">{children}</div>
    </button>
  );
}

export function FacturerDevisModal({ devis, factures, onChoose, onClose }: FacturerDevisModalProps) {
  const profil = useAppStore((s) => s.profil);
  const state = useMemo(() => quoteInvoicing(devis, factures), [devis, factures]);
  const progress = useMemo(() => invoicingOf(devis, factures).progress, [devis, factures]);
  const choices = invoicingChoices(devis, state, formatEuro);
  const rate = depositRate(profil);
  return (
    <ModalFrame title="Facturer ce devis" icon={<Receipt size={20} className="text-primary-600" />} zIndex={50} widthClass="max-w-xl" onClose={onClose}>
      <div className="space-y-4 overflow-y-auto px-5 py-4">
        <p className="text-sm text-muted">{`${devis.numero} - ${devis.titre}`}</p>
        <div className="rounded-lg border border-line bg-app p-3" data-testid="parcours-facturation">
          <div className="flex items-center justify-between text-sm">
            <div>
              <div className="font-semibold text-ink">Parcours de facturation</div>
              <div className="text-xs text-muted">{`${formatEuro(state.invoicedTtc)} factures sur ${formatEuro(devis.total_ttc)}`}</div>
            </div>
            <div className="text-right">
              <div className="text-lg font-bold text-ink">{`${progress}%`}</div>
              <div className="text-xs text-muted">TTC emis</div>
            </div>
          </div>
          <div className="my-2 h-2 rounded bg-line">
            <div className="h-2 rounded bg-primary-600" style={{ width: `${progress}%` }} />
          </div>
          <div className="grid grid-cols-4 gap-2">
            <Tile label="Acomptes" value={String(state.acomptes)} />
            <Tile label="Situations" value={String(state.situations)} />
            <Tile label="Avancement" value={`${state.avancement}%`} />
            <Tile label="Solde" value={formatEuro(state.balanceTtc)} className={state.balanceTtc > 0.01 ? 'text-amber-600' : 'text-green-600'} />
          </div>
        </div>
        <div className="space-y-2">
          {choices.acompte ? (
            <ChoiceButton title="Facture d'acompte" available onClick={() => onChoose('acompte')}>
              Facture partielle de <strong>{`${rate}%`}</strong> du montant total du devis.
            </ChoiceButton>
          ) : null}
          <ChoiceButton title={`Facture de situation n°${state.nextSituation}`} available={choices.situation.available} onClick={() => onChoose('situation')}>
            {choices.situation.text}
          </ChoiceButton>
          <ChoiceButton title="Facture finale" available={choices.finale.available} onClick={() => onChoose('finale')}>
            {choices.finale.text}
          </ChoiceButton>
        </div>
      </div>
    </ModalFrame>
  );
}
