// Saving the numbering tab: both counters first, then both configurations.
import { dbSetCompteur } from '../core/dbCounters';
import { saveNumberingConfig, type NumberingConfig } from '../core/numbering';
import { currentCounterKey, numberingPatternProblem } from './rules';

export type EditedKind = 'devis' | 'factures';
export const EDITED_KINDS: readonly EditedKind[] = ['devis', 'factures'];

const KIND_TITLES: Record<EditedKind, string> = { devis: 'Devis', factures: 'Factures' };

/** A format that cannot number documents, or a counter refusal, leaves everything as it was. */
export async function saveCounters(
  configs: Record<EditedKind, NumberingConfig>,
  counters: Record<EditedKind, number>,
  today: Date = new Date(),
): Promise<void> {
  for (const k of EDITED_KINDS) {
    const problem = numberingPatternProblem(configs[k].pattern);
    if (problem) throw new Error(`${KIND_TITLES[k]} : ${problem}`);
  }
  await Promise.all(EDITED_KINDS.map((k) => dbSetCompteur(currentCounterKey(k, configs[k], today), counters[k])));
  for (const k of EDITED_KINDS) saveNumberingConfig(k, configs[k]);
}
