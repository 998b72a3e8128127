// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { INSTALL_DISMISSED_KEY, InstallPrompt } from './InstallPrompt';

function screenWidth(narrow: boolean, standalone = false) {
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    value: (q: string) => ({ matches: q.includes('max-width') ? narrow : q.includes('standalone') ? standalone : false }),
  });
}

function offer(outcome: 'accepted' | 'dismissed' = 'accepted') {
  const event = Object.assign(new Event('beforeinstallprompt', { cancelable: true }), {
    prompt: vi.fn(() => Promise.resolve()),
    userChoice: Promise.resolve({ outcome }),
  });
  act(() => void window.dispatchEvent(event));
  return event;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  delete window.__tolvaneShell;
});

test('on a narrow screen the offer shows; "Installer" opens the browser prompt and an accepted one hides it', async () => {
  screenWidth(true);
  render(h(InstallPrompt));
  expect(screen.queryByText('Installer Brelane')).toBeNull();
  const event = offer('accepted');
  expect(event.defaultPrevented).toBe(true);
  expect(screen.getByText("Accès direct depuis l'écran d'accueil.")).toBeTruthy();
  await act(async () => fireEvent.click(screen.getByText('Installer')));
  expect(event.prompt).toHaveBeenCalledOnce();
  expect(screen.queryByText('Installer Brelane')).toBeNull();
});

test('"Masquer" remembers the choice: no offer on the next start', () => {
  screenWidth(true);
  const first = render(h(InstallPrompt));
  offer();
  fireEvent.click(screen.getByText('Masquer'));
  expect(localStorage.getItem(INSTALL_DISMISSED_KEY)).toBe('1');
  first.unmount();
  render(h(InstallPrompt));
  offer();
  expect(screen.queryByText('Installer Brelane')).toBeNull();
});

test.each([
  ['a wide screen', () => screenWidth(false)],
  ['an installed application', () => screenWidth(true, true)],
  ['the desktop shell', () => (screenWidth(true), (window.__tolvaneShell = {}))],
])('never on %s', (_, setUp) => {
  setUp();
  render(h(InstallPrompt));
  offer();
  expect(screen.queryByText('Installer Brelane')).toBeNull();
});
