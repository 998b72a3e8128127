// The welcome assistant over the dashboard: company identity, logo and colour,
// a first client, then where to go next.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Check, ImagePlus, X } from 'lucide-react';
import { dbCreateClient } from '../core/dbClients';
import { dbGetProfil, dbSaveProfil, dbUploadLogo } from '../core/dbProfil';
import { messageOf } from '../core/dbShared';
import { mapProfil, type Profil, type Row } from '../core/records';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../kit/styles';
import { logoFileProblem } from '../settings/rules';
import { applyMainColour } from './colours';
import { useAppStore } from './store';
import {
  companyFieldsOf,
  companyProblem,
  companyProfile,
  EMPTY_FIRST_CLIENT,
  firstClient,
  initialWelcomeColour,
  markOnboardingDone,
  welcomeColourValue,
  WELCOME_SWATCHES,
  type CompanyFields,
  type FirstClientFields,
} from './welcome';

const STEPS = ['Votre societe', 'Logo', 'Premier client', 'Pret !'] as const;

/** The profile as the store holds it: the saved fields over the defaults of a read. */
const asProfil = (saved: Partial<Profil>): Profil => mapProfil(saved as Row);

async function saveProfile(next: Partial<Profil>): Promise<Profil> {
  await dbSaveProfil(next);
  const profil = asProfil(next);
  useAppStore.getState().setProfil(profil);
  return profil;
}

