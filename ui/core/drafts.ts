// Provisional numbers of documents that are still drafts.
import { randomBytes } from './ids';

const BASE36 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';

export function makeDraftNumber(prefix = 'BROUILLON'): string {
  const stamp = Date.now().toString(36).toUpperCase();
  // 252 = 7 × 36: bytes above it are dropped so that every character is equally likely.
  let suffix = '';
  while (suffix.length < 5) {
    for (const b of randomBytes(8)) {
      if (b < 252 && suffix.length < 5) suffix += BASE36[b % 36];
    }
  }
  return `${prefix}-${stamp}-${suffix}`;
}

export function isDraftNumber(numero: string | null | undefined): boolean {
  if (numero == null) return true;
  const n = String(numero);
  return n === '' || n === 'BROUILLON' || n.startsWith('BROUILLON-');
}

export function displayNumber(numero: string | null | undefined): string {
  return isDraftNumber(numero) ? 'Brouillon non numéroté' : String(numero);
}
