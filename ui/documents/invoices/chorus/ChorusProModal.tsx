// Chorus Pro dialog of one invoice: where its deposit stands, and the PISTE
// credentials to send or refresh it. The credentials live only while the
// dialog is open.
import { useState } from 'react';
import { ExternalLink, Landmark, Loader2, RefreshCw, Send } from 'lucide-react';
import type { Client, Facture, Profil } from '../../../core';
import { errorText } from '../../../kit';
import { ModalFrame } from '../../../kit/ModalFrame';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../../kit/styles';
import {
  blankCredentials,
  CHORUS_LABELS,
  CHORUS_PORTAL_URL,
  CHORUS_TONES,
  credentialsComplete,
  defaultChorusDeps,
  PISTE_PORTAL_URL,
  refreshChorus,
  submitProblem,
  submitToChorus,
  type ChorusDeps,
  type ChorusTone,
  type Credentials,
} from './chorusPro';

const BOX: Record<ChorusTone, string> = {
  grey: 'border-slate-200 bg-slate-50',
  blue: 'border-blue-200 bg-blue-50',
  green: 'border-green-200 bg-green-50',
  red: 'border-red-200 bg-red-50',
  orange: 'border-orange-200 bg-orange-50',
};
const BADGE: Record<ChorusTone, string> = {
  grey: 'bg-slate-100 text-slate-700',
  blue: 'bg-blue-100 text-blue-700',
  green: 'bg-green-100 text-green-700',
  red: 'bg-red-100 text-red-700',
  orange: 'bg-orange-100 text-orange-700',
};

export interface ChorusProModalProps {
  facture: Facture;
  profil: Profil | null;
  clients: readonly Client[];
  /** The invoice as saved after a deposit or a refresh. */
  onSaved: (facture: Facture) => void;
  onClose: () => void;
  deps?: ChorusDeps;
}

const hostOf = (url: string) => {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
};

export function ChorusProModal({ facture: initial, profil, clients, onSaved, onClose, deps = defaultChorusDeps }: ChorusProModalProps) {
  const [facture, setFacture] = useState(initial);
  const [credentials, setCredentials] = useState<Credentials>(blankCredentials);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const status = facture.chorus_status;
  const deposited = Boolean(facture.chorus_id_depot);
  const ready = credentialsComplete(credentials) && !busy;

  const run = async (action: () => Promise<Facture>) => {
    setError(null);
    setBusy(true);
    try {
      const saved = await action();
      setFacture(saved);
      onSaved(saved);
    } catch (e) {
      // The invoice stays as it was; the server's reason is shown.
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const submit = () => {
    const problem = submitProblem(profil, credentials);
    if (problem || !profil) {
      setError(problem);
      return;
    }
    void run(() => submitToChorus(facture, profil, clients, credentials, deps));
  };

  const refresh = () => {
    if (!deposited || !credentialsComplete(credentials)) return;
    void run(() => refreshChorus(facture, credentials, deps));
  };

  const change = (over: Partial<Credentials>) => setCredentials((c) => ({ ...c, ...over }));

  return (
    <ModalFrame title={`Chorus Pro - ${facture.numero}`} icon={<Landmark size={20} className="text-primary-600" />} zIndex={65} widthClass="max-w-lg" locked={busy} onClose={onClose}>
      <div className="space-y-4 overflow-y-auto px-5 py-4 text-sm">
        {status && status !== 'non_envoye' ? (
          <div className={`flex items-start justify-between gap-3 rounded-lg border p-3 ${BOX[CHORUS_TONES[status]]}`} data-testid="chorus-status">
            <div className="space-y-1 text-ink">
              <p>{`Statut : ${CHORUS_LABELS[status]}`}</p>
              {facture.chorus_id_depot ? <p>{`ID dépôt : ${facture.chorus_id_depot}`}</p> : null}
              {facture.chorus_date_envoi ? <p>{`Envoyée le : ${facture.chorus_date_envoi}`}</p> : null}
              {facture.chorus_commentaire ? <p className="text-red-600">{facture.chorus_commentaire}</p> : null}
            </div>
            <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${BADGE[CHORUS_TONES[status]]}`}>{CHORUS_LABELS[status]}</span>
          </div>
        ) : (
          <p className="text-muted">Cette facture n'a pas encore ete envoyee a Chorus Pro.</p>
        )}

        <p className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-amber-800">
          Module experimental : a utiliser uniquement apres validation en environnement de recette PISTE/Chorus Pro.
        </p>

        <div className="flex items-center justify-between">
          <h3 className="font-semibold text-ink">Credentials API PISTE</h3>
          <a className="inline-flex items-center gap-1 text-primary-600 hover:underline" href={CHORUS_PORTAL_URL} target="_blank" rel="noopener noreferrer">
            Accéder à Chorus Pro <ExternalLink size={14} />
          </a>
        </div>
        <label className="block">
          <span className={fieldLabel}>Client ID PISTE</span>
          <input className={fieldInput} placeholder="client_id" autoComplete="off" value={credentials.clientId} onChange={(e) => change({ clientId: e.target.value })} />
        </label>
        <label className="block">
          <span className={fieldLabel}>Client Secret</span>
          <input type="password" className={fieldInput} placeholder="client_secret" autoComplete="off" value={credentials.clientSecret} onChange={(e) => change({ clientSecret: e.target.value })} />
        </label>
        <label className="flex items-center gap-2 text-ink">
          <input type="checkbox" checked={credentials.sandbox} onChange={(e) => change({ sandbox: e.target.checked })} />
          Mode sandbox (test)
        </label>
        <p className="text-xs text-muted">
          Inscrivez-vous sur{' '}
          <a className="text-primary-600 hover:underline" href={PISTE_PORTAL_URL} target="_blank" rel="noopener noreferrer">
            {hostOf(PISTE_PORTAL_URL)}
          </a>{' '}
          pour obtenir vos credentials API. Les credentials ne sont pas sauvegardes.
        </p>

        {error ? (
          <p className="text-red-600" role="alert">
            {error}
          </p>
        ) : null}
      </div>
      <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
        <button type="button" className={secondaryButton} disabled={busy} onClick={onClose}>
          Fermer
        </button>
        {deposited ? (
          <button type="button" className={secondaryButton} disabled={!ready} onClick={refresh}>
            {busy ? <Loader2 size={16} className="animate-spin" /> : <RefreshCw size={16} />} Actualiser
          </button>
        ) : null}
        <button type="button" className={primaryButton} disabled={!ready} onClick={submit}>
          {busy ? <Loader2 size={16} className="animate-spin" /> : <Send size={16} />}
          {deposited ? 'Renvoyer' : 'Envoyer a Chorus Pro'}
        </button>
      </div>
    </ModalFrame>
  );
}
