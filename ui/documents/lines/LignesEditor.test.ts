// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement as h, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REDUCED_VAT_MENTION, type Ligne, type Produit, type Profil } from '../../core';
import { LignesEditor } from './LignesEditor';
import { withTotals } from './lineOperations';
import type { DocumentKind } from './variants';

// The test window has no prompt of its own; the tests answer it.
beforeEach(() => {
  window.prompt = () => null;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const profil = { taux_tva_defaut: 10 } as Profil;

function entry(id: string, type: Ligne['type'], extra: Partial<Ligne> = {}): Ligne {
  return withTotals({
    id,
    type,
    description: id,
    quantite: 1,
    unite: '',
    prix_unitaire_ht: type === 'ligne' ? 100 : 0,
    taux_tva: 20,
    total_ht: 0,
    total_ttc: 0,
    ...extra,
  });
}

const sample = (): Ligne[] => [
  entry('S1', 'section'),
  entry('a', 'ligne'),
  entry('SS1', 'sous_section'),
  entry('b', 'ligne'),
  entry('S2', 'section'),
  entry('c', 'ligne'),
];

function setup(initial: Ligne[], opts: { kind?: DocumentKind; produits?: Produit[]; notes?: string; profil?: Profil | null } = {}) {
  const state = { lignes: initial, notes: opts.notes ?? '' };
  function Host() {
    const [lignes, setLignes] = useState(initial);
    const [notes, setNotes] = useState(state.notes);
    state.lignes = lignes;
    state.notes = notes;
    return h(LignesEditor, {
      kind: opts.kind ?? 'devis',
      lignes,
      onChange: setLignes,
      profil: opts.profil === undefined ? profil : opts.profil,
      produits: opts.produits ?? [],
      notes,
      cgv: '',
      onNotesChange: setNotes,
    });
  }
  render(h(Host));
  return state;
}

const row = (id: string) => document.querySelector(`tr[data-ligne-id="${id}"]`) as HTMLElement;
const openMenu = (id: string) => fireEvent.click(within(row(id)).getByRole('button', { name: 'Actions de ligne' }));
const choose = (label: string) => fireEvent.click(within(screen.getByRole('menu')).getByRole('menuitem', { name: label }));
const rates = (lignes: Ligne[]) => Object.fromEntries(lignes.map((l) => [l.id, l.taux_tva]));

describe('toolbar and picker', () => {
  it('appends entries of each kind at the profile default rate, with a cost in the quote form', () => {
    const s = setup([]);
    expect(screen.getByText('Commencez par ajouter une section ou une ligne')).toBeTruthy();
    for (const label of ['Section', 'Sous-section', 'Ligne prestation', 'Texte libre']) fireEvent.click(screen.getByRole('button', { name: label }));
    expect(s.lignes.map((l) => [l.type, l.unite, l.taux_tva, l.cout_unitaire_ht])).toEqual([
      ['section', '', 10, 0],
      ['sous_section', '', 10, 0],
      ['ligne', 'u', 10, 0],
      ['texte', '', 10, 0],
    ]);
  });

  it('uses 20% without a profile, and the invoice texts', () => {
    const s = setup([], { kind: 'facture', profil: null });
    expect(screen.getByText('Ajoutez une section ou une ligne')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ligne prestation' }));
    expect(s.lignes[0]).toMatchObject({ taux_tva: 20 });
    expect('cout_unitaire_ht' in s.lignes[0]!).toBe(false);
    expect(screen.getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['Description', 'Qte', 'Unite', 'PU HT', 'Remise', 'TVA', 'Total HT', 'Actions']);
  });

  it('offers the library only with items; a pick appends the item and closes the picker', () => {
    setup([]);
    expect(screen.queryByRole('button', { name: 'Bibliothèque' })).toBeNull();
    cleanup();
    const produit: Produit = { id: 'p1', nom: 'Enduit', reference: 'END-1', categorie: 'Peinture', unite: 'm2', prix_ht: 8, taux_tva: 10, created_at: '', updated_at: '' };
    const s = setup([], { produits: [produit] });
    fireEvent.click(screen.getByRole('button', { name: 'Bibliothèque' }));
    expect(screen.getByText('Cliquez pour ajouter une prestation')).toBeTruthy();
    const item = screen.getByRole('button', { name: /Enduit/ });
    expect(item.textContent).toContain('END-1');
    expect(item.textContent).toContain('8,00\u00a0€/m2');
    fireEvent.click(item);
    expect(s.lignes).toHaveLength(1);
    expect(s.lignes[0]).toMatchObject({ description: 'Enduit', unite: 'm2', total_ht: 8, total_ttc: 8.8, cout_unitaire_ht: 0 });
    expect(screen.queryByText('Cliquez pour ajouter une prestation')).toBeNull();
  });
});

describe('document VAT and totals', () => {
  it('with no priced entry shows the profile default and no totals box', () => {
    setup([entry('S1', 'section', { taux_tva: 5.5 })]);
    expect((screen.getByLabelText('TVA du document') as HTMLSelectElement).value).toBe('10');
    expect(screen.queryByText('Total TTC')).toBeNull();
  });

  it('sets a rate on every priced entry and announces the 0% mention', () => {
    const s = setup(sample());
    const select = screen.getByLabelText('TVA du document') as HTMLSelectElement;
    expect(select.value).toBe('20');
    fireEvent.change(select, { target: { value: '0' } });
    expect(rates(s.lignes)).toEqual({ S1: 20, a: 0, SS1: 20, b: 0, S2: 20, c: 0 });
    expect(s.lignes.find((l) => l.id === 'a')?.total_ttc).toBe(100);
    expect(screen.getByText('La mention legale TVA 0% sera ajoutee aux notes.')).toBeTruthy();
  });

  it('shows options apart, and the margin in the quote form', () => {
    const lignes = sample();
    lignes[2] = { ...lignes[2]!, est_option: true };
    lignes[1] = { ...lignes[1]!, cout_unitaire_ht: 60 };
    setup(lignes);
    const box = screen.getByText('Sous-total HT hors options').parentElement!.parentElement!;
    const text = box.textContent!;
    expect(text).toContain('Sous-total HT hors options200,00\u00a0€');
    expect(text).toContain('Options HT100,00\u00a0€');
    expect(text).toContain('Sous-total HT avec options300,00\u00a0€');
    expect(text).toContain('Cout interne HT60,00\u00a0€');
    expect(text).toContain('Marge estimee140,00\u00a0€ (70.0%)');
    expect(text).toContain('TVA40,00\u00a0€');
    expect(text).toContain('Total TTC240,00\u00a0€');
  });

  it('has no margin rows in the invoice form', () => {
    const lignes = sample();
    lignes[1] = { ...lignes[1]!, cout_unitaire_ht: 60 };
    setup(lignes, { kind: 'facture' });
    expect(screen.queryByText('Marge estimee')).toBeNull();
    expect(screen.queryByText('Options HT')).toBeNull();
  });

  it('names the reduced rates and adds the mention to the notes', () => {
    const lignes = sample();
    lignes[1] = entry('a', 'ligne', { taux_tva: 10 });
    lignes[5] = entry('c', 'ligne', { taux_tva: 5.5 });
    const s = setup(lignes, { notes: 'Merci' });
    expect(screen.getByText('TVA reduite 5.5% / 10% detectee')).toBeTruthy();
    expect(screen.getByText("Le document doit contenir une certification client sur les conditions d'application.")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter la mention' }));
    expect(s.notes).toBe(`Merci\n\n${REDUCED_VAT_MENTION}`);
    expect(screen.queryByRole('button', { name: 'Ajouter la mention' })).toBeNull();
  });
});

describe('rows', () => {
  it('recomputes a line at once when its discount kind changes', () => {
    const s = setup([entry('a', 'ligne', { quantite: 2, prix_unitaire_ht: 50, remise_value: 10 })]);
    expect(s.lignes[0]?.total_ht).toBe(90);
    fireEvent.change(within(row('a')).getByLabelText('Type de remise'), { target: { value: 'amount' } });
    expect(s.lignes[0]).toMatchObject({ remise_type: 'amount', total_ht: 90, total_ttc: 108 });
    fireEvent.change(within(row('a')).getByLabelText('Remise'), { target: { value: '25' } });
    expect(s.lignes[0]).toMatchObject({ total_ht: 75, total_ttc: 90 });
    expect(row('a').textContent).toContain('75,00\u00a0€');
  });

  it('edits titles and descriptions without touching totals, keeping fields it does not edit', () => {
    const s = setup([entry('S1', 'section'), { ...entry('a', 'ligne'), avt_cumul: 40, total_ht: 123 }]);
    fireEvent.change(within(row('S1')).getByPlaceholderText('Titre de section'), { target: { value: 'Gros oeuvre' } });
    const area = within(row('a')).getByRole('textbox', { name: 'Description de la prestation' });
    area.innerHTML = 'Dalle <b>béton</b> &amp; treillis';
    fireEvent.input(area);
    expect(s.lignes[0]).toMatchObject({ description: 'Gros oeuvre' });
    expect('description_html' in s.lignes[0]!).toBe(false);
    expect(s.lignes[1]).toMatchObject({ description: 'Dalle béton & treillis', description_html: 'Dalle <b>béton</b> &amp; treillis', total_ht: 123, avt_cumul: 40 });
  });

  it('keeps the previous invoice quantity on a lone minus', () => {
    const s = setup([entry('a', 'ligne', { quantite: 3 })], { kind: 'facture' });
    fireEvent.change(within(row('a')).getByLabelText('Quantite'), { target: { value: '-' } });
    expect(s.lignes[0]?.quantite).toBe(3);
  });

  it('accepts a quantity of -2 in the quote form', () => {
    const s = setup([entry('a', 'ligne', { quantite: 3 })]);
    fireEvent.change(within(row('a')).getByLabelText('Quantite'), { target: { value: '-2' } });
    expect(s.lignes[0]).toMatchObject({ quantite: -2, total_ht: -200 });
  });
});

describe('row menu', () => {
  it('lists its items in order for a section, and fewer for a free text', () => {
    setup([entry('S1', 'section'), entry('t', 'texte')]);
    openMenu('S1');
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Rendre optionnelle',
      'Forcer le N de ligne',
      'Modifier le taux de TVA',
      'Inserer une ligne',
      'Inserer une sous-section',
      'Dupliquer la section',
      'Monter',
      'Descendre',
      'Supprimer la section',
    ]);
    expect((screen.getByRole('menuitem', { name: 'Monter' }) as HTMLButtonElement).disabled).toBe(true);
    openMenu('t');
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Rendre optionnelle',
      'Forcer le N de ligne',
      'Inserer une ligne',
      'Dupliquer la ligne',
      'Monter',
      'Descendre',
      'Supprimer la ligne',
    ]);
    expect((screen.getByRole('menuitem', { name: 'Descendre' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('closes on a choice and on a press outside', () => {
    setup(sample());
    openMenu('a');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    openMenu('a');
    choose('Monter');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a line in an optional section is an option and offers the remove label, which sets its own flag', () => {
    const lignes = sample();
    lignes[0] = { ...lignes[0]!, est_option: true };
    const s = setup(lignes);
    expect(within(row('a')).getByText('Option')).toBeTruthy();
    expect(within(row('S1')).getByText('Option')).toBeTruthy();
    expect(within(row('c')).queryByText('Option')).toBeNull();
    openMenu('a');
    choose("Retirer l'option");
    expect(s.lignes[1]?.est_option).toBe(true);
    expect(within(row('a')).getByText('Option')).toBeTruthy();
  });

  it('changes the VAT of a section block from the prompt, and ignores letters', () => {
    const s = setup(sample());
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue('5,5');
    openMenu('S1');
    choose('Modifier le taux de TVA');
    expect(prompt).toHaveBeenCalledWith('Taux de TVA a appliquer', '20');
    expect(rates(s.lignes)).toEqual({ S1: 20, a: 5.5, SS1: 20, b: 5.5, S2: 20, c: 20 });
    prompt.mockReturnValue('abc');
    openMenu('S2');
    choose('Modifier le taux de TVA');
    expect(rates(s.lignes)).toEqual({ S1: 20, a: 5.5, SS1: 20, b: 5.5, S2: 20, c: 20 });
  });

  it('forces a line number, proposing the position, and removes it on blanks; a cancel changes nothing', () => {
    const s = setup(sample());
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue(' 2.a ');
    openMenu('b');
    choose('Forcer le N de ligne');
    expect(prompt).toHaveBeenLastCalledWith('Numero de ligne force', '4');
    expect(s.lignes[3]?.numero_ligne).toBe('2.a');
    prompt.mockReturnValue(null);
    openMenu('b');
    choose('Forcer le N de ligne');
    expect(prompt).toHaveBeenLastCalledWith('Numero de ligne force', '2.a');
    expect(s.lignes[3]?.numero_ligne).toBe('2.a');
    prompt.mockReturnValue('   ');
    openMenu('b');
    choose('Forcer le N de ligne');
    expect('numero_ligne' in s.lignes[3]!).toBe(false);
  });

  it('inserts, duplicates, moves and deletes blocks', () => {
    const s = setup(sample());
    const ids = () => s.lignes.map((l) => l.id);
    openMenu('S1');
    choose('Inserer une ligne');
    expect(s.lignes[1]).toMatchObject({ type: 'ligne', unite: 'u', taux_tva: 10 });
    const inserted = s.lignes[1]!.id;
    openMenu('S1');
    choose('Inserer une sous-section');
    expect(s.lignes[1]?.type).toBe('sous_section');
    const sub = s.lignes[1]!.id;
    expect(ids().slice(2)).toEqual([inserted, 'a', 'SS1', 'b', 'S2', 'c']);
    // The new sub-section's block runs to the next sub-section: deleting it takes both lines.
    openMenu(sub);
    choose('Supprimer la sous-section');
    expect(ids()).toEqual(['S1', 'SS1', 'b', 'S2', 'c']);
    openMenu('S2');
    choose('Dupliquer la section');
    expect(s.lignes).toHaveLength(7);
    expect(s.lignes.slice(5).map((l) => l.description)).toEqual(['S2', 'c']);
    openMenu('S2');
    choose('Monter');
    expect(ids().slice(0, 5)).toEqual(['S1', 'SS1', 'S2', 'b', 'c']);
    openMenu('S1');
    choose('Supprimer la section');
    expect(ids().slice(0, 3)).toEqual(['S2', 'b', 'c']);
    expect(s.lignes).toHaveLength(5);
  });

  it('closes an open menu when another row opens its own, through the window event', () => {
    setup(sample());
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('brelane:line-menu-open', listener);
    openMenu('a');
    openMenu('c');
    window.removeEventListener('brelane:line-menu-open', listener);
    expect(seen).toEqual(['a', 'c']);
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    expect(within(row('a')).getByRole('button', { name: 'Actions de ligne' }).getAttribute('aria-expanded')).toBe('false');
    act(() => {
      window.dispatchEvent(new CustomEvent('brelane:line-menu-open', { detail: 'elsewhere' }));
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
