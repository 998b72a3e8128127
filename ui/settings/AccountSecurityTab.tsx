// "Compte": the sign-in address and the password. Both changes ask for more
// than the open session, so that a stolen session cannot keep the account.
import { useState, type FormEvent } from 'react';
import { Mail } from 'lucide-react';
import { getSupabase } from '../core/backend';
import { authErrorMessage } from '../frame/authMessages';
import { useAuth } from '../frame/auth';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../kit/styles';
import {
  CODE_SENT,
  EMAIL_BOTH_CONFIRM,
  EMAIL_NEEDS_PASSWORD,
  PASSWORD_CHANGED,
  asksForProof,
  emailChangeOutcome,
  emailChangeProblem,
  emailPending,
  passwordChangeAttributes,
  passwordChangeProblem,
  type Proof,
} from './accountSecurity';
import { Card } from './fields';

function Message({ error, text }: { error?: boolean; text: string | null }) {
  if (!text) return null;
  return (
    <p role={error ? 'alert' : 'status'} className={`text-sm ${error ? 'text-red-600' : 'text-green-700 dark:text-green-400'}`}>
      {text}
    </p>
  );
}

function PasswordInput({ label, name, value, onChange, autoComplete }: { label: string; name: string; value: string; onChange: (v: string) => void; autoComplete: string }) {
  return (
    <label className="block">
      <span className={fieldLabel}>{label}</span>
      <input type="password" name={name} autoComplete={autoComplete} className={fieldInput} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

function EmailCard({ currentEmail, pending }: { currentEmail: string; pending: string | null }) {
  const [email, setEmail] = useState('');
  const [askPassword, setAskPassword] = useState(false);
  const [currentPassword, setCurrentPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setDone(null);
    const problem = emailChangeProblem({ email, currentEmail, askPassword, currentPassword });
    if (problem) return setError(problem);
    setBusy(true);
    try {
      const wanted = email.trim().toLowerCase();
      const { data, error: failure } = await getSupabase().auth.updateUser(
        askPassword ? { email: wanted, current_password: currentPassword } : { email: wanted },
        { emailRedirectTo: window.location.origin + '/' },
      );
      if (failure) {
        if (asksForProof(failure) && !askPassword) {
          setAskPassword(true);
          setError(EMAIL_NEEDS_PASSWORD);
        } else setError(authErrorMessage(failure));
        return;
      }
      setDone(emailChangeOutcome(data.user ?? {}, wanted));
      setEmail('');
      setCurrentPassword('');
    } catch (err) {
      setError(authErrorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title="Adresse e-mail de connexion" subtitle={EMAIL_BOTH_CONFIRM}>
      <p className="text-sm text-ink">
        Adresse actuelle : <strong>{currentEmail}</strong>
      </p>
      {pending && <p className="text-sm text-amber-700 dark:text-amber-300">{emailPending(pending)}</p>}
      <form onSubmit={(e) => void submit(e)} className="grid gap-4 md:grid-cols-2">
        <label className="block">
          <span className={fieldLabel}>Nouvelle adresse e-mail</span>
          <input type="email" name="new-email" autoComplete="email" className={fieldInput} value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        {askPassword && <PasswordInput label="Mot de passe actuel" name="email-current-password" autoComplete="current-password" value={currentPassword} onChange={setCurrentPassword} />}
        <div className="md:col-span-2 space-y-2">
          <Message error text={error} />
          <Message text={done} />
          <button type="submit" className={primaryButton} disabled={busy}>
            {busy ? 'Envoi...' : "Changer d'adresse"}
          </button>
        </div>
      </form>
    </Card>
  );
}

function PasswordCard() {
  const [proof, setProof] = useState<Proof>({ kind: 'current', currentPassword: '' });
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);

  const sendCode = async () => {
    setError(null);
    setDone(null);
    setBusy(true);
    try {
      const { error: failure } = await getSupabase().auth.reauthenticate();
      if (failure) return setError(authErrorMessage(failure));
      setProof({ kind: 'code', code: '' });
      setDone(CODE_SENT);
    } catch (err) {
      setError(authErrorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setDone(null);
    const change = { password, confirmPassword, proof };
    const problem = passwordChangeProblem(change);
    if (problem) return setError(problem);
    setBusy(true);
    try {
      const { error: failure } = await getSupabase().auth.updateUser(passwordChangeAttributes(change));
      if (failure) return setError(authErrorMessage(failure));
      setDone(PASSWORD_CHANGED);
      setProof({ kind: 'current', currentPassword: '' });
      setPassword('');
      setConfirmPassword('');
    } catch (err) {
      setError(authErrorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title="Mot de passe" subtitle="Le changement ferme vos autres sessions, et un e-mail vous en avertit.">
      <form onSubmit={(e) => void submit(e)} className="grid gap-4 md:grid-cols-2">
        {proof.kind === 'current' ? (
          <div>
            <PasswordInput
              label="Mot de passe actuel"
              name="current-password"
              autoComplete="current-password"
              value={proof.currentPassword}
              onChange={(v) => setProof({ kind: 'current', currentPassword: v })}
            />
            <button type="button" className="mt-1 inline-flex items-center gap-1 text-xs font-medium text-primary-600 hover:underline" disabled={busy} onClick={() => void sendCode()}>
              <Mail size={14} />
              Recevoir un code par e-mail
            </button>
          </div>
        ) : (
          <div>
            <label className="block">
              <span className={fieldLabel}>Code reçu par e-mail</span>
              <input
                name="reauthentication-code"
                inputMode="numeric"
                autoComplete="one-time-code"
                maxLength={6}
                className={`${fieldInput} font-mono tracking-widest`}
                value={proof.code}
                onChange={(e) => setProof({ kind: 'code', code: e.target.value.replace(/\D/g, '') })}
              />
            </label>
            <button type="button" className="mt-1 text-xs font-medium text-primary-600 hover:underline" onClick={() => setProof({ kind: 'current', currentPassword: '' })}>
              Utiliser plutôt le mot de passe actuel
            </button>
          </div>
        )}
        <div className="hidden md:block" />
        <PasswordInput label="Nouveau mot de passe" name="new-password" autoComplete="new-password" value={password} onChange={setPassword} />
        <PasswordInput label="Confirmer le nouveau mot de passe" name="confirm-new-password" autoComplete="new-password" value={confirmPassword} onChange={setConfirmPassword} />
        <div className="md:col-span-2 space-y-2">
          <Message error text={error} />
          <Message text={done} />
          <div className="flex flex-wrap gap-2">
            <button type="submit" className={primaryButton} disabled={busy}>
              {busy ? 'Enregistrement...' : 'Changer le mot de passe'}
            </button>
            {proof.kind === 'code' && (
              <button type="button" className={secondaryButton} disabled={busy} onClick={() => void sendCode()}>
                Renvoyer un code
              </button>
            )}
          </div>
        </div>
      </form>
    </Card>
  );
}

export function AccountSecurityTab() {
  const { user } = useAuth();
  const pending = (user as { new_email?: string } | null)?.new_email ?? null;
  return (
    <div className="space-y-4">
      <EmailCard currentEmail={user?.email ?? ''} pending={pending} />
      <PasswordCard />
    </div>
  );
}
