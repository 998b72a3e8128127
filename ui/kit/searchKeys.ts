// Search keys of the list pages: built once per row when the data changes, read at each keystroke.
/** The text a list search reads: the searched fields of a row, lower-cased, one per line. */
export function searchKey(values: readonly unknown[]): string {
  return values
    .filter((v) => v != null)
    .map((v) => String(v).toLowerCase())
    .join('\n');
}

/** Whether the typed text, lower-cased, occurs in one of the searched fields. */
export function matchesSearch(key: string, typed: string): boolean {
  const q = typed.toLowerCase();
  if (q === '') return true;
  // A line break never reaches the search field, so a match never spans two fields.
  return key.includes(q);
}

