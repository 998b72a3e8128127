// The fixed blocks: checklist, RPC diagnostic, compliance statement, support guide.
import { Section } from './parts';
import { CHECKLIST, COMPLIANCE, COMPLIANCE_NOTE, GUIDE } from './texts';
import type { RpcCheck } from './types';

const levelClass = {
  ok: 'border-green-200 bg-green-50 text-green-800 dark:border-green-800 dark:bg-green-950/40 dark:text-green-200',
  warning: 'border-amber-200 bg-amber-50 text-amber-900 dark:border-amber-800 dark:bg-amber-950/40 dark:text-amber-100',
};

export function Checklist() {
  return (
    <Section title="Diagnostic commercialisation">
      <ul className="grid gap-2 md:grid-cols-3">
        {CHECKLIST.map((item) => (
          <li key={item.id} className={`rounded-lg border p-3 text-sm ${levelClass[item.level]}`} data-level={item.level}>
            <p className="font-semibold">{item.title}</p>
            <p className="mt-1 text-xs">{item.text}</p>
          </li>
        ))}
      </ul>
    </Section>
  );
}

export function RpcDiagnostic({ checks }: { checks: readonly RpcCheck[] }) {
  return (
    <Section title="Diagnostic RPC">
      <ul className="space-y-1 text-sm">
        {checks.map((c) => (
          <li key={c.name} className="flex flex-wrap gap-2">
            <span className={c.ok ? 'font-semibold text-green-700 dark:text-green-400' : 'font-semibold text-red-700 dark:text-red-300'}>
              {c.ok ? 'OK' : 'ERREUR'}
            </span>
            <span className="font-mono text-ink">{c.name}</span>
            <span className="text-muted">{c.text}</span>
          </li>
        ))}
      </ul>
    </Section>
  );
}

export function Compliance() {
  return (
    <Section title="Conformite logiciel Brelane">
      <ul className="grid gap-2 md:grid-cols-2">
        {COMPLIANCE.map((g) => (
          <li key={g.title} className="rounded-lg border border-line bg-app p-3 text-sm">
            <p className="font-semibold text-ink">{g.title}</p>
            <p className="mt-1 text-xs text-muted">{g.detail}</p>
          </li>
        ))}
      </ul>
      <p className="mt-3 text-xs text-muted">{COMPLIANCE_NOTE}</p>
    </Section>
  );
}

export function SupportGuide() {
  return (
    <Section title="Guide SAV rapide">
      <ul className="grid gap-2 md:grid-cols-2">
        {GUIDE.map((g) => (
          <li key={g.title} className="rounded-lg border border-line bg-app p-3 text-sm">
            <p className="font-semibold text-ink">{g.title}</p>
            <p className="mt-1 text-xs text-muted">{g.symptom}</p>
            <p className="mt-1 text-xs text-ink">Verifier : {g.check}</p>
            <p className="mt-1 text-xs text-ink">Correction : {g.correction}</p>
          </li>
        ))}
      </ul>
    </Section>
  );
}
