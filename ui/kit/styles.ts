// Class names of the shared dialogs, on the theme's colours (main colour shades and surfaces).
const buttonBase =
  'inline-flex items-center justify-center gap-2 rounded-lg px-4 py-2 text-sm font-semibold text-white disabled:cursor-not-allowed disabled:opacity-60';
export const primaryButton = `${buttonBase} bg-primary-600 hover:bg-primary-700`;
// amber-600 under white text falls short of the contrast ratio of 4.5.
export const amberButton = `${buttonBase} bg-amber-700 hover:bg-amber-800`;
export const redButton = `${buttonBase} bg-red-600 hover:bg-red-700`;
export const secondaryButton =
  'inline-flex items-center justify-center gap-2 rounded-lg border border-line bg-surface px-4 py-2 text-sm font-medium text-ink hover:bg-app disabled:cursor-not-allowed disabled:opacity-60';
/** A field without a width of its own, for the short ones (a rate, a quantity). */
export const fieldBox =
  'rounded-lg border border-line bg-surface px-3 py-2 text-sm text-ink focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-100';
export const fieldInput = `w-full ${fieldBox}`;
export const fieldLabel = 'mb-1 block text-xs font-medium text-muted';

/** A list column that only wide screens show, so that the table fits a laptop screen without sideways scrolling. */
export const secondaryColumn = 'hidden 2xl:table-cell';
