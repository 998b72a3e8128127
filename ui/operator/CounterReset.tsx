// Setting a numbering counter of the chosen account, when its numbers jam.
import { useState } from 'react';
import { fieldBox } from '../kit';
import { confirmCounter, counterDone } from './confirmations';
import { label, smallAmber } from './parts';
import * as rpc from './rpc';
import { checkCounterValue } from './rules';
import type { OperatorConsole } from './useOperatorConsole';

export function CounterReset({ c }: { c: OperatorConsole }) {
  const [cle, setCle] = useState<'factures' | 'devis'>('factures');
  const reset = () => {
    const account = c.selected;
    const checked = checkCounterValue(account?.id ?? null, c.counterValue);
    if (!checked.ok || !account) return c.refuse(checked.ok ? '' : checked.error);
    const valeur = checked.value;
    c.ask('counter', confirmCounter(cle, valeur), async () => {
      const done = await rpc.adminResetCompteur(account.id, cle, valeur);
      c.setCounterValue('');
      await c.readSheet(account);
      return counterDone(done.cle, done.valeur_avant, done.valeur_apres);
    });
  };
  return (
    <div className="space-y-3">
      <p className="text-sm text-muted">A utiliser seulement si la creation de devis/facture bloque a cause d'une numerotation incoherente.</p>
      <div className="flex flex-wrap gap-2">
        <select className={fieldBox} aria-label="Compteur" value={cle} onChange={(e) => setCle(e.target.value as 'factures' | 'devis')}>
          <option value="factures">factures</option>
          <option value="devis">devis</option>
        </select>
        <input
          className={`${fieldBox} w-32`}
          type="number"
          min={0}
          step={1}
          placeholder="valeur"
          aria-label="valeur"
          value={c.counterValue}
          onChange={(e) => c.setCounterValue(e.target.value)}
        />
        <button type="button" className={smallAmber} disabled={c.busy !== null} onClick={reset}>
          {label(c.busy, 'counter', 'Recaler')}
        </button>
      </div>
    </div>
  );
}
