// The product's identity, fixed at build time (a build may override the
// publisher's details through its settings).
function setting(name: string, fallback: string): string {
  const value = (import.meta.env as Record<string, string | undefined> | undefined)?.[name];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

export const APP_VERSION = '0.1.17';
export const PRODUCT_NAME = 'BRELANE';
export const PUBLISHER_NAME = setting('VITE_PUBLISHER_NAME', 'Tolvane');
export const SUPPORT_EMAIL = setting('VITE_SUPPORT_EMAIL', 'support@brelane.fr');
/** The publisher's web site, where the terms pages live. */
export const PUBLISHER_SITE = setting('VITE_PUBLISHER_SITE', 'https://www.brelane.fr').replace(/\/+$/, '');

export const legalUrl = (doc: 'cgu' | 'cgv' | 'confidentialite'): string => `${PUBLISHER_SITE}/legal/${doc}`;
