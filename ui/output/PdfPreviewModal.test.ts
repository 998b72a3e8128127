// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PdfPreviewModal } from './PdfPreviewModal';
import { enregistrerPDF } from './saving';

const pdf = () => new Blob(['%PDF-1.4\n%%EOF\n'], { type: 'application/pdf' });

let created: string[];
let revoked: string[];
let clicked: { download: string; href: string }[];
const onClick = (e: Event) => {
  const a = e.target as HTMLAnchorElement;
  if (a.tagName === 'A') {
    clicked.push({ download: a.download, href: a.href });
    e.preventDefault();
  }
};

beforeEach(() => {
  created = [];
  revoked = [];
  clicked = [];
  const make = URL.createObjectURL.bind(URL);
  const release = URL.revokeObjectURL.bind(URL);
  vi.spyOn(URL, 'createObjectURL').mockImplementation((b: Blob | MediaSource) => {
    const url = make(b as Blob);
    created.push(url);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url: string) => {
    revoked.push(url);
    release(url);
  });
  document.addEventListener('click', onClick, true);
});

afterEach(() => {
  cleanup();
  document.removeEventListener('click', onClick, true);
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('PdfPreviewModal', () => {
  it('shows the PDF from one object address and releases it on close', () => {
    const view = render(h(PdfPreviewModal, { blob: pdf(), title: 'Aperçu devis D260001', fileName: 'Devis_D260001.pdf', onClose: () => {} }));
    expect(screen.getByText('Aperçu devis D260001')).toBeTruthy();
    expect(screen.getByText('Devis_D260001.pdf')).toBeTruthy();
    expect(created).toHaveLength(1);
    expect(document.querySelector('iframe')?.getAttribute('src')).toBe(created[0]);
    expect(screen.getByRole('button', { name: /Ouvrir/ })).toBeTruthy();
    view.unmount();
    expect(revoked).toEqual(created);
  });

  it('calls onClose from "Fermer"', () => {
    const onClose = vi.fn();
    render(h(PdfPreviewModal, { blob: pdf(), title: 't', fileName: 'f.pdf', onClose }));
    fireEvent.click(screen.getByTitle('Fermer'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('"Télécharger" downloads under the default name with no dialog, and releases that address at once', async () => {
    render(h(PdfPreviewModal, { blob: pdf(), title: 't', fileName: 'Facture_F260007.pdf', onClose: () => {} }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Télécharger/ }));
    });
    expect(clicked).toHaveLength(1);
    expect(clicked[0]?.download).toBe('Facture_F260007.pdf');
    expect(revoked).toContain(clicked[0]?.href);
  });

  it('"Ouvrir" shows the PDF in a new tab without opener and releases the address 60 seconds later', async () => {
    vi.useFakeTimers();
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    render(h(PdfPreviewModal, { blob: pdf(), title: 't', fileName: 'f.pdf', onClose: () => {} }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Ouvrir/ }));
    });
    expect(open).toHaveBeenCalledTimes(1);
    const [url, target, features] = open.mock.calls[0] ?? [];
    expect(target).toBe('_blank');
    expect(String(features)).toContain('noopener');
    expect(revoked).not.toContain(url);
    vi.advanceTimersByTime(60_000);
    expect(revoked).toContain(url);
  });

  it('saves in a browser with nothing as result', async () => {
    expect(await enregistrerPDF(new Uint8Array([37, 80, 68, 70]), 'Devis_D1.pdf')).toBeNull();
    expect(clicked.map((c) => c.download)).toEqual(['Devis_D1.pdf']);
  });
});
