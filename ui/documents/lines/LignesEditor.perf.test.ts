// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement as h, Profiler, useState, type ProfilerOnRenderCallback } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import type { Ligne } from '../../core';
import { LignesEditor } from './LignesEditor';
import { withTotals } from './lineOperations';

// Every priced row and free text draws one description editor: counting the editor's
// renders counts the rows that drew again.
const drawn = vi.hoisted(() => ({ count: 0 }));
vi.mock('./RichTextEditor', () => ({
  RichTextEditor: () => {
    drawn.count++;
    return null;
  },
}));

afterEach(cleanup);

/** 500 entries: 25 sections of a title and 19 priced lines. */
function bigDocument(): Ligne[] {
  const lignes: Ligne[] = [];
  for (let s = 0; s < 25; s++) {
    lignes.push({ id: `S${s}`, type: 'section', description: `Section ${s}`, quantite: 1, unite: '', prix_unitaire_ht: 0, taux_tva: 20, total_ht: 0, total_ttc: 0 });
    for (let l = 0; l < 19; l++) {
      lignes.push(withTotals({ id: `L${s}-${l}`, type: 'ligne', description: 'x', quantite: 1, unite: 'u', prix_unitaire_ht: 10 + l, taux_tva: 20, total_ht: 0, total_ttc: 0 }));
    }
  }
  return lignes;
}

it('editing one line of a 500-entry document draws that row again and no other', () => {
  const commits: { phase: string; actual: number; base: number }[] = [];
  const onRender: ProfilerOnRenderCallback = (_id, phase, actual, base) => commits.push({ phase, actual, base });
  let current: Ligne[] = [];
  function Host() {
    const [lignes, setLignes] = useState(bigDocument);
    current = lignes;
    return h(Profiler, { id: 'editor', onRender }, h(LignesEditor, { kind: 'devis', lignes, onChange: setLignes, profil: null, produits: [] }));
  }
  render(h(Host));
  expect(drawn.count).toBe(475);

  const row = (id: string) => document.querySelector(`tr[data-ligne-id="${id}"]`) as HTMLElement;
  drawn.count = 0;
  commits.length = 0;
  fireEvent.change(within(row('L12-7')).getByLabelText('Quantite'), { target: { value: '3' } });
  expect(current.find((l) => l.id === 'L12-7')).toMatchObject({ quantite: 3, total_ht: 51 });
  expect(drawn.count).toBe(1);
  const edit = commits.at(-1)!;

  drawn.count = 0;
  fireEvent.change(within(row('L3-2')).getByLabelText('Unite'), { target: { value: 'm2' } });
  expect(drawn.count).toBe(1);

  // A line added at the end draws itself and the row that was last (it can now move down), no other.
  drawn.count = 0;
  fireEvent.click(screen.getByRole('button', { name: 'Ligne prestation' }));
  expect(current).toHaveLength(501);
  expect(drawn.count).toBe(2);

  // Making a section optional draws its own rows again (their option state changed), not the others.
  drawn.count = 0;
  fireEvent.click(within(row('S4')).getByRole('button', { name: 'Actions de ligne' }));
  act(() => {
    fireEvent.click(within(document.querySelector('[role="menu"]') as HTMLElement).getByRole('menuitem', { name: 'Rendre optionnelle' }));
  });
  expect(drawn.count).toBe(19);

  // For the record: the profiler's time of the edit's commit beside its estimate for the whole tree.
  console.info(
    `edit of one line among 500: commit ${edit.actual.toFixed(2)} ms, whole tree ${edit.base.toFixed(2)} ms (ratio ${(edit.actual / edit.base).toFixed(3)})`,
  );
});
