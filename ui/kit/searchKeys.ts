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
  // The fields are one per line: a text holding a line break is matched field by field, so
  // that a match never spans two fields.
  if (q.includes('\n')) return key.split('\n').some((field) => field.includes(q));
  return key.includes(q);
}

