// Default file names of the quote and invoice PDFs.
import { displayNumber } from '../core/drafts';
import type { Devis, Facture } from '../core/records';

// What a UTF-8 character becomes when its bytes are read back as Windows-1252.
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d, 0x017e, 0x0178,
];

function misread(char: string): string {
  const bytes = new TextEncoder().encode(char);
  return Array.from(bytes, (b) => String.fromCodePoint(b >= 0x80 && b < 0xa0 ? (CP1252_HIGH[b - 0x80] ?? b) : b)).join('');
}

// Applied one after another, in this order.
const REPAIRS: readonly [string, string][] = [
  ...['É', 'ê', 'è', 'é', 'à', 'â', 'ô', 'ç', 'î', 'ï', 'ù', 'û', '°', '·'].map((c): [string, string] => [misread(c), c]),
  [misread('\u00a0'), ' '],
  [misread('\u2014'), '-'],
  [misread('\u2013'), '-'],
  ...['€', '✓', 'œ'].map((c): [string, string] => [misread(c), c]),
];

/** Puts back accented characters whose UTF-8 bytes were read as Windows-1252. */
export function repairText(text: string): string {
  let out = text;
  for (const [damaged, good] of REPAIRS) out = out.split(damaged).join(good);
  return out;
}

/** A text made safe as a file name: no accents, no reserved characters, "_" for spaces, 120 characters at most. */
export function safeFileName(text: string): string {
  const cleaned = repairText(text)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    // eslint-disable-next-line no-control-regex
    .replace(/[<>:/\\|?*"\u0000-\u001f]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '')
    .replace(/ /g, '_');
  return Array.from(cleaned).slice(0, 120).join('');
}

export function devisPdfFileName(devis: Pick<Devis, 'numero'>): string {
  return `Devis_${safeFileName(displayNumber(devis.numero))}.pdf`;
}

export function facturePdfFileName(facture: Pick<Facture, 'numero' | 'avoir_de'>): string {
  const kind = facture.avoir_de ? 'Avoir' : 'Facture';
  return `${kind}_${safeFileName(displayNumber(facture.numero))}.pdf`;
}
