// The chosen account's company profile, as support may correct it.
import { fieldInput, fieldLabel } from '../kit';
import { confirmProfile, savedProfile } from './confirmations';
import { label, smallPrimary } from './parts';
import * as rpc from './rpc';
import { PROFILE_FIELDS, profilePatch } from './rules';
import type { OperatorConsole } from './useOperatorConsole';

export function ProfileEditor({ c }: { c: OperatorConsole }) {
  const save = () => {
    const account = c.selected;
    if (!account) return c.refuse("Selectionne d'abord un utilisateur.");
    const patch = profilePatch(c.form);
    c.ask('profile', confirmProfile(account.email), async () => {
      await rpc.adminUpdateUserProfile(account.id, patch);
      await c.readSheet(account);
      return savedProfile(account.email);
    });
  };
  return (
    <div>
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
        {PROFILE_FIELDS.map((f) => {
          const id = `profil-${f.key}`;
          const value = c.form[f.key];
          if (f.kind === 'box')
            return (
              <label key={f.key} htmlFor={id} className="flex items-center gap-2 self-end py-2 text-sm text-ink">
                <input
                  id={id}
                  type="checkbox"
                  checked={value === true}
                  onChange={(e) => c.setForm({ ...c.form, [f.key]: e.target.checked })}
                />
                {f.label}
              </label>
            );
          return (
            <div key={f.key}>
              <label htmlFor={id} className={fieldLabel}>
                {f.label}
              </label>
              <input
                id={id}
                className={fieldInput}
                type={f.kind === 'number' ? 'number' : 'text'}
                step={f.kind === 'number' ? 'any' : undefined}
                value={typeof value === 'string' ? value : ''}
                onChange={(e) => c.setForm({ ...c.form, [f.key]: e.target.value })}
              />
            </div>
          );
        })}
      </div>
      <div className="mt-3 flex justify-end">
        <button type="button" className={smallPrimary} disabled={c.busy !== null} onClick={save}>
          {label(c.busy, 'profile', 'Enregistrer')}
        </button>
      </div>
    </div>
  );
}
