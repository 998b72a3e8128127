// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { UPDATE_AVAILABLE_EVENT, UPDATE_ERROR_EVENT, type UpdateProgressEvent } from './shell';
import { UpdateBanner } from './UpdateBanner';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// An offer whose download the test drives event by event.
function offerControl() {
  let emit: (e: UpdateProgressEvent) => void = () => undefined;
  let finish: () => void = () => undefined;
  let fail: (e: Error) => void = () => undefined;
  const downloadAndInstall = vi.fn(
    (onEvent: (e: UpdateProgressEvent) => void) =>
      new Promise<void>((resolve, reject) => {
        emit = onEvent;
        finish = resolve;
        fail = reject;
      }),
  );
  const announce = () =>
    act(() => {
      window.dispatchEvent(
        new CustomEvent(UPDATE_AVAILABLE_EVENT, { detail: { version: '0.1.18', body: 'Nouveautés du mois', downloadAndInstall } }),
      );
    });
  return {
    announce,
    downloadAndInstall,
    emit: (e: UpdateProgressEvent) => act(() => emit(e)),
    finish: () => act(async () => finish()),
    fail: () => act(async () => fail(new Error('signature invalide'))),
  };
}

const banner = () => document.querySelector('[data-testid="update-banner"]');

describe('UpdateBanner', () => {
  test('offer, download with its percentage, then ready to restart', async () => {
    render(h(UpdateBanner));
    expect(banner()).toBeNull();
    const o = offerControl();
    o.announce();
    expect(screen.getByText('Mise à jour — v0.1.18')).toBeTruthy();
    expect(screen.getByText('Nouveautés du mois')).toBeTruthy();
    expect(screen.getByText('Téléchargement en arrière-plan — vous pouvez continuer à travailler.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    expect(banner()?.getAttribute('data-state')).toBe('downloading');
    expect(screen.getByText('Téléchargement…')).toBeTruthy();
    expect(screen.getByText('Votre travail est sauvegardé, continuez normalement.')).toBeTruthy();
    expect(screen.getByTestId('update-percent').textContent).toBe('0 %');
    o.emit({ event: 'Started', data: { contentLength: 400 } });
    o.emit({ event: 'Progress', data: { chunkLength: 100 } });
    expect(screen.getByTestId('update-percent').textContent).toBe('25 %');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('25');
    o.emit({ event: 'Finished' });
    expect(screen.getByTestId('update-percent').textContent).toBe('100 %');
    await o.finish();

    expect(screen.getByText('Prête à installer !')).toBeTruthy();
    expect(screen.getByText('✅ Téléchargé. Redémarrez pour appliquer la mise à jour.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Plus tard' }));
    expect(banner()).toBeNull();
    expect(o.downloadAndInstall).toHaveBeenCalledTimes(1);
  });

  test('a failed download shows the error, then the offer again after 3 seconds', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    render(h(UpdateBanner));
    const o = offerControl();
    o.announce();
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    await o.fail();
    expect(screen.getByText('Erreur de téléchargement')).toBeTruthy();
    expect(screen.getByText('Impossible de télécharger. Réessayez plus tard.')).toBeTruthy();
    act(() => vi.advanceTimersByTime(3000));
    expect(banner()?.getAttribute('data-state')).toBe('available');
  });

  test('a failed forced check shows the error for 4 seconds, then nothing', () => {
    vi.useFakeTimers();
    render(h(UpdateBanner));
    act(() => void window.dispatchEvent(new CustomEvent(UPDATE_ERROR_EVENT)));
    expect(screen.getByText('Erreur de téléchargement')).toBeTruthy();
    act(() => vi.advanceTimersByTime(3999));
    expect(banner()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(banner()).toBeNull();
  });

  test('"Plus tard" hides the offer until the next one; the restart falls back to reloading', async () => {
    render(h(UpdateBanner));
    const o = offerControl();
    o.announce();
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(banner()).toBeNull();
    o.announce();
    expect(banner()?.getAttribute('data-state')).toBe('available');
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    await o.finish();
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Redémarrer maintenant' })));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
