// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ConditionsPaiementSelect } from './ConditionsPaiementSelect';

afterEach(cleanup);

function setup(initial: string, label?: string) {
  const reports: string[] = [];
  let setOutside: (v: string) => void = () => {};
  function Host() {
    const [value, setValue] = useState(initial);
    setOutside = setValue;
    return h(ConditionsPaiementSelect, {
      value,
      label,
      onChange: (v: string) => {
        reports.push(v);
        setValue(v);
      },
    });
  }
  render(h(Host));
  const select = screen.getByRole('combobox') as HTMLSelectElement;
  const field = () => screen.queryByPlaceholderText('Ex : 60 jours date de facture...') as HTMLInputElement | null;
  return { select, field, reports, outside: (v: string) => act(() => setOutside(v)) };
}

describe('ConditionsPaiementSelect', () => {
  it('offers the empty choice, the ten presets and the custom entry, under its label', () => {
    const s = setup('');
    expect([...s.select.options].map((o) => o.textContent)).toEqual([
      '— Choisir —',
      'À réception',
      'Paiement à 8 jours',
      'Paiement à 15 jours',
      'Paiement à 30 jours',
      'Paiement à 45 jours',
      'Paiement à 60 jours',
      '30 jours fin de mois',
      '45 jours fin de mois',
      '50% à la commande, 50% à la livraison',
      '30% à la commande, 70% à la livraison',
      'Personnalisé…',
    ]);
    expect(screen.getByText('Conditions de paiement')).toBeTruthy();
    cleanup();
    setup('', '');
    expect(screen.queryByText('Conditions de paiement')).toBeNull();
  });

  it('from a preset: custom mode empties the field and reports empty text, typing reports it, a preset hides it', () => {
    const s = setup('Paiement à 30 jours');
    expect(s.field()).toBeNull();
    fireEvent.change(s.select, { target: { value: s.select.options[11]!.value } });
    expect(s.field()?.value).toBe('');
    expect(document.activeElement).toBe(s.field());
    expect(s.reports).toEqual(['']);
    fireEvent.change(s.field()!, { target: { value: '60 jours date de facture' } });
    expect(s.reports.at(-1)).toBe('60 jours date de facture');
    expect(s.select.selectedOptions[0]?.textContent).toBe('Personnalisé…');
    fireEvent.change(s.select, { target: { value: 'Paiement à 45 jours' } });
    expect(s.field()).toBeNull();
    expect(s.reports.at(-1)).toBe('Paiement à 45 jours');
  });

  it('a custom value opens in custom mode; a preset from outside leaves it', () => {
    const s = setup('A reception de chantier');
    expect(s.select.selectedOptions[0]?.textContent).toBe('Personnalisé…');
    expect(s.field()?.value).toBe('A reception de chantier');
    s.outside('À réception');
    expect(s.field()).toBeNull();
    expect(s.select.value).toBe('À réception');
  });

  it('stays in custom mode while typing a preset text by hand', () => {
    const s = setup('x');
    fireEvent.change(s.field()!, { target: { value: 'Paiement à 8 jours' } });
    expect(s.field()?.value).toBe('Paiement à 8 jours');
  });
});
