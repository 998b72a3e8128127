// "Assistant guide par activite": field quantities in, cost items and a price out.
import { Plus, Sparkles } from 'lucide-react';
import { formatEuro } from '../../core/format';
import { fieldBox, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import { chooseOption, type Assistant, type AssistantField, type AssistantOutput, type Inputs } from './assistants';
import { CATEGORIES, formatPct } from './model';
import { Badge, Card, Figure } from './parts';
import { itemCost } from './simulate';

export interface AssistantSectionProps {
  assistants: readonly Assistant[];
  assistant: Assistant;
  inputs: Inputs;
  output: AssistantOutput;
  onPick: (a: Assistant) => void;
  onInputs: (inputs: Inputs) => void;
  onGenerate: () => void;
  onAppend: () => void;
}

const GENERAL = 'Parametres metier';

function groupsOf(fields: readonly AssistantField[]): [string, AssistantField[]][] {
  const groups = new Map<string, AssistantField[]>();
  for (const f of fields) {
    const g = f.group ?? GENERAL;
    groups.set(g, [...(groups.get(g) ?? []), f]);
  }
  return [...groups];
}

export function AssistantSection({ assistants, assistant, inputs, output, onPick, onInputs, onGenerate, onAppend }: AssistantSectionProps) {
  const direct = output.items.reduce((s, i) => s + itemCost(i), 0);
  const byCategory = CATEGORIES.map((c) => {
    const items = output.items.filter((i) => i.category === c.id);
    return { c, count: items.length, total: items.reduce((s, i) => s + itemCost(i), 0) };
  }).filter((g) => g.count > 0);

  return (
    <Card title="Assistant guide par activite" aside={<Badge className="bg-primary-100 text-primary-800 dark:bg-primary-900 dark:text-primary-100">{output.items.length} lignes generees</Badge>} testId="assistant">
      <p className="mb-3 text-xs text-muted">Choisis un metier, renseigne les quantites terrain, le systeme genere les postes de cout.</p>
      <div className="mb-3 flex flex-wrap gap-2" role="group" aria-label="Assistants">
        {assistants.map((a) => (
          <button
            key={a.id}
            type="button"
            aria-pressed={a.id === assistant.id}
            onClick={() => onPick(a)}
            className={`rounded-lg border px-3 py-1.5 text-sm font-medium ${a.id === assistant.id ? 'border-primary-600 bg-primary-600 text-white' : 'border-line bg-surface text-ink hover:bg-app'}`}
          >
            {a.label}
          </button>
        ))}
      </div>
      <div className="mb-4 rounded-lg border border-line bg-app p-3 text-sm">
        <p className="font-medium text-ink">{assistant.objective}</p>
        <ul className="mt-2 list-disc space-y-1 pl-5 text-xs text-muted">
          {assistant.advice.map((a) => (
            <li key={a}>{a}</li>
          ))}
        </ul>
      </div>
      <div className="grid gap-4 2xl:grid-cols-[minmax(0,1fr)_260px]">
        <div className="space-y-4">
          {groupsOf(assistant.fields).map(([group, fields]) => (
            <fieldset key={group} className="rounded-lg border border-line p-3">
              <legend className="px-1 text-xs font-semibold text-ink">
                {group} <span className="font-normal text-muted">{fields.length} champ{fields.length > 1 ? 's' : ''}</span>
              </legend>
              <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
                {fields.map((f) => (
                  <AssistantInput key={f.key} field={f} value={inputs[f.key]} onChange={(v) => onInputs(f.options ? chooseOption(assistant, inputs, f.key, String(v)) : { ...inputs, [f.key]: v })} />
                ))}
              </div>
            </fieldset>
          ))}
          {output.tiles.length > 0 ? (
            <div className="grid gap-3 sm:grid-cols-2" data-testid="assistant-tiles">
              {output.tiles.map((t) => (
                <div key={t.title} className="rounded-lg border border-line bg-app p-3 text-sm">
                  <div className="text-xs font-semibold uppercase text-muted">{t.title}</div>
                  <div className="font-semibold text-ink">{t.label}</div>
                  <div className="text-xs text-muted">{t.detail}</div>
                </div>
              ))}
            </div>
          ) : null}
        </div>
        <aside className="space-y-2 rounded-lg border border-line bg-app p-3" aria-label="Synthese de l'assistant">
          <Figure label="Cout direct genere" value={formatEuro(direct)} testId="assistant-direct" />
          <Figure label="Prix conseille HT" value={formatEuro(output.priceHT)} testId="assistant-price" />
          <Figure label="Marge cible" value={formatPct(assistant.rates.margin)} />
          <Figure label="Risque" value={formatPct(assistant.rates.risk)} />
          <div className="pt-2 text-xs font-semibold text-ink">Lignes generees par categorie</div>
          <ul className="space-y-1 text-xs">
            {byCategory.map(({ c, count, total }) => (
              <li key={c.id} className="flex justify-between gap-2">
                <span className="text-muted">
                  {c.label} ({count})
                </span>
                <span className="tabular-nums text-ink">{formatEuro(total)}</span>
              </li>
            ))}
          </ul>
          <div className="flex flex-col gap-2 pt-2">
            <button type="button" className={primaryButton} onClick={onGenerate}>
              <Sparkles size={16} aria-hidden /> Generer la simulation
            </button>
            <button type="button" className={secondaryButton} onClick={onAppend}>
              <Plus size={16} aria-hidden /> Ajouter les lignes
            </button>
          </div>
        </aside>
      </div>
    </Card>
  );
}

function AssistantInput({ field, value, onChange }: { field: AssistantField; value: number | string | undefined; onChange: (v: string) => void }) {
  const id = `assistant-${field.key}`;
  const option = field.options?.find((o) => o.value === value);
  const hint = option?.description ?? field.help;
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {field.label}
      </label>
      {field.options ? (
        <select id={id} className={`w-full ${fieldBox}`} value={String(value ?? '')} onChange={(e) => onChange(e.target.value)}>
          {field.options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      ) : (
        <div className="flex items-center gap-2">
          <input
            id={id}
            type="number"
            inputMode="decimal"
            className={`min-w-0 flex-1 ${fieldBox}`}
            min={field.min}
            max={field.max}
            step={field.step}
            value={String(value ?? '')}
            onChange={(e) => onChange(e.target.value)}
          />
          {field.unit ? <span className="shrink-0 text-xs text-muted">{field.unit}</span> : null}
        </div>
      )}
      {hint ? <p className="mt-1 text-xs text-muted">{hint}</p> : null}
    </div>
  );
}
