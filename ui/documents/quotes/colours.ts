// Colour classes of the margin, score and invoicing figures.
import type { Classe } from '../../core';
import type { Classe3 } from './derived';

export const CLASSE_TEXT: Record<Classe, string> = { green: 'text-green-700', amber: 'text-amber-700', red: 'text-red-700' };
export const CLASSE_BADGE: Record<Classe, string> = {
  green: 'bg-green-100 text-green-700',
  amber: 'bg-amber-100 text-amber-700',
  red: 'bg-red-100 text-red-700',
};
export const PROGRESS_BADGE: Record<Classe3, string> = {
  green: 'bg-green-100 text-green-700',
  blue: 'bg-blue-100 text-blue-700',
  amber: 'bg-amber-100 text-amber-700',
};
export const PROGRESS_BAR: Record<Classe3, string> = { green: 'bg-green-500', blue: 'bg-blue-500', amber: 'bg-amber-500' };
