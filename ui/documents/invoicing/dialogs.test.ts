// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computeDocumentTotals, computeLineTotals, formatEuro, type Devis, type Facture, type Ligne } from '../../core';
import { useAppStore } from '../../frame/store';
import { FactureForm } from './FactureForm';
import { FacturerDevisModal } from './FacturerDevisModal';
import { depositSource } from './quoteInvoicing';
import { SituationModal } from './SituationModal';

afterEach(cleanup);

function priced(id: string, prix: number): Ligne {
  const l = { id, type: 'ligne', description: `Poste ${id}`, quantite: 1, unite: 'u', prix_unitaire_ht: prix, taux_tva: 20 } as Ligne;
  return { ...l, ...computeLineTotals(l) };
}

const lignes = [priced('a', 6000), priced('b', 4000)];
const devis = {
  id: 'q1',
  numero: 'D260001',
  client_id: 'c1',
  chantier_id: null,
  titre: 'Extension',
  lignes,
  ...computeDocumentTotals(lignes),
  statut: 'envoye',
  conditions_paiement: null,
  notes: null,
  cgv: null,
  acomptes: [],
} as unknown as Devis;

beforeEach(() => {
  useAppStore.setState({ clients: [], chantiers: [], produits: [], profil: null, factures: [] });
});

describe('invoice form', () => {
  it('opens a deposit from the quote, and holds a retention typed as 7 at 5 %', () => {
    render(h(FactureForm, { fromDevis: depositSource(devis, null), onClose: vi.fn(), onSaved: vi.fn() }));
    expect(screen.getByText('Convertir le devis D260001 en facture')).toBeTruthy();
    expect(screen.getByText('Depuis devis')).toBeTruthy();
    const summary = within(screen.getByTestId('synthese-facture'));
    expect(summary.getByText('Net a payer').nextSibling?.textContent).toBe(formatEuro(3600));
    fireEvent.click(screen.getByLabelText('Retenue de garantie'));
    const rate = screen.getByLabelText('Taux de retenue') as HTMLInputElement;
    fireEvent.change(rate, { target: { value: '7' } });
    fireEvent.blur(rate);
    expect(summary.getByText('Retenue 5%').nextSibling?.textContent).toBe(`-${formatEuro(180)}`);
    expect(summary.getByText('Net a payer').nextSibling?.textContent).toBe(formatEuro(3420));
  });
});

describe('invoicing dialogs', () => {
  it('shows the closed choices dimmed and does nothing on them', () => {
    const finale = { id: 'f1', devis_id: 'q1', statut: 'emise', sous_type: 'finale', lignes: [], sous_total_ht: 10000, total_ttc: 12000 } as unknown as Facture;
    const onChoose = vi.fn();
    render(h(FacturerDevisModal, { devis, factures: [finale], onChoose, onClose: vi.fn() }));
    const button = screen.getByRole('button', { name: /Facture finale/ });
    expect(button.textContent).toContain('La facture finale a deja ete generee pour ce devis.');
    fireEvent.click(button);
    expect(onChoose).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: /Facture d'acompte/ })).toBeNull();
  });

  it('keeps the progress invoice button disabled at 0 % and enables it once progress is applied', () => {
    render(h(SituationModal, { devis, issued: [], numero: 1, onClose: vi.fn(), onCreated: vi.fn() }));
    const create = screen.getByRole('button', { name: 'Créer la facture de situation n°1' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Avancement global'), { target: { value: '40' } });
    fireEvent.click(screen.getByRole('button', { name: 'Appliquer' }));
    expect(create.disabled).toBe(false);
    expect(screen.getByTestId('situation-totaux').textContent).toContain(`Total HT situation ${formatEuro(4000)}`);
  });
});
