// Identifiers made in the interface (lines, deposits) and timestamps.

const ALPHABET = 'useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict';

export function randomBytes(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  globalThis.crypto.getRandomValues(bytes);
  return bytes;
}

/** A random identifier drawn from the secure random source (64-character alphabet). */
export function newId(size = 21): string {
  const bytes = randomBytes(size);
  let id = '';
  for (let i = size - 1; i >= 0; i--) id += ALPHABET[(bytes[i] ?? 0) & 63];
  return id;
}

/** The current time, ISO-8601 in UTC with milliseconds. */
export function nowIso(): string {
  return new Date().toISOString();
}
