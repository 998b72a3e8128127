// The operators: adding one, switching one's access off or on again.
import { useState } from 'react';
import { fieldBox } from '../kit';
import { addedOperator, confirmAddOperator, confirmToggleOperator, toggledOperator } from './confirmations';
import { Section, bodyCell, emptyText, headCell, label, smallButton, smallPrimary, tableClass } from './parts';
import * as rpc from './rpc';
import { checkOperatorEmail, checkToggle } from './rules';
import type { OperatorRole } from './types';
import type { OperatorConsole } from './useOperatorConsole';

const ROLES: { value: OperatorRole; label: string }[] = [
  { value: 'support', label: 'Support (assistance)' },
  { value: 'owner', label: 'Propriétaire (accès complet)' },
];

export function OperatorsSection({ c, selfEmail }: { c: OperatorConsole; selfEmail: string | null }) {
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<OperatorRole>('support');
  const idle = c.busy === null;

  const add = () => {
    const checked = checkOperatorEmail(email);
    if (!checked.ok) return c.refuse(checked.error);
    const address = checked.value;
    c.ask('add-admin', confirmAddOperator(address, role), async () => {
      await rpc.adminUpsertAdminUser(address, role);
      setEmail('');
      return addedOperator(address, role);
    });
  };

  return (
    <Section title="Administrateurs Brelane">
      <p className="mb-3 text-sm text-muted">
        Ces acces sont verifies cote Supabase dans <code className="font-mono text-ink">public.admin_users</code>. Ajouter un
        admin donne acces au back-office SAV.
      </p>
      <div className="mb-4 flex flex-wrap items-center gap-2">
        <input
          className={`${fieldBox} min-w-[16rem] flex-1`}
          type="email"
          placeholder="email admin"
          aria-label="email admin"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
        <select className={fieldBox} aria-label="Role" value={role} onChange={(e) => setRole(e.target.value as OperatorRole)}>
          {ROLES.map((r) => (
            <option key={r.value} value={r.value}>
              {r.label}
            </option>
          ))}
        </select>
        <button type="button" className={smallPrimary} disabled={!idle} onClick={add}>
          {label(c.busy, 'add-admin', 'Ajouter')}
        </button>
      </div>
      {c.admins.length === 0 ? (
        <p className={emptyText}>Aucun admin retourne. Execute la migration admin_users si besoin.</p>
      ) : (
        <div className="overflow-x-auto">
          <table className={tableClass}>
            <thead>
              <tr>
                <th className={headCell}>Email</th>
                <th className={headCell}>Role</th>
                <th className={headCell}>Statut</th>
                <th className={headCell}>Action</th>
              </tr>
            </thead>
            <tbody>
              {c.admins.map((a) => {
                const key = `toggle:${a.email}`;
                const toggle = () => {
                  const checked = checkToggle(a, selfEmail);
                  if (!checked.ok) return c.refuse(checked.error);
                  const next = checked.value;
                  c.ask(key, confirmToggleOperator(a.email, next), async () => {
                    await rpc.adminToggleAdminUser(a.email, next);
                    return toggledOperator(a.email, next);
                  });
                };
                return (
                  <tr key={a.email}>
                    <td className={`${bodyCell} break-all`}>{a.email}</td>
                    <td className={bodyCell}>{a.role}</td>
                    <td className={bodyCell}>
                      <span className={a.actif ? 'font-medium text-green-700 dark:text-green-400' : 'font-medium text-muted'}>
                        {a.actif ? 'Actif' : 'Desactive'}
                      </span>
                    </td>
                    <td className={bodyCell}>
                      <button type="button" className={smallButton} disabled={!idle} onClick={toggle}>
                        {label(c.busy, key, a.actif ? 'Desactiver' : 'Reactiver')}
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Section>
  );
}