function Field(props: { label: string; value: string; onChange: (v: string) => void; placeholder?: string; maxLength?: number; type?: string; autoFocus?: boolean }) {
  return (
    <label className="block">
      <span className={fieldLabel}>{props.label}</span>
      <input
        className={fieldInput}
        value={props.value}
        type={props.type ?? 'text'}
        placeholder={props.placeholder}
        maxLength={props.maxLength}
        autoFocus={props.autoFocus}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

function StepList({ step }: { step: number }) {
  return (
    <ol className="flex gap-2 border-b border-line px-6 py-3 text-xs">
      {STEPS.map((label, i) => {
        const n = i + 1;
        const done = n < step;
        const current = n === step;
        return (
          <li
            key={label}
            aria-current={current ? 'step' : undefined}
            className={`flex min-w-0 items-center gap-1.5 rounded-lg px-2 py-1.5 ${current ? 'flex-1' : 'sm:flex-1'} ${current ? 'bg-primary-50 font-semibold text-primary-700 dark:bg-primary-900/40 dark:text-primary-200' : 'text-muted'}`}
          >
            <span
              className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-[11px] ${done ? 'bg-green-600 text-white' : current ? 'bg-primary-600 text-white' : 'bg-app text-muted'}`}
            >
              {done ? <Check size={12} aria-label="termine" /> : n}
            </span>
            {/* Narrow screens name the current step only. */}
            <span className={`truncate ${current ? '' : 'hidden sm:inline'}`}>{label}</span>
          </li>
        );
      })}
    </ol>
  );
}

export function WelcomeAssistant({ userId, onClose }: { userId: string; onClose: () => void }) {
  const navigate = useNavigate();
  const [step, setStep] = useState(1);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stored = useAppStore((s) => s.profil);
  const [company, setCompany] = useState<CompanyFields>(() => companyFieldsOf(stored));
  const [logo, setLogo] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [picked, setPicked] = useState<string | null>(null);
  const [skipClient, setSkipClient] = useState(false);
  const [client, setClient] = useState<FirstClientFields>(EMPTY_FIRST_CLIENT);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => () => void (preview && URL.revokeObjectURL(preview)), [preview]);

  const close = (then?: string) => {
    markOnboardingDone();
    onClose();
    if (then) navigate(then);
  };

  // Each step's action: a failure stays on the step with its message.
  const run = async (action: () => Promise<void>, fallback: string) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(messageOf(e) || fallback);
    } finally {
      setBusy(false);
    }
  };

  const submitCompany = () => {
    const problem = companyProblem(company);
    if (problem) return setError(problem);
    void run(async () => {
      // The profile the server holds now: another device may have written one since the start.
      const current = useAppStore.getState().profil ?? (await dbGetProfil());
      await saveProfile({ ...companyProfile(current, company), id: userId });
      setStep(2);
    }, 'Erreur lors de la sauvegarde.');
  };

  const chooseLogo = (file: File | undefined) => {
    if (!file) return;
    const problem = logoFileProblem(file);
    if (fileInput.current) fileInput.current.value = '';
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    setLogo(file);
    setPreview(URL.createObjectURL(file));
  };

  const submitLook = () =>
    void run(async () => {
      const current = useAppStore.getState().profil;
      let logo_url = current?.logo_url ?? null;
      if (logo) {
        try {
          logo_url = await dbUploadLogo(logo);
        } catch {
          // A refused upload keeps the former logo; the rest of the step still saves.
        }
      }
      const couleur_principale = welcomeColourValue(current?.couleur_principale, picked);
      const profil = await saveProfile({ ...(current ?? {}), id: userId, logo_url, couleur_principale });
      if (picked) applyMainColour(profil.couleur_principale);
      setStep(3);
    }, 'Erreur lors de la sauvegarde.');

  const submitClient = () => {
    if (skipClient) return setStep(4);
    const made = firstClient(client);
    if ('problem' in made) return setError(made.problem);
    void run(async () => {
      useAppStore.getState().addClient(await dbCreateClient(made.client));
      setStep(4);
    }, 'Erreur lors de la creation du client.');
  };

  const colour = picked ?? initialWelcomeColour(stored?.couleur_principale);
  const back = (
    <button type="button" className={secondaryButton} disabled={busy} onClick={() => (setError(null), setStep(step - 1))}>
      Retour
    </button>
  );

  let body: ReactNode;
  let actions: ReactNode;
  if (step === 1) {
    const set = (k: keyof CompanyFields) => (v: string) => setCompany((c) => ({ ...c, [k]: v }));
    body = (
      <div className="space-y-3">
        <p className="text-sm text-muted">Ces informations apparaissent sur vos devis et factures.</p>
        <Field label="Nom de la societe *" value={company.nom} onChange={set('nom')} placeholder="Ex : Batisseur BTP SARL" autoFocus />
        <div className="grid gap-3 sm:grid-cols-2">
          <Field label="SIRET *" value={company.siret} onChange={set('siret')} placeholder="12345678901234" maxLength={14} />
          <Field label="Telephone" value={company.telephone} onChange={set('telephone')} placeholder="06 00 00 00 00" />
        </div>
        <Field label="Adresse *" value={company.adresse} onChange={set('adresse')} placeholder="1 rue de la Paix" />
        <div className="grid gap-3 sm:grid-cols-[8rem_1fr]">
          <Field label="Code postal *" value={company.code_postal} onChange={set('code_postal')} placeholder="75001" maxLength={5} />
          <Field label="Ville *" value={company.ville} onChange={set('ville')} placeholder="Paris" />
        </div>
        <Field label="Email professionnel" type="email" value={company.email} onChange={set('email')} placeholder="contact@votre-societe.fr" />
      </div>
    );
    actions = (
      <button type="button" className={primaryButton} disabled={busy} onClick={submitCompany}>
        Continuer
      </button>
    );
  } else if (step === 2) {
    body = (
      <div className="space-y-4">
        <p className="text-sm text-muted">Votre logo et votre couleur apparaissent sur tous vos documents PDF.</p>
        <div>
          <span className={fieldLabel}>Logo de la societe</span>
          {preview ? (
            <div className="flex items-center gap-4">
              <img src={preview} alt="Apercu du logo" className="h-20 w-20 rounded-lg border border-line object-contain" />
              <button type="button" className={secondaryButton} onClick={() => (setLogo(null), setPreview(null))}>
                Supprimer le logo
              </button>
            </div>
          ) : (
            <label className="flex cursor-pointer flex-col items-center gap-1 rounded-xl border-2 border-dashed border-line px-4 py-6 text-center hover:border-primary-400">
              <ImagePlus className="h-6 w-6 text-muted" aria-hidden="true" />
              <span className="text-sm font-medium text-ink">Cliquer pour uploader un logo</span>
              <span className="text-xs text-muted">PNG, JPG, SVG — max 2 Mo</span>
              <input
                ref={fileInput}
                type="file"
                accept="image/png,image/jpeg,image/svg+xml,image/webp"
                className="sr-only"
                data-testid="welcome-logo"
                onChange={(e) => chooseLogo(e.target.files?.[0])}
              />
            </label>
          )}
        </div>
        <div>
          <span className={fieldLabel}>Couleur principale des documents</span>
          <div className="flex flex-wrap items-center gap-2">
            <input
              type="color"
              aria-label="Couleur principale des documents"
              value={colour}
              onChange={(e) => setPicked(e.target.value)}
              className="h-9 w-12 cursor-pointer rounded border border-line bg-surface"
            />
            {WELCOME_SWATCHES.map((s) => (
              <button
                key={s}
                type="button"
                aria-label={`Couleur ${s}`}
                aria-pressed={colour === s}
                onClick={() => setPicked(s)}
                className={`h-8 w-8 rounded-full border-2 ring-1 ring-line ${colour === s ? 'border-ink' : 'border-transparent'}`}
                style={{ backgroundColor: s }}
              />
            ))}
            <code className="ml-2 text-sm text-muted">{colour}</code>
          </div>
        </div>
        <p className="text-xs text-muted">Ces elements sont modifiables a tout moment dans Parametres.</p>
      </div>
    );
    actions = (
      <>
        {back}
        <button type="button" className={primaryButton} disabled={busy} onClick={submitLook}>
          Continuer
        </button>
      </>
    );
  } else if (step === 3) {
    const set = (k: keyof FirstClientFields) => (v: string) => setClient((c) => ({ ...c, [k]: v }));
    body = (
      <div className="space-y-3">
        <p className="text-sm text-muted">Ajoutez votre premier client pour pouvoir crer un devis immediatement.</p>
        <label className="flex items-center gap-2 text-sm text-ink">
          <input type="checkbox" checked={skipClient} onChange={(e) => (setError(null), setSkipClient(e.target.checked))} />
          Passer cette etape, je creerais mes clients plus tard
        </label>
        {!skipClient && (
          <>
            <Field label="Nom du client ou de la societe *" value={client.nom} onChange={set('nom')} placeholder="Ex : Dupont Construction" autoFocus />
            <div className="grid gap-3 sm:grid-cols-2">
              <Field label="Email" type="email" value={client.email} onChange={set('email')} />
              <Field label="Telephone" value={client.telephone} onChange={set('telephone')} />
            </div>
            <Field label="Adresse" value={client.adresse} onChange={set('adresse')} placeholder="Adresse du client" />
          </>
        )}
      </div>
    );
    actions = (
      <>
        {back}
        <button type="button" className={primaryButton} disabled={busy} onClick={submitClient}>
          {skipClient ? 'Terminer' : 'Ajouter le client'}
        </button>
      </>
    );
  } else {
    body = (
      <div className="space-y-3 text-center">
        <div className="mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-green-100 text-green-700">
          <Check className="h-6 w-6" aria-hidden="true" />
        </div>
        <h3 className="text-xl font-semibold text-ink">BRELANE est pret !</h3>
        <p className="text-sm text-muted">Votre espace est configure. Vous pouvez maintenant creer votre premier devis.</p>
        <div className="rounded-xl bg-app p-4 text-left text-sm">
          <p className="font-medium text-ink">Prochaines etapes recommandees :</p>
          <ul className="mt-2 list-disc space-y-1 pl-5 text-muted">
            <li>Creer un devis pour votre premier client</li>
            <li>Personaliser vos mentions legales (Parametres)</li>
            <li>Configurer votre IBAN pour les factures</li>
          </ul>
        </div>
      </div>
    );
    actions = (
      <>
        <button type="button" className={secondaryButton} onClick={() => close()}>
          Tableau de bord
        </button>
        <button type="button" className={primaryButton} onClick={() => close('/devis')}>
          Creer un devis
        </button>
      </>
    );
  }

  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-slate-900/60 p-4">
      <div role="dialog" aria-modal="true" aria-labelledby="welcome-title" className="flex max-h-[94vh] w-full max-w-2xl flex-col rounded-2xl bg-surface shadow-2xl">
        <div className="flex items-start justify-between gap-3 px-6 pt-5 pb-3">
          <div>
            <h2 id="welcome-title" className="text-xl font-semibold text-ink">
              Bienvenue sur BRELANE
            </h2>
            <p className="text-sm text-muted">Configuration initiale</p>
          </div>
          {step < 4 && (
            <button type="button" aria-label="Passer" title="Passer" onClick={() => close()} className="rounded-md p-1 text-muted hover:bg-app hover:text-ink">
              <X size={18} />
            </button>
          )}
        </div>
        <StepList step={step} />
        <div className="overflow-y-auto px-6 py-5">
          {error && (
            <p role="alert" className="mb-4 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700 dark:border-red-900 dark:bg-red-950 dark:text-red-300">
              {error}
            </p>
          )}
          {body}
        </div>
        <div className="flex items-center justify-between gap-3 border-t border-line px-6 py-4">
          <span className="text-xs text-muted">Etape {step} sur 4</span>
          <div className="flex gap-2">{actions}</div>
        </div>
      </div>
    </div>
  );
}
