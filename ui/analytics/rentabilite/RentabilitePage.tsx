// The profitability simulator: one job's costs, price, margin and cash, with
// saved scenarios kept on this machine only; no quote or invoice is touched.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Copy, Download, Eye, FileJson, Plus, RotateCcw, Save, Trash2, TriangleAlert } from 'lucide-react';
import { formatDate, formatEuro } from '../../core/format';
import { nowIso } from '../../core/ids';
import { ConfirmActionModal } from '../../kit/ConfirmActionModal';
import { errorText } from '../../kit/errors';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import { PdfPreviewModal } from '../../output/PdfPreviewModal';
import { downloadBlob, enregistrerPDF } from '../../output/saving';
import { ASSISTANTS, appendAssistantLines, defaultInputs, scenarioFromAssistant, type Assistant, type Inputs } from './assistants';
import { AssistantSection } from './AssistantSection';
import { PACKS, TEMPLATES, addPack, scenarioFromTemplate } from './catalog';
import {
  BOUNDS,
  CATEGORIES,
  VAT_RATES,
  categoryOf,
  deleteSaved,
  duplicateScenario,
  emptyScenario,
  formatPct,
  jsonFileName,
  newItem,
  normaliseScenario,
  readSaved,
  saveScenario,
  type CategoryId,
  type CostItem,
  type NumberKey,
  type Scenario,
} from './model';
import { Badge, Card, CellNumber, Figure, NumberField, TONE_BADGE, TONE_TEXT } from './parts';
import { genererRapportRentabilite, type Report } from './report';
import { compareScenarios, exportPayload, isPublicWorks, marginTone, simulerScenario } from './simulate';

type Confirm = { kind: 'reset' } | { kind: 'delete'; scenario: Scenario } | null;

