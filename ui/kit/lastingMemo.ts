// Values derived from the store that outlive the page showing them: coming back to a list whose
// data did not change derives nothing again.
import { useMemo } from 'react';

const kept = new Map<string, { deps: readonly unknown[]; value: unknown }>();

const sameDeps = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((d, i) => Object.is(d, b[i]));

/** `useMemo` whose last value, named, is kept for the next mount while its dependencies stay the same. */
export function useLastingMemo<T>(name: string, compute: () => T, deps: readonly unknown[]): T {
  return useMemo(
    () => {
      const last = kept.get(name);
      if (last && sameDeps(last.deps, deps)) return last.value as T;
      const value = compute();
      kept.set(name, { deps, value });
      return value;
    },
    // The dependencies are the caller's, as for useMemo.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [name, ...deps],
  );
}

/** Forgets every kept value (tests, and a new session). */
export function forgetLastingMemos() {
  kept.clear();
}
