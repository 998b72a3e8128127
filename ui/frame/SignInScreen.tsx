// The sign-in screen, shown whenever there is no session.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Eye, EyeOff, Loader2 } from 'lucide-react';
import { useAuth, type Provider } from './auth';
import {
  CHECK_MAILBOX_TITLE,
  CONFIRMATION_RESENT,
  CONSENT_REQUIRED,
  EMAIL_REQUIRED,
  PASSWORDS_DIFFER,
  PASSWORD_TOO_SHORT,
  RESET_LINK_SENT,
  SIGNUP_DONE,
  checkMailboxText,
  checkSignInForm,
  linkNoticeOf,
  type AuthMode,
} from './authMessages';
import { PRODUCT_NAME, PUBLISHER_NAME, legalUrl } from './identity';

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" className="h-4 w-4" aria-hidden="true">
      <path fill="#4285F4" d="M23.5 12.3c0-.8-.1-1.6-.2-2.3H12v4.5h6.5a5.6 5.6 0 0 1-2.4 3.6v3h3.9c2.2-2.1 3.5-5.1 3.5-8.8z" />
      <path fill="#34A853" d="M12 24c3.2 0 6-1.1 8-2.9l-3.9-3c-1.1.7-2.5 1.2-4.1 1.2-3.1 0-5.8-2.1-6.7-5H1.3v3.1A12 12 0 0 0 12 24z" />
      <path fill="#FBBC05" d="M5.3 14.3a7.2 7.2 0 0 1 0-4.6V6.6h-4a12 12 0 0 0 0 10.8l4-3.1z" />
      <path fill="#EA4335" d="M12 4.8c1.8 0 3.3.6 4.6 1.8l3.4-3.4A12 12 0 0 0 1.3 6.6l4 3.1c.9-2.9 3.6-4.9 6.7-4.9z" />
    </svg>
  );
}

function MicrosoftMark() {
  return (
    <svg viewBox="0 0 24 24" className="h-4 w-4" aria-hidden="true">
      <path fill="#F25022" d="M1 1h10.5v10.5H1z" />
      <path fill="#7FBA00" d="M12.5 1H23v10.5H12.5z" />
      <path fill="#00A4EF" d="M1 12.5h10.5V23H1z" />
      <path fill="#FFB900" d="M12.5 12.5H23V23H12.5z" />
    </svg>
  );
}

const inputClass =
  'w-full rounded-lg border border-line bg-surface px-3 py-2 text-sm text-ink outline-none focus:border-primary-500 focus:ring-2 focus:ring-primary-500/30';

const outside = { target: '_blank', rel: 'noopener noreferrer' } as const;

function Alert({ text }: { text: string }) {
  return (
    <p role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-700 dark:border-red-800 dark:bg-red-950/50 dark:text-red-300">
      {text}
    </p>
  );
}

function Status({ text }: { text: string }) {
  return (
    <p role="status" className="rounded-lg border border-green-300 bg-green-50 px-3 py-2 text-sm text-green-700 dark:border-green-800 dark:bg-green-950/50 dark:text-green-300">
      {text}
    </p>
  );
}

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center bg-app px-4 py-10">
      <div className="mb-8 text-center">
        <h1 className="text-4xl font-bold tracking-wide text-primary-500">{PRODUCT_NAME}</h1>
        <p className="mt-1 text-sm text-muted">Gestion de facturation BTP</p>
      </div>
      <div className="w-full max-w-md space-y-4 rounded-2xl border border-line bg-surface p-6 shadow-sm">
        <h2 className="text-xl font-semibold text-ink">{title}</h2>
        {children}
      </div>
    </div>
  );
}

const primaryButton =
  'flex w-full items-center justify-center gap-2 rounded-lg bg-primary-500 px-3 py-2.5 text-sm font-semibold text-white hover:bg-primary-600 disabled:opacity-60';
const linkButton = 'font-medium text-primary-500 hover:underline';

