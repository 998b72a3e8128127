// Pieces the quote and invoice screens share: the form's three tabs and the
// text blocks of the detail views.

export type DocumentTab = 'prestations' | 'acomptes' | 'conditions';

export function DocumentTabs({ tab, onTab, acomptes }: { tab: DocumentTab; onTab: (tab: DocumentTab) => void; acomptes: number }) {
  const tabs: readonly (readonly [DocumentTab, string])[] = [
    ['prestations', 'Prestations'],
    ['acomptes', `Acomptes${acomptes > 0 ? ` (${acomptes})` : ''}`],
    ['conditions', 'Conditions & CGV'],
  ];
  return (
    <div className="flex gap-1 border-b border-line" role="tablist">
      {tabs.map(([id, label]) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={tab === id}
          className={`-mb-px border-b-2 px-3 py-2 text-sm font-medium ${tab === id ? 'border-primary-600 text-primary-700' : 'border-transparent text-muted'}`}
          onClick={() => onTab(id)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

export function TextCard({ title, text }: { title: string; text: string }) {
  return (
    <section className="rounded-lg border border-line p-3">
      <h3 className="mb-1 text-xs font-semibold uppercase text-muted">{title}</h3>
      <p className="whitespace-pre-wrap">{text}</p>
    </section>
  );
}
