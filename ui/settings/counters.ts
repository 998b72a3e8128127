// Saving the numbering tab: both counters first, then both configurations.
import { dbSetCompteur } from '../core/dbCounters';
import { numberingConfigProblem, saveNumberingConfig, settingsOf, type NumberingConfig } from '../core/numbering';
import { currentCounterKey } from './rules';

export type EditedKind = 'devis' | 'factures';
export const EDITED_KINDS: readonly EditedKind[] = ['devis', 'factures'];

/** A format that cannot number documents, or a counter refusal, leaves everything as it was. */
export async function saveCounters(
  configs: Record<EditedKind, NumberingConfig>,
  counters: Record<EditedKind, number>,
  today: Date = new Date(),
): Promise<void> {
  // The settings the server would refuse: nothing is written.
  for (const k of EDITED_KINDS) {
    const problem = numberingConfigProblem({ [k]: settingsOf(configs[k]) });
    if (problem) throw new Error(problem);
  }
  await Promise.all(EDITED_KINDS.map((k) => dbSetCompteur(currentCounterKey(k, configs[k], today), counters[k])));
  for (const k of EDITED_KINDS) saveNumberingConfig(k, configs[k]);
}
