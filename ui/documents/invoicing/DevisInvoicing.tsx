import { useMemo, useState } from 'react';
import type { Devis, Facture } from '../../core';
import { useAppStore } from '../../frame/store';
import { FactureForm } from './FactureForm';
import { FacturerDevisModal, type InvoicingChoice } from './FacturerDevisModal';
import { recordQuoteInvoice } from './afterInvoice';
import { depositSource, finalSource, quoteInvoicing, type DevisSource } from './quoteInvoicing';
import { SituationModal } from './SituationModal';

export interface DevisInvoicingProps {
  devis: Devis;
  onClose: () => void;
}

/** The invoicing of one quote: the choice, then the invoice form or the progress-invoice dialog. */
export function DevisInvoicing({ devis, onClose }: DevisInvoicingProps) {
  const factures = useAppStore((s) => s.factures);
  const profil = useAppStore((s) => s.profil);
  const addFacture = useAppStore((s) => s.addFacture);
  const updateDevis = useAppStore((s) => s.updateDevis);
  const [step, setStep] = useState<{ kind: 'choice' } | { kind: 'form'; source: DevisSource } | { kind: 'situation'; numero: number; issued: Facture[] }>({
    kind: 'choice',
  });
  const state = useMemo(() => quoteInvoicing(devis, factures), [devis, factures]);

  const choose = (choice: InvoicingChoice) => {
    if (choice === 'acompte') setStep({ kind: 'form', source: depositSource(devis, profil) });
    else if (choice === 'finale') setStep({ kind: 'form', source: finalSource(devis, state.issued) });
    else setStep({ kind: 'situation', numero: state.nextSituation, issued: state.issued });
  };

  const created = async (facture: Facture) => {
    await recordQuoteInvoice(facture, devis, { addFacture, updateDevis });
    onClose();
  };

  if (step.kind === 'form') return <FactureForm fromDevis={step.source} onClose={onClose} onSaved={created} />;
  if (step.kind === 'situation')
    return <SituationModal devis={devis} issued={step.issued} numero={step.numero} onClose={onClose} onCreated={created} />;
  return <FacturerDevisModal devis={devis} factures={factures} onChoose={choose} onClose={onClose} />;
}