/** After a sign-up that must be confirmed, or a sign-in refused for that reason. */
function CheckMailbox({ email, onBack }: { email: string; onBack: () => void }) {
  const { resendConfirmation } = useAuth();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const resend = async () => {
    setBusy(true);
    setError(null);
    setSent(false);
    try {
      const { error: failure } = await resendConfirmation(email);
      if (failure) setError(failure);
      else setSent(true);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title={CHECK_MAILBOX_TITLE}>
      <p className="text-sm text-ink">{checkMailboxText(email)}</p>
      {error && <Alert text={error} />}
      {sent && <Status text={CONFIRMATION_RESENT} />}
      <button type="button" disabled={busy} onClick={() => void resend()} className={primaryButton}>
        {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />}
        Renvoyer l&apos;e-mail
      </button>
      <p className="text-center text-sm">
        <button type="button" onClick={onBack} className={linkButton}>
          Retour à la connexion
        </button>
      </p>
    </Card>
  );
}

function ForgotPassword({ initialEmail, onBack }: { initialEmail: string; onBack: () => void }) {
  const { requestPasswordReset } = useAuth();
  const [email, setEmail] = useState(initialEmail);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setSent(false);
    if (email.trim() === '') {
      setError(EMAIL_REQUIRED);
      return;
    }
    setBusy(true);
    try {
      const { error: failure } = await requestPasswordReset(email.trim());
      if (failure) setError(failure);
      else setSent(true);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="Mot de passe oublié">
      <form onSubmit={(e) => void submit(e)} className="space-y-4">
        <p className="text-sm text-muted">Saisissez l&apos;adresse de votre compte : nous vous enverrons un lien pour choisir un nouveau mot de passe.</p>
        <label className="block">
          <span className="mb-1 block text-sm font-medium text-ink">Email</span>
          <input
            type="email"
            name="email"
            required
            autoComplete="email"
            placeholder="vous@entreprise.fr"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
            className={inputClass}
          />
        </label>
        {error && <Alert text={error} />}
        {sent && <Status text={RESET_LINK_SENT} />}
        <button type="submit" disabled={busy} className={primaryButton}>
          {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />}
          Envoyer le lien
        </button>
      </form>
      <p className="text-center text-sm">
        <button type="button" onClick={onBack} className={linkButton}>
          Retour à la connexion
        </button>
      </p>
    </Card>
  );
}

/** Reached from a password-recovery link: the session is open, the new password still to be chosen. */
export function NewPasswordScreen() {
  const { setNewPassword } = useAuth();
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (password.length < 6) return setError(PASSWORD_TOO_SHORT);
    if (password !== confirmPassword) return setError(PASSWORDS_DIFFER);
    setBusy(true);
    try {
      const { error: failure } = await setNewPassword(password);
      if (failure) setError(failure);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="Choisir un nouveau mot de passe">
      <form onSubmit={(e) => void submit(e)} className="space-y-4">
        <label className="block">
          <span className="mb-1 block text-sm font-medium text-ink">Nouveau mot de passe</span>
          <input
            type="password"
            name="new-password"
            required
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            className={inputClass}
          />
        </label>
        <label className="block">
          <span className="mb-1 block text-sm font-medium text-ink">Confirmer le mot de passe</span>
          <input
            type="password"
            name="confirm-new-password"
            required
            autoComplete="new-password"
            value={confirmPassword}
            onChange={(e) => setConfirmPassword(e.target.value)}
            className={inputClass}
          />
        </label>
        {error && <Alert text={error} />}
        <button type="submit" disabled={busy} className={primaryButton}>
          {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />}
          Enregistrer le mot de passe
        </button>
      </form>
    </Card>
  );
}

/** A notice an e-mail link brought back (read once; the address is cleaned so that a reload does not repeat it). */
function takeLinkNotice(): string | null {
  if (typeof window === 'undefined') return null;
  const notice = linkNoticeOf(window.location.hash);
  if (notice) window.history.replaceState(null, '', window.location.pathname + window.location.search);
  return notice;
}

export function SignInScreen() {
  const { signIn, signUp, signInWithProvider } = useAuth();
  const [linkNotice] = useState(takeLinkNotice);
  const [pendingEmail, setPendingEmail] = useState<string | null>(null);
  const [mode, setMode] = useState<AuthMode>('signin');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [consent, setConsent] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const signup = mode === 'signup';

  const switchMode = () => {
    setMode(signup ? 'signin' : 'signup');
    setError(null);
    setSuccess(null);
    setConsent(false);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setSuccess(null);
    const refusal = checkSignInForm({ mode, password, confirmPassword, consent });
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    try {
      if (signup) {
        const { error: failure, needsConfirmation } = await signUp(email, password);
        if (failure) setError(failure);
        else if (needsConfirmation) setPendingEmail(email.trim());
        else setSuccess(SIGNUP_DONE);
      } else {
        const { error: failure, unconfirmed } = await signIn(email, password);
        if (unconfirmed) setPendingEmail(email.trim());
        else if (failure) setError(failure);
      }
    } finally {
      setBusy(false);
    }
  };

  const withProvider = async (provider: Provider) => {
    setError(null);
    setSuccess(null);
    if (signup && !consent) {
      setError(CONSENT_REQUIRED);
      return;
    }
    setBusy(true);
    try {
      const { error: failure } = await signInWithProvider(provider);
      if (failure) setError(failure);
    } finally {
      setBusy(false);
    }
  };

  const backToSignIn = () => {
    setPendingEmail(null);
    setMode('signin');
    setError(null);
    setSuccess(null);
  };
  if (pendingEmail) return <CheckMailbox email={pendingEmail} onBack={backToSignIn} />;
  if (mode === 'forgot') return <ForgotPassword initialEmail={email} onBack={backToSignIn} />;

  return (
    <div className="flex min-h-screen flex-col items-center justify-center bg-app px-4 py-10">
      <div className="mb-8 text-center">
        <h1 className="text-4xl font-bold tracking-wide text-primary-500">{PRODUCT_NAME}</h1>
        <p className="mt-1 text-sm text-muted">Gestion de facturation BTP</p>
      </div>

      <div className="w-full max-w-md rounded-2xl border border-line bg-surface p-6 shadow-sm">
        <h2 className="mb-5 text-xl font-semibold text-ink">{signup ? 'Creer un compte' : 'Connexion'}</h2>

        <div className="space-y-2">
          <button
            type="button"
            disabled={busy}
            onClick={() => void withProvider('google')}
            className="flex w-full items-center justify-center gap-2 rounded-lg border border-line bg-surface px-3 py-2 text-sm font-medium text-ink hover:bg-app disabled:opacity-60"
          >
            <GoogleMark />
            Continuer avec Google
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => void withProvider('azure')}
            className="flex w-full items-center justify-center gap-2 rounded-lg border border-line bg-surface px-3 py-2 text-sm font-medium text-ink hover:bg-app disabled:opacity-60"
          >
            <MicrosoftMark />
            Continuer avec Microsoft
          </button>
        </div>

        <div className="my-5 flex items-center gap-3 text-xs text-muted">
          <span className="h-px flex-1 bg-line" />
          ou
          <span className="h-px flex-1 bg-line" />
        </div>

        <form onSubmit={(e) => void submit(e)} className="space-y-4">
          <label className="block">
            <span className="mb-1 block text-sm font-medium text-ink">Email</span>
            <input
              type="email"
              name="email"
              required
              autoComplete="email"
              placeholder="vous@entreprise.fr"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
              className={inputClass}
            />
          </label>

          <label className="block">
            <span className="mb-1 block text-sm font-medium text-ink">Mot de passe</span>
            <span className="relative block">
              <input
                type={showPassword ? 'text' : 'password'}
                name="password"
                required
                autoComplete={signup ? 'new-password' : 'current-password'}
                placeholder="********"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                className={`${inputClass} pr-10`}
              />
              <button
                type="button"
                disabled={busy}
                onClick={() => setShowPassword((v) => !v)}
                aria-label={showPassword ? 'Masquer le mot de passe' : 'Afficher le mot de passe'}
                className="absolute inset-y-0 right-0 flex items-center px-3 text-muted hover:text-ink"
              >
                {showPassword ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
              </button>
            </span>
          </label>
          {!signup && (
            <p className="-mt-2 text-right text-sm">
              <button
                type="button"
                disabled={busy}
                onClick={() => {
                  setError(null);
                  setMode('forgot');
                }}
                className={linkButton}
              >
                Mot de passe oublié ?
              </button>
            </p>
          )}

          {signup && (
            <>
              <label className="block">
                <span className="mb-1 block text-sm font-medium text-ink">Confirmer le mot de passe</span>
                <input
                  type={showPassword ? 'text' : 'password'}
                  name="confirm-password"
                  required
                  autoComplete="new-password"
                  placeholder="********"
                  value={confirmPassword}
                  onChange={(e) => setConfirmPassword(e.target.value)}
                  className={inputClass}
                />
              </label>
              <label className="flex items-start gap-2 text-sm text-ink">
                <input
                  type="checkbox"
                  name="consent"
                  checked={consent}
                  onChange={(e) => setConsent(e.target.checked)}
                  className="mt-0.5 h-4 w-4 accent-primary-500"
                />
                <span>
                  {"J'accepte les "}
                  <a href={legalUrl('cgu')} {...outside} className="text-primary-500 underline">
                    CGU
                  </a>
                  {', les '}
                  <a href={legalUrl('cgv')} {...outside} className="text-primary-500 underline">
                    CGV
                  </a>
                  {' et la '}
                  <a href={legalUrl('confidentialite')} {...outside} className="text-primary-500 underline">
                    Politique de confidentialite
                  </a>
                  {' de BRELANE.'}
                </span>
              </label>
            </>
          )}

          {error && (
            <p role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-700 dark:border-red-800 dark:bg-red-950/50 dark:text-red-300">
              {error}
            </p>
          )}
          {linkNotice && !error && !success && <Status text={linkNotice} />}
          {success && (
            <p role="status" className="rounded-lg border border-green-300 bg-green-50 px-3 py-2 text-sm text-green-700 dark:border-green-800 dark:bg-green-950/50 dark:text-green-300">
              {success}
            </p>
          )}

          <button
            type="submit"
            disabled={busy}
            className="flex w-full items-center justify-center gap-2 rounded-lg bg-primary-500 px-3 py-2.5 text-sm font-semibold text-white hover:bg-primary-600 disabled:opacity-60"
          >
            {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />}
            {signup ? 'Creer le compte' : 'Se connecter'}
          </button>
        </form>

        <p className="mt-5 text-center text-sm text-muted">
          {signup ? 'Deja un compte ? ' : 'Pas encore de compte ? '}
          <button type="button" disabled={busy} onClick={switchMode} className="font-medium text-primary-500 hover:underline">
            {signup ? 'Se connecter' : 'Creer un compte'}
          </button>
        </p>
      </div>

      <footer className="mt-8 text-center text-xs text-muted">
        © 2026 {PRODUCT_NAME} by {PUBLISHER_NAME} ·{' '}
        <a href={legalUrl('cgu')} {...outside} className="hover:underline">
          CGU
        </a>{' '}
        ·{' '}
        <a href={legalUrl('confidentialite')} {...outside} className="hover:underline">
          Confidentialite
        </a>
      </footer>
    </div>
  );
}
