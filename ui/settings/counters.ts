// Saving the numbering tab: both counters first, then both configurations.
import { dbSetCompteur } from '../core/dbCounters';
import { saveNumberingConfig, type NumberingConfig } from '../core/numbering';
import { currentCounterKey } from './rules';

export type EditedKind = 'devis' | 'factures';
export const EDITED_KINDS: readonly EditedKind[] = ['devis', 'factures'];

/** A counter refusal leaves both configurations as they were. */
export async function saveCounters(
  configs: Record<EditedKind, NumberingConfig>,
  counters: Record<EditedKind, number>,
  today: Date = new Date(),
): Promise<void> {
  await Promise.all(EDITED_KINDS.map((k) => dbSetCompteur(currentCounterKey(k, configs[k], today), counters[k])));
  for (const k of EDITED_KINDS) saveNumberingConfig(k, configs[k]);
}
