import { useEffect, useRef, useState } from 'react';
import { Building2, Check, FileText, Hash, KeyRound, Landmark, LifeBuoy, Palette, Save, ShieldCheck } from 'lucide-react';
import { dbSaveProfil } from '../core/dbProfil';
import type { Profil } from '../core/records';
import { errorText } from '../kit/errors';
import { primaryButton } from '../kit/styles';
import { applyMainColour, normalizeMainColour } from '../frame/colours';
import { PRODUCT_NAME, PUBLISHER_NAME, PUBLISHER_SITE, SUPPORT_EMAIL } from '../frame/identity';
import { useAppStore } from '../frame/store';
import { AccountSecurityTab } from './AccountSecurityTab';
import { AccountsCard } from './AccountsCard';
import { AppearanceTab } from './AppearanceTab';
import { BackupActions } from './BackupActions';
import { BankTab, BillingTab, ComplianceTab } from './BillingTabs';
import { CompanyTab } from './CompanyTab';
import { NumberingTab } from './NumberingTab';
import { marginEntryOf, readMarginRate, siretProblem, workingCopyOf, writeMarginRate } from './rules';

const TABS = [
  ['entreprise', 'Entreprise', Building2],
  ['facturation', 'Facturation', FileText],
  ['bancaire', 'Bancaire', Landmark],
  ['conformite', 'Conformité', ShieldCheck],
  ['numerotation', 'Numérotation', Hash],
  ['apparence', 'Apparence', Palette],
  ['compte', 'Compte', KeyRound],
] as const;

type TabId = (typeof TABS)[number][0];

/** "Paramètres de l'entreprise": a working copy of the profile, saved as a whole. */
export default function ParametresPage() {
  const profil = useAppStore((s) => s.profil);
  const setProfil = useAppStore((s) => s.setProfil);
  const [copy, setCopy] = useState<Profil>(() => workingCopyOf(profil));
  const [tab, setTab] = useState<TabId>('entreprise');
  // A tab keeps its state once opened (the counters are read only the first time).
  const [opened, setOpened] = useState<ReadonlySet<TabId>>(() => new Set(['entreprise']));
  const [depositText, setDepositText] = useState(() => String(copy.taux_acompte_defaut));
  const [marginText, setMarginText] = useState(() => String(readMarginRate()));
  const [state, setState] = useState<'idle' | 'saving' | 'saved'>('idle');

  // The store's profile replaces the working copy whenever it changes.
  useEffect(() => {
    const next = workingCopyOf(profil);
    setCopy(next);
    setDepositText(String(next.taux_acompte_defaut));
    applyMainColour(next.couleur_principale);
  }, [profil]);

  useEffect(() => {
    if (state !== 'saved') return;
    const t = setTimeout(() => setState('idle'), 3000);
    return () => clearTimeout(t);
  }, [state]);

  const change = (patch: Partial<Profil>) => setCopy((c) => ({ ...c, ...patch }));
  // The logo is already on the stored profile: the working copy goes to the store at once.
  const latest = useRef(copy);
  latest.current = copy;
  const publish = (patch: Partial<Profil>) => setProfil({ ...latest.current, ...patch });
  const changeColour = (value: string) => {
    change({ couleur_principale: value });
    applyMainColour(value);
  };

  const open = (id: TabId) => {
    setTab(id);
    setOpened((s) => (s.has(id) ? s : new Set([...s, id])));
  };

  const save = async () => {
    const problem = siretProblem(copy.siret);
    if (problem) {
      window.alert(problem);
      return;
    }
    setState('saving');
    try {
      writeMarginRate(marginEntryOf(marginText));
      await dbSaveProfil(copy);
      const colour = applyMainColour(copy.couleur_principale || normalizeMainColour());
      setProfil({ ...copy, couleur_principale: colour });
      setState('saved');
    } catch (e) {
      setState('idle');
      window.alert(`Erreur sauvegarde : ${errorText(e)}`);
    }
  };

  const panel = (id: TabId) => (opened.has(id) ? { hidden: tab !== id } : null);

  return (
    <div className="space-y-6">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="text-2xl font-semibold text-ink">Paramètres de l'entreprise</h2>
        <div className="flex flex-wrap items-center gap-2">
          <BackupActions profil={copy} />
          <button type="button" className={primaryButton} disabled={state === 'saving'} onClick={() => void save()}>
            {state === 'saved' ? <Check size={16} /> : <Save size={16} />}
            {state === 'saving' ? 'Enregistrement...' : state === 'saved' ? 'Enregistré' : 'Enregistrer'}
          </button>
        </div>
      </header>

      <p className="rounded-xl border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-200">
        <strong>Reprise d'historique :</strong> utilisez Import historique avec une sauvegarde BRELANE pour reprendre clients, prestations, chantiers et
        devis. Les factures emises restent protegees : une reprise depuis un autre logiciel devra passer par un assistant d'import dedie pour eviter de
        casser l'historique legal.
      </p>

      <section className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-line bg-surface p-4">
        <div>
          <p className="font-semibold text-ink">{PRODUCT_NAME}</p>
          <p className="text-sm text-muted">Logiciel de devis et factures pour les artisans du bâtiment, édité par {PUBLISHER_NAME}.</p>
        </div>
        <div className="flex flex-wrap gap-3 text-sm">
          <a className="inline-flex items-center gap-1 text-primary-600 hover:underline" href={`mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent('Support Brelane')}`}>
            <LifeBuoy size={16} />
            Contacter le support
          </a>
          <a className="text-primary-600 hover:underline" href={PUBLISHER_SITE} target="_blank" rel="noopener noreferrer">
            Site de {PUBLISHER_NAME}
          </a>
        </div>
      </section>

      <nav className="flex flex-wrap gap-2 border-b border-line" role="tablist">
        {TABS.map(([id, label, Icon]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`-mb-px inline-flex items-center gap-2 border-b-2 px-3 py-2 text-sm font-medium ${tab === id ? 'border-primary-600 text-primary-700' : 'border-transparent text-muted hover:text-ink'}`}
            onClick={() => open(id)}
          >
            <Icon size={16} />
            {label}
          </button>
        ))}
      </nav>

      {panel('entreprise') && <div {...panel('entreprise')}><CompanyTab copy={copy} change={change} publish={publish} /></div>}
      {panel('facturation') && (
        <div {...panel('facturation')}>
          <BillingTab copy={copy} change={change} depositText={depositText} setDepositText={setDepositText} marginText={marginText} setMarginText={setMarginText} />
          <div className="mt-4">
            <AccountsCard copy={copy} change={change} />
          </div>
        </div>
      )}
      {panel('bancaire') && <div {...panel('bancaire')}><BankTab copy={copy} change={change} /></div>}
      {panel('conformite') && <div {...panel('conformite')}><ComplianceTab copy={copy} change={change} /></div>}
      {panel('numerotation') && <div {...panel('numerotation')}><NumberingTab /></div>}
      {panel('apparence') && <div {...panel('apparence')}><AppearanceTab value={copy.couleur_principale ?? 'bleu'} onColour={changeColour} /></div>}
      {panel('compte') && <div {...panel('compte')}><AccountSecurityTab /></div>}
    </div>
  );
}
