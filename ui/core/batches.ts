// Large writes go to the backend in several requests: one request holds every
// other account's writes while it runs, so the backend refuses a body past
// its budget (1 MB by default) and asks for smaller batches.

export interface BatchLimits {
  maxRows: number;
  /** Bytes of the request's JSON body. */
  maxBytes: number;
}

/** Below the backend's default budget, with room for the array's punctuation. */
export const WRITE_BATCH: BatchLimits = { maxRows: 500, maxBytes: 750_000 };

const encoder = new TextEncoder();

/**
 * The rows cut, in order, into batches of at most `maxRows` rows whose JSON
 * array stays within `maxBytes`; a row larger than that alone goes in a batch
 * of its own (the backend says so if it is too large).
 */
export function writeBatches<T>(rows: readonly T[], limits: BatchLimits = WRITE_BATCH): T[][] {
  const batches: T[][] = [];
  let current: T[] = [];
  let bytes = 2; // "[]"
  for (const row of rows) {
    const size = encoder.encode(JSON.stringify(row)).length + 1; // and its comma
    if (current.length > 0 && (current.length >= limits.maxRows || bytes + size > limits.maxBytes)) {
      batches.push(current);
      current = [];
      bytes = 2;
    }
    current.push(row);
    bytes += size;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}
