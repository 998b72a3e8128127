import { useEffect, useState } from 'react';
import { TriangleAlert } from 'lucide-react';
import { dbGetCompteur } from '../core/dbCounters';
import { getNumberingConfig, type NumberingConfig } from '../core/numbering';
import { errorText } from '../kit/errors';
import { primaryButton } from '../kit/styles';
import { EDITED_KINDS, saveCounters, type EditedKind } from './counters';
import { Card, SelectField, TextField } from './fields';
import { cleanPrefix, counterFromNextNumber, currentCounterKey, numberingLocked, numberingPatternProblem, numberingPreview } from './rules';

const PERIODS = [
  ['continuous', 'Jamais'],
  ['monthly', 'Tous les mois'],
  ['quarterly', 'Tous les trimestres'],
  ['yearly', 'Tous les ans'],
] as const;

const TEXTS: Record<EditedKind, { title: string; placeholder: string; locked: string; next: string; format: string }> = {
  devis: {
    title: 'Devis',
    placeholder: 'DEV',
    locked: 'Verrouillé après création du premier devis.',
    next: 'Le prochain devis commencera à ce numéro',
    format: 'Variables : {PREFIX} {YYYY} {YY} {MM} {Q} {####}',
  },
  factures: {
    title: 'Factures',
    placeholder: 'FAC',
    locked: 'Verrouillé après création de la première facture.',
    next: 'La prochaine facture commencera à ce numéro',
    format: 'Ex : FAC-{YY}{MM}-{####} ou F-{####}',
  },
};

type PerKind<T> = Record<EditedKind, T>;

/** "Numérotation": counters of the current period, formats, preview and lock. */
export function NumberingTab() {
  const [configs, setConfigs] = useState<PerKind<NumberingConfig>>(() => ({ devis: getNumberingConfig('devis'), factures: getNumberingConfig('factures') }));
  // The stored counters decide the lock; the edited ones are what saving writes.
  const [stored, setStored] = useState<PerKind<number> | null>(null);
  const [counters, setCounters] = useState<PerKind<number> | null>(null);
  const [nextText, setNextText] = useState<PerKind<string>>({ devis: '', factures: '' });
  const [state, setState] = useState<'idle' | 'saving' | 'saved'>('idle');

  useEffect(() => {
    let live = true;
    const today = new Date();
    Promise.all(EDITED_KINDS.map((k) => dbGetCompteur(currentCounterKey(k, configs[k], today))))
      .then(([devis = 0, factures = 0]) => {
        if (!live) return;
        const read = { devis, factures };
        setStored(read);
        setCounters(read);
        setNextText({ devis: String(devis + 1), factures: String(factures + 1) });
      })
      .catch(() => {
        // The loading text stays.
      });
    return () => {
      live = false;
    };
    // Read once, when the tab first opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (state !== 'saved') return;
    const t = setTimeout(() => setState('idle'), 3000);
    return () => clearTimeout(t);
  }, [state]);

  if (!stored || !counters) return <Card title="Numérotation automatique"><p className="text-sm text-muted">Chargement des compteurs…</p></Card>;

  const edit = (k: EditedKind, patch: Partial<NumberingConfig>) => setConfigs((c) => ({ ...c, [k]: { ...c[k], ...patch } }));

  const save = async () => {
    setState('saving');
    try {
      await saveCounters(configs, counters);
      setStored(counters);
      setState('saved');
    } catch (e) {
      setState('idle');
      window.alert(`Erreur : ${errorText(e)}`);
    }
  };

  return (
    <Card
      title="Numérotation automatique"
      subtitle="Choisissez le prochain numéro et le rythme de remise à zéro. Le préfixe et le format se verrouillent dès que le premier document est créé."
    >
      <div className="grid gap-4 md:grid-cols-2">
        {EDITED_KINDS.map((k) => {
          const t = TEXTS[k];
          const problem = numberingPatternProblem(configs[k].pattern);
          // A format that cannot number stays open to correction even once locked.
          const locked = numberingLocked(stored[k]) && !problem;
          return (
            <div key={k} className="space-y-3 rounded-lg border border-line p-4" data-testid={`numbering-${k}`}>
              <h4 className="font-semibold text-ink">{t.title}</h4>
              <TextField
                label="Préfixe"
                placeholder={t.placeholder}
                value={configs[k].prefix}
                disabled={locked}
                note={locked ? t.locked : 'Lettres et chiffres uniquement'}
                onChange={(v) => edit(k, { prefix: cleanPrefix(v) })}
              />
              <div>
                <TextField
                  label="Prochain numéro"
                  type="number"
                  min={1}
                  value={nextText[k]}
                  note={t.next}
                  onChange={(v) => {
                    setNextText((n) => ({ ...n, [k]: v }));
                    setCounters((c) => (c ? { ...c, [k]: counterFromNextNumber(v) } : c));
                  }}
                />
              </div>
              <TextField label="Format du numero" value={configs[k].pattern} disabled={locked} note={t.format} onChange={(v) => edit(k, { pattern: v })} />
              {problem ? (
                <p role="alert" className="text-sm text-red-700" data-testid={`numbering-${k}-problem`}>
                  {problem}
                </p>
              ) : null}
              <SelectField label="Remise a zero" value={String(configs[k].period)} options={PERIODS} disabled={locked} onChange={(v) => edit(k, { period: v })} />
              <p className="text-sm text-muted">
                Aperçu prochain numéro : <span className="font-mono font-semibold text-ink">{numberingPreview(configs[k], counters[k])}</span>
              </p>
            </div>
          );
        })}
      </div>
      <button
        type="button"
        className={primaryButton}
        disabled={state === 'saving' || EDITED_KINDS.some((k) => numberingPatternProblem(configs[k].pattern) != null)}
        onClick={() => void save()}
      >
        {state === 'saving' ? 'Enregistrement...' : state === 'saved' ? 'Enregistré' : 'Enregistrer les compteurs'}
      </button>
      <p className="flex items-start gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800">
        <TriangleAlert size={16} className="mt-0.5 shrink-0" />
        À régler avant les premiers documents. Après démarrage, seul le prochain numéro reste ajustable.
      </p>
    </Card>
  );
}