const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? 's' : ''}`;
const oneDecimalComma = (v: number) => v.toFixed(1).replace('.', ',');

export default function RentabilitePage() {
  const [scenario, setScenario] = useState<Scenario>(emptyScenario);
  const [saved, setSaved] = useState<Scenario[]>(() => readSaved());
  const [assistant, setAssistant] = useState<Assistant>(ASSISTANTS[0]!);
  const [inputs, setInputs] = useState<Inputs>(() => defaultInputs(ASSISTANTS[0]!));
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [justSaved, setJustSaved] = useState(false);
  const [preview, setPreview] = useState<Report | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const savedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const result = useMemo(() => simulerScenario(scenario), [scenario]);
  const output = useMemo(() => assistant.generate(inputs), [assistant, inputs]);
  const compared = useMemo(() => compareScenarios(scenario, saved), [scenario, saved]);
  const target = scenario.targetMarginPct;
  const tone = marginTone(result.marginPct, target);
  const reached = result.marginPct >= target;
  const imposed = scenario.mode === 'prix_impose';
  const hasHours = result.hours > 0;

  const edit = (change: Partial<Scenario>) => setScenario((s) => ({ ...s, ...change, updatedAt: nowIso() }));
  const setNumber = (key: NumberKey) => (v: number) => edit({ [key]: v } as Partial<Scenario>);
  const editItem = (id: string, change: Partial<CostItem>) =>
    setScenario((s) => ({ ...s, lines: s.lines.map((l) => (l.id === id ? { ...l, ...change } : l)), updatedAt: nowIso() }));
  const addItem = (category: CategoryId) => setScenario((s) => ({ ...s, lines: [...s.lines, newItem(category)], updatedAt: nowIso() }));
  const removeItem = (id: string) => setScenario((s) => ({ ...s, lines: s.lines.filter((l) => l.id !== id), updatedAt: nowIso() }));

  const save = () => {
    setSaved(saveScenario(scenario, saved));
    setJustSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setJustSaved(false), 1800);
  };

  const pickAssistant = (a: Assistant) => {
    setAssistant(a);
    setInputs(defaultInputs(a));
  };

  const report = async (then: (r: Report) => Promise<unknown> | void) => {
    setBusy(true);
    setError('');
    try {
      await then(await genererRapportRentabilite(scenario, result));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const exportJson = () => {
    const text = JSON.stringify(exportPayload(scenario, result), null, 2);
    downloadBlob(new Blob([text], { type: 'application/json' }), jsonFileName(scenario.name));
  };

  const groups = CATEGORIES.map((c) => ({ c, lines: result.computedLines.filter((l) => l.category === c.id) })).filter((g) => g.lines.length > 0);

  return (
    <div className="space-y-4" data-testid="rentabilite-page">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="text-2xl font-semibold text-ink">Calcul de rentabilite</h2>
          <p className="text-sm text-muted">Simulateur complet, independant des devis et adaptable a tous les metiers.</p>
        </div>
        <div className="flex flex-wrap gap-2">
          <button type="button" className={secondaryButton} onClick={() => setConfirm({ kind: 'reset' })}>
            <RotateCcw size={16} aria-hidden /> Nouveau
          </button>
          <button type="button" className={secondaryButton} onClick={() => setScenario(duplicateScenario(scenario))}>
            <Copy size={16} aria-hidden /> Dupliquer
          </button>
          <button type="button" className={secondaryButton} disabled={busy} onClick={() => report((r) => setPreview(r))}>
            <Eye size={16} aria-hidden /> Visualiser PDF
          </button>
          <button type="button" className={secondaryButton} disabled={busy} onClick={() => report((r) => enregistrerPDF(r.blob, r.fileName))}>
            <Download size={16} aria-hidden /> Rapport PDF
          </button>
          <button type="button" className={secondaryButton} onClick={exportJson}>
            <FileJson size={16} aria-hidden /> Export JSON
          </button>
          <button type="button" className={primaryButton} onClick={save}>
            <Save size={16} aria-hidden /> {justSaved ? 'Enregistre' : 'Sauvegarder'}
          </button>
        </div>
      </header>
      {error ? (
        <p role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-800 dark:border-red-800 dark:bg-red-950 dark:text-red-200">
          {error}
        </p>
      ) : null}

      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_300px] 2xl:grid-cols-[260px_minmax(0,1fr)_300px]">
        {/* Left: starting points, saved scenarios, quick reading; a row above the rest on narrower screens. */}
        <div className="grid content-start gap-4 sm:grid-cols-2 xl:col-span-2 xl:grid-cols-4 2xl:col-span-1 2xl:grid-cols-1">
          <Card title="Modeles metier">
            <div className="space-y-2">
              {TEMPLATES.map((t) => (
                <button key={t.id} type="button" onClick={() => setScenario(scenarioFromTemplate(t))} className="w-full rounded-lg border border-line p-2 text-left hover:bg-app">
                  <span className="block text-sm font-semibold text-ink">{t.label}</span>
                  <span className="block text-xs text-muted">{t.description}</span>
                </button>
              ))}
            </div>
          </Card>
          <Card title="Packs TP">
            <p className="mb-2 text-xs text-muted">Ajoute rapidement les postes qu'un novice oublie souvent.</p>
            <div className="space-y-2">
              {PACKS.map((p) => (
                <button key={p.id} type="button" onClick={() => setScenario((s) => addPack(s, p))} className="w-full rounded-lg border border-line p-2 text-left hover:bg-app">
                  <span className="block text-sm font-semibold text-ink">{p.label}</span>
                  <span className="block text-xs text-muted">{p.description}</span>
                </button>
              ))}
            </div>
          </Card>
          <Card title="Scenarios">
            {saved.length === 0 ? (
              <p className="text-xs text-muted">Aucune simulation sauvegardee pour le moment.</p>
            ) : (
              <ul className="space-y-2" data-testid="saved-scenarios">
                {saved.map((s) => (
                  <li key={s.id} className={`flex items-start gap-2 rounded-lg border p-2 ${s.id === scenario.id ? 'border-primary-500 ring-2 ring-primary-200 dark:ring-primary-800' : 'border-line'}`}>
                    <button type="button" className="min-w-0 flex-1 text-left" onClick={() => setScenario(normaliseScenario(s))}>
                      <span className="block truncate text-sm font-semibold text-ink">{s.name || 'Sans nom'}</span>
                      <span className="block truncate text-xs text-muted">
                        {s.metier} - {s.prestation}
                      </span>
                      <span className="block text-xs text-muted">{formatDate(s.updatedAt)}</span>
                    </button>
                    <button type="button" title="Supprimer" aria-label="Supprimer" className="rounded p-1 text-muted hover:bg-app hover:text-red-600" onClick={() => setConfirm({ kind: 'delete', scenario: s })}>
                      <Trash2 size={16} aria-hidden />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </Card>
          <Card title="Lecture rapide">
            <Figure label="Prix seuil" value={formatEuro(result.breakEvenPriceHT)} />
            <Figure label="Prix cible" value={formatEuro(result.targetPriceHT)} />
            <Figure label="Taux horaire reel" value={hasHours ? formatEuro(result.revenuePerHourHT) : '-'} />
            <Figure label="Besoin cash" value={formatEuro(result.cashToFinanceHT)} />
          </Card>
        </div>

        {/* Middle: assistant, settings, items and comparisons. */}
        <div className="min-w-0 space-y-4">
          <AssistantSection
            assistants={ASSISTANTS}
            assistant={assistant}
            inputs={inputs}
            output={output}
            onPick={pickAssistant}
            onInputs={setInputs}
            onGenerate={() => setScenario(scenarioFromAssistant(output))}
            onAppend={() => setScenario((s) => appendAssistantLines(s, output))}
          />

          <Card
            title="Hypotheses generales"
            aside={<Badge className={reached ? TONE_BADGE.good : TONE_BADGE.near}>{reached ? 'Objectif atteint' : 'A optimiser'}</Badge>}
          >
            <p className="mb-3 text-xs text-muted">Ces champs servent uniquement a la simulation, sans impact sur les devis.</p>
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              <TextField id="rent-name" label="Nom de la simulation" value={scenario.name} onChange={(name) => edit({ name })} />
              <TextField id="rent-metier" label="Metier / activite" placeholder="BTP, service, commerce..." value={scenario.metier} onChange={(metier) => edit({ metier })} />
              <TextField id="rent-prestation" label="Prestation / travaux" placeholder="Reno, mission, produit..." value={scenario.prestation} onChange={(prestation) => edit({ prestation })} />
              <div>
                <label htmlFor="rent-mode" className={fieldLabel}>
                  Mode de calcul
                </label>
                <select id="rent-mode" className={fieldInput} value={scenario.mode} onChange={(e) => edit({ mode: e.target.value === 'marge_cible' ? 'marge_cible' : 'prix_impose' })}>
                  <option value="prix_impose">Prix impose</option>
                  <option value="marge_cible">Marge cible</option>
                </select>
              </div>
              <NumberField
                id="rent-price"
                label="Prix vendu HT"
                step={10}
                value={scenario.priceHT}
                bounds={BOUNDS.priceHT}
                disabled={!imposed}
                hint={imposed ? undefined : `Calcule automatiquement : ${formatEuro(result.targetPriceHT)}`}
                onChange={setNumber('priceHT')}
              />
              <NumberField id="rent-target" label="Marge cible" value={scenario.targetMarginPct} bounds={BOUNDS.targetMarginPct} onChange={setNumber('targetMarginPct')} />
              <NumberField id="rent-discount" label="Remise commerciale" value={scenario.discountPct} bounds={BOUNDS.discountPct} onChange={setNumber('discountPct')} />
              <NumberField id="rent-overhead" label="Frais generaux" value={scenario.overheadPct} bounds={BOUNDS.overheadPct} onChange={setNumber('overheadPct')} />
              <NumberField id="rent-risk" label="Provision risque" value={scenario.riskPct} bounds={BOUNDS.riskPct} onChange={setNumber('riskPct')} />
              <NumberField id="rent-deposit" label="Acompte encaisse" value={scenario.depositPct} bounds={BOUNDS.depositPct} onChange={setNumber('depositPct')} />
              <NumberField id="rent-retention" label="Retenue / reserve" value={scenario.retentionPct} bounds={BOUNDS.retentionPct} onChange={setNumber('retentionPct')} />
              <div>
                <label htmlFor="rent-vat" className={fieldLabel}>
                  TVA indicative
                </label>
                <select id="rent-vat" className={fieldInput} value={String(scenario.vatPct)} onChange={(e) => edit({ vatPct: Number(e.target.value) })}>
                  {!VAT_RATES.includes(scenario.vatPct as (typeof VAT_RATES)[number]) ? <option value={String(scenario.vatPct)}>{formatPct(scenario.vatPct, 1)}</option> : null}
                  {VAT_RATES.map((r) => (
                    <option key={r} value={String(r)}>
                      {String(r).replace('.', ',')}%
                    </option>
                  ))}
                </select>
              </div>
              <NumberField id="rent-client-delay" label="Delai paiement client" value={scenario.clientDelayDays} bounds={BOUNDS.clientDelayDays} onChange={setNumber('clientDelayDays')} />
              <NumberField id="rent-supplier-delay" label="Delai paiement fournisseurs" value={scenario.supplierDelayDays} bounds={BOUNDS.supplierDelayDays} onChange={setNumber('supplierDelayDays')} />
            </div>
          </Card>

          <Card
            title="Postes de cout"
            testId="cost-items"
            aside={
              <div className="flex flex-wrap gap-1">
                {CATEGORIES.slice(0, 4).map((c) => (
                  <button key={c.id} type="button" className="rounded-md border border-line px-2 py-1 text-xs font-medium text-ink hover:bg-app" onClick={() => addItem(c.id)}>
                    + {c.short}
                  </button>
                ))}
                <button type="button" className="rounded-md border border-line px-2 py-1 text-xs font-medium text-ink hover:bg-app" onClick={() => addItem('autre')}>
                  <Plus size={12} className="inline" aria-hidden /> Ligne
                </button>
              </div>
            }
          >
            <p className="mb-3 text-xs text-muted">Un poste = quantite x cout unitaire HT, avec perte ou alea direct si besoin.</p>
            {groups.length === 0 ? (
              <p className="text-sm text-muted">Aucun poste de cout renseigne.</p>
            ) : (
              <div className="overflow-x-auto">
                <table className="w-full min-w-[600px] table-fixed text-sm">
                  <colgroup>
                    <col className="w-20" />
                    <col />
                    <col className="w-20" />
                    <col className="w-16" />
                    <col className="w-24" />
                    <col className="w-16" />
                    <col className="w-28" />
                    <col className="w-8" />
                  </colgroup>
                  <thead>
                    <tr className="text-left text-xs text-muted">
                      <th className="px-1 py-1 font-medium">Categorie</th>
                      <th className="px-1 py-1 font-medium">Libelle</th>
                      <th className="px-1 py-1 text-right font-medium">Qte</th>
                      <th className="px-1 py-1 font-medium">Unite</th>
                      <th className="px-1 py-1 text-right font-medium">Cout unit.</th>
                      <th className="px-1 py-1 text-right font-medium">Perte %</th>
                      <th className="px-1 py-1 text-right font-medium">Total HT</th>
                      <th className="px-1 py-1">
                        <span className="sr-only">Supprimer</span>
                      </th>
                    </tr>
                  </thead>
                  {groups.map(({ c, lines }) => (
                    <tbody key={c.id} data-category={c.id}>
                      <tr className="border-t border-line bg-app">
                        <td colSpan={8} className="px-2 py-1.5">
                          <div className="flex flex-wrap items-center justify-between gap-2">
                            <span className="flex items-center gap-2 text-xs font-semibold text-ink">
                              <span className={`inline-block h-2.5 w-2.5 rounded-full ${c.bar}`} aria-hidden />
                              {c.label}
                              <span className="font-normal text-muted">{plural(lines.length, 'ligne')}</span>
                            </span>
                            <span className="flex items-center gap-3">
                              <span className="text-xs font-semibold tabular-nums text-ink">{formatEuro(lines.reduce((s, l) => s + l.totalHT, 0))}</span>
                              <button type="button" className="text-xs font-medium text-primary-700 hover:underline" onClick={() => addItem(c.id)} aria-label={`Ajouter - ${c.label}`}>
                                + Ajouter
                              </button>
                            </span>
                          </div>
                        </td>
                      </tr>
                      {lines.map((l) => (
                        <tr key={l.id} className="border-t border-line">
                          <td className="px-1 py-1">
                            <select aria-label={`Categorie - ${l.label}`} className="w-full rounded-md border border-line bg-surface px-1 py-1 text-xs text-ink" value={l.category} onChange={(e) => editItem(l.id, { category: categoryOf(e.target.value).id })}>
                              {CATEGORIES.map((o) => (
                                <option key={o.id} value={o.id}>
                                  {o.short}
                                </option>
                              ))}
                            </select>
                          </td>
                          <td className="px-1 py-1">
                            <input aria-label={`Libelle - ${l.label}`} className="w-full rounded-md border border-line bg-surface px-2 py-1 text-sm text-ink" value={l.label} onChange={(e) => editItem(l.id, { label: e.target.value })} />
                          </td>
                          <td className="px-1 py-1">
                            <CellNumber label={`Qte - ${l.label}`} value={l.quantity} bounds={[0, Number.POSITIVE_INFINITY]} step={0.5} onChange={(quantity) => editItem(l.id, { quantity })} />
                          </td>
                          <td className="px-1 py-1">
                            <input aria-label={`Unite - ${l.label}`} className="w-full rounded-md border border-line bg-surface px-2 py-1 text-sm text-ink" value={l.unit} onChange={(e) => editItem(l.id, { unit: e.target.value })} />
                          </td>
                          <td className="px-1 py-1">
                            <CellNumber label={`Cout unit. - ${l.label}`} value={l.unitCostHT} bounds={[0, Number.POSITIVE_INFINITY]} step={1} onChange={(unitCostHT) => editItem(l.id, { unitCostHT })} />
                          </td>
                          <td className="px-1 py-1">
                            <CellNumber label={`Perte % - ${l.label}`} value={l.wastePct} bounds={[0, 200]} step={1} onChange={(wastePct) => editItem(l.id, { wastePct })} />
                          </td>
                          <td className="px-1 py-1 text-right font-semibold tabular-nums text-ink">{formatEuro(l.totalHT)}</td>
                          <td className="px-1 py-1 text-right">
                            <button type="button" title="Supprimer la ligne" aria-label={`Supprimer la ligne ${l.label}`} className="rounded p-1 text-muted hover:bg-app hover:text-red-600" onClick={() => removeItem(l.id)}>
                              <Trash2 size={14} aria-hidden />
                            </button>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  ))}
                </table>
              </div>
            )}
          </Card>

          <div className="grid gap-4 lg:grid-cols-2">
            <Card title="Repartition des couts directs">
              {result.categoryTotals.length === 0 ? (
                <p className="text-sm text-muted">Aucun cout renseigne.</p>
              ) : (
                <ul className="space-y-2">
                  {result.categoryTotals.map(({ category, totalHT }) => {
                    const c = categoryOf(category);
                    const share = result.directCostHT > 0 ? (totalHT / result.directCostHT) * 100 : 0;
                    return (
                      <li key={category} className="text-xs">
                        <div className="flex justify-between gap-2">
                          <span className="text-ink">{c.label}</span>
                          <span className="tabular-nums text-muted">
                            {formatEuro(totalHT)} - {formatPct(share)}
                          </span>
                        </div>
                        <div className="mt-1 h-2 rounded-full bg-app">
                          <div className={`h-2 rounded-full ${c.bar}`} style={{ width: `${Math.max(4, (totalHT / result.maxCategoryTotal) * 100)}%` }} />
                        </div>
                      </li>
                    );
                  })}
                </ul>
              )}
            </Card>
            <Card title="Stress test">
              <ul className="divide-y divide-line" data-testid="stress-test">
                {result.sensitivity.map((c) => (
                  <li key={c.label} className="flex justify-between gap-2 py-1.5 text-sm">
                    <span className="text-ink">{c.label}</span>
                    <span className={`flex gap-4 tabular-nums font-semibold ${TONE_TEXT[marginTone(c.marginPct, target)]}`}>
                      <span>{formatEuro(c.marginHT)}</span>
                      <span className="w-16 text-right">{formatPct(c.marginPct, 1)}</span>
                    </span>
                  </li>
                ))}
              </ul>
            </Card>
          </div>

          <Card title="Comparaison des scenarios" aside={<Badge>{plural(compared.length, 'scenario')}</Badge>}>
            <div className="overflow-x-auto">
              <table className="w-full text-sm" data-testid="comparison">
                <thead>
                  <tr className="text-left text-xs text-muted">
                    <th className="px-2 py-1 font-medium">Scenario</th>
                    <th className="px-2 py-1 text-right font-medium">CA HT</th>
                    <th className="px-2 py-1 text-right font-medium">Cout HT</th>
                    <th className="px-2 py-1 text-right font-medium">Marge HT</th>
                    <th className="px-2 py-1 text-right font-medium">Taux</th>
                    <th className="px-2 py-1 text-right font-medium">Cash</th>
                    <th className="px-2 py-1">
                      <span className="sr-only">Action</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {compared.map(({ scenario: s, result: r, current }) => (
                    <tr key={s.id} className="border-t border-line">
                      <td className="px-2 py-1.5 text-ink">{s.name || 'Sans nom'}</td>
                      <td className="px-2 py-1.5 text-right tabular-nums text-ink">{formatEuro(r.netRevenueHT)}</td>
                      <td className="px-2 py-1.5 text-right tabular-nums text-ink">{formatEuro(r.totalCostHT)}</td>
                      <td className={`px-2 py-1.5 text-right font-semibold tabular-nums ${TONE_TEXT[marginTone(r.marginPct, s.targetMarginPct)]}`}>{formatEuro(r.marginHT)}</td>
                      <td className="px-2 py-1.5 text-right tabular-nums text-ink">{formatPct(r.marginPct, 1)}</td>
                      <td className="px-2 py-1.5 text-right tabular-nums text-ink">{formatEuro(r.cashToFinanceHT)}</td>
                      <td className="px-2 py-1.5 text-right">
                        {current ? (
                          <span className="text-xs font-semibold text-primary-700">Actuel</span>
                        ) : (
                          <button type="button" className="text-xs font-medium text-primary-700 hover:underline" onClick={() => setScenario(normaliseScenario(s))}>
                            Charger
                          </button>
                        )}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </Card>

          <Card title="Notes de simulation">
            <textarea
              aria-label="Notes de simulation"
              className={`${fieldInput} min-h-24`}
              placeholder="Hypotheses, risques, remarques commerciales, points a verifier..."
              value={scenario.notes}
              onChange={(e) => edit({ notes: e.target.value })}
            />
          </Card>
        </div>

        {/* Right: the result. */}
        <div className="space-y-4">
          <section className="rounded-xl border border-line bg-surface p-4" aria-label="Resultat net HT" data-testid="result">
            <div className="flex items-center justify-between gap-2">
              <h3 className="text-sm font-semibold text-ink">Resultat net HT</h3>
              <Badge className={TONE_BADGE[tone]}>
                Marge {formatPct(result.marginPct, 1)}
              </Badge>
            </div>
            <p className={`mt-2 text-3xl font-bold tabular-nums ${TONE_TEXT[tone]}`} data-testid="margin">
              {formatEuro(result.marginHT)}
            </p>
            <div className="mt-3 border-t border-line pt-2">
              <Figure label="CA HT net" value={formatEuro(result.netRevenueHT)} testId="net-revenue" />
              <Figure label="Cout total HT" value={formatEuro(result.totalCostHT)} testId="total-cost" />
              <Figure label="Marge sur cout" value={formatPct(result.markupPct, 1)} />
              <Figure label="TTC indicatif" value={formatEuro(result.revenueTTC)} />
            </div>
            <div className="mt-2 border-t border-line pt-2">
              <Figure label="Couts directs" value={formatEuro(result.directCostHT)} />
              <Figure label="Frais generaux" value={formatEuro(result.overheadHT)} />
              <Figure label="Provision risque" value={formatEuro(result.riskHT)} />
            </div>
          </section>
          <Card title="Prix et seuils">
            <Figure label="Prix facture avant remise" value={formatEuro(result.basePriceHT)} />
            <Figure label="Seuil rentabilite" value={formatEuro(result.breakEvenPriceHT)} testId="break-even" />
            <Figure label="Prix pour marge cible" value={formatEuro(result.targetPriceHT)} testId="target-price" />
            {imposed ? (
              <Figure
                label="Ecart cible"
                testId="delta"
                className={result.deltaToTargetHT > 0 ? TONE_TEXT.near : TONE_TEXT.good}
                value={`${result.deltaToTargetHT > 0 ? '+' : ''}${formatEuro(result.deltaToTargetHT)}`}
              />
            ) : null}
          </Card>
          <Card title="Temps et tresorerie">
            <Figure label="Heures estimees" value={hasHours ? `${oneDecimalComma(result.hours)} h` : '-'} />
            <Figure label="Marge / heure" value={hasHours ? formatEuro(result.marginPerHourHT) : '-'} className={hasHours ? (result.marginPerHourHT >= 0 ? TONE_TEXT.good : TONE_TEXT.bad) : undefined} />
            <Figure label="Acompte HT" value={formatEuro(result.depositHT)} />
            <Figure label="Retenue HT" value={formatEuro(result.retentionHT)} />
            <Figure label="Cash a financer" value={formatEuro(result.cashToFinanceHT)} />
            <Figure label="Decalage estime" value={`${result.estimatedFinancingDays} j`} />
            {result.supplierAdvantageDays > 0 ? <p className="mt-1 text-xs text-emerald-700 dark:text-emerald-400">Delai fournisseur favorable de {result.supplierAdvantageDays} j.</p> : null}
          </Card>
          {isPublicWorks(scenario) ? (
            <Card title="Checklist TP">
              <ul className="space-y-1 text-xs" data-testid="tp-checklist">
                {result.tpChecklist.map((c) => (
                  <li key={c.label} className="flex justify-between gap-2">
                    <span className="text-ink">{c.label}</span>
                    <span className={`shrink-0 font-semibold ${c.done ? TONE_TEXT.good : TONE_TEXT.near}`}>{c.done ? 'OK' : 'A verifier'}</span>
                  </li>
                ))}
              </ul>
            </Card>
          ) : null}
          <Card title="Diagnostic">
            {result.alerts.length === 0 ? (
              <p className={`text-sm ${TONE_TEXT.good}`}>Simulation coherente avec les hypotheses saisies.</p>
            ) : (
              <ul className="space-y-1.5 text-xs text-amber-800 dark:text-amber-300" data-testid="alerts">
                {result.alerts.map((a) => (
                  <li key={a} className="flex gap-1.5">
                    <TriangleAlert size={12} className="mt-0.5 shrink-0" aria-hidden />
                    {a}
                  </li>
                ))}
              </ul>
            )}
          </Card>
        </div>
      </div>

      {confirm?.kind === 'reset' ? (
        <ConfirmActionModal
          title="Remettre a zero"
          message="Attention, vous allez remettre la simulation en cours a zero."
          details="Les simulations deja sauvegardees restent disponibles. Seule la simulation actuellement affichee est remplacee."
          confirmLabel="Tout remettre a zero"
          variant="warning"
          onClose={() => setConfirm(null)}
          onConfirm={() => {
            setScenario(emptyScenario());
            setInputs(defaultInputs(assistant));
            setConfirm(null);
          }}
        />
      ) : null}
      {confirm?.kind === 'delete' ? (
        <ConfirmActionModal
          title="Supprimer la simulation"
          message={`Supprimer "${confirm.scenario.name}" ?`}
          details="Cette action retire uniquement la simulation sauvegardee. Elle ne modifie aucun devis ni aucune facture."
          confirmLabel="Supprimer"
          variant="danger"
          onClose={() => setConfirm(null)}
          onConfirm={() => {
            setSaved(deleteSaved(confirm.scenario.id, saved));
            setConfirm(null);
          }}
        />
      ) : null}
      {preview ? <PdfPreviewModal blob={preview.blob} fileName={preview.fileName} title={`Aperçu rentabilité - ${scenario.name}`} onClose={() => setPreview(null)} /> : null}
    </div>
  );
}

function TextField({ id, label, value, placeholder, onChange }: { id: string; label: string; value: string; placeholder?: string; onChange: (v: string) => void }) {
  return (
    <div>
      <label htmlFor={id} className={fieldLabel}>
        {label}
      </label>
      <input id={id} className={fieldInput} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

