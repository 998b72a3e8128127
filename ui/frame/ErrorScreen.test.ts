// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { readErrorLog } from './errorLog';
import { PageErrorBoundary } from './ErrorScreen';

function FacturesTable(): never {
  throw new Error('lignes illisibles');
}

beforeEach(() => {
  localStorage.clear();
  // React reports the caught error on the console as well; keep the output readable.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test('a page that throws is replaced by the error screen and logged with the components it was in', () => {
  render(h('nav', null, 'barre', h(PageErrorBoundary, null, h(FacturesTable))));
  expect(screen.getByText('BRELANE a rencontre une erreur')).toBeTruthy();
  expect(screen.getByText('lignes illisibles')).toBeTruthy();
  expect(screen.getByText('barre')).toBeTruthy();
  const log = readErrorLog();
  expect(log).toHaveLength(1);
  expect(log[0]).toMatchObject({ type: 'page.error', message: 'lignes illisibles', app: 'BRELANE' });
  expect(log[0]?.componentStack).toContain('FacturesTable');
});

test.each([
  ['accepted', true],
  ['refused', false],
])('copying the diagnostic with the clipboard %s', async (_, accepted) => {
  const writeText = vi.fn(() => (accepted ? Promise.resolve() : Promise.reject(new Error('refus'))));
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  const prompt = vi.fn(() => null);
  Object.defineProperty(window, 'prompt', { value: prompt, configurable: true });
  render(h(PageErrorBoundary, null, h(FacturesTable)));
  await act(async () => fireEvent.click(screen.getByText('Copier le diagnostic')));
  const copied = JSON.parse(String((writeText.mock.calls[0] as unknown[] | undefined)?.[0])) as { message: string };
  expect(copied.message).toBe('lignes illisibles');
  if (accepted) {
    expect(screen.getByText('Diagnostic copie')).toBeTruthy();
    expect(prompt).not.toHaveBeenCalled();
  } else {
    expect(prompt).toHaveBeenCalledWith('Diagnostic a transmettre au support', expect.stringContaining('"message": "lignes illisibles"'));
    expect(screen.getByText('Copier le diagnostic')).toBeTruthy();
  }
});
