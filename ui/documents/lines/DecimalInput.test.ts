// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { DecimalInput } from './DecimalInput';
import type { DocumentKind } from './variants';

afterEach(cleanup);

/** A field whose reported values are kept as a real form would keep them. */
function setup(kind: DocumentKind, initial: number, bounds: { min?: number; max?: number } = {}) {
  const reports: number[] = [];
  let setOutside: (n: number) => void = () => {};
  function Host() {
    const [value, setValue] = useState(initial);
    setOutside = setValue;
    return h(DecimalInput, {
      'aria-label': 'champ',
      kind,
      value,
      ...bounds,
      onChange: (n: number) => {
        reports.push(n);
        setValue(n);
      },
    });
  }
  render(h(Host));
  const input = screen.getByLabelText('champ') as HTMLInputElement;
  const type = (text: string) => fireEvent.change(input, { target: { value: text } });
  return { input, reports, type, outside: (n: number) => act(() => setOutside(n)) };
}

describe('invoice form behaviour', () => {
  it('shows a comma, reads the first comma or point, clamps to the bounds', () => {
    const f = setup('facture', 2.5, { min: 0, max: 5 });
    expect(f.input.value).toBe('2,5');
    f.type('1,25');
    f.type('7');
    f.type('-3');
    expect(f.reports).toEqual([1.25, 5, 0]);
  });

  it('keeps the stored value on a lone minus and rewrites it on leaving', () => {
    const f = setup('facture', 3, { min: 0 });
    fireEvent.focus(f.input);
    f.type('-');
    expect(f.reports).toEqual([]);
    expect(f.input.value).toBe('-');
    fireEvent.blur(f.input);
    expect(f.input.value).toBe('3');
  });

  it('drops other characters as they are typed and keeps the text being typed', () => {
    const f = setup('facture', 0, { min: 0 });
    f.type('1a2,');
    expect(f.input.value).toBe('12,');
    expect(f.reports).toEqual([12]);
    f.type('12,5');
    expect(f.input.value).toBe('12,5');
  });

  it('rewrites the text on an outside change, even with the focus', () => {
    const f = setup('facture', 1);
    fireEvent.focus(f.input);
    f.outside(8.75);
    expect(f.input.value).toBe('8,75');
  });

  it('shows nothing for what is not a number', () => {
    const f = setup('facture', Number.NaN);
    expect(f.input.value).toBe('');
  });
});

describe('quote form behaviour', () => {
  it('shows nothing for 0 and accepts a negative quantity', () => {
    const f = setup('devis', 0);
    expect(f.input.value).toBe('');
    f.type('-');
    f.type('-2');
    expect(f.reports).toEqual([-2]);
    expect(f.input.value).toBe('-2');
  });

  it('refuses a keystroke that breaks the number shape', () => {
    const f = setup('devis', 1.5);
    f.type('1,5a');
    f.type('1,5,');
    expect(f.input.value).toBe('1,5');
    expect(f.reports).toEqual([]);
  });

  it('reports 0 for an empty text, and parses, reports and rewrites on leaving', () => {
    const f = setup('devis', 4);
    fireEvent.focus(f.input);
    f.type('');
    expect(f.reports).toEqual([0]);
    f.type('-');
    fireEvent.blur(f.input);
    expect(f.reports).toEqual([0, 0]);
    expect(f.input.value).toBe('');
    fireEvent.focus(f.input);
    f.type('3.');
    fireEvent.blur(f.input);
    expect(f.reports).toEqual([0, 0, 3, 3]);
    expect(f.input.value).toBe('3');
  });

  it('keeps a bound on the discount', () => {
    const f = setup('devis', 0, { min: 0 });
    f.type('-5');
    expect(f.reports).toEqual([0]);
  });

  it('rewrites on outside changes only while the field is left alone', () => {
    const f = setup('devis', 1);
    fireEvent.focus(f.input);
    f.type('1,');
    f.outside(9);
    expect(f.input.value).toBe('1,');
    fireEvent.blur(f.input);
    f.outside(6.5);
    expect(f.input.value).toBe('6,5');
  });
});
