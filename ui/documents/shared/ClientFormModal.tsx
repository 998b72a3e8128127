import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Building2, User } from 'lucide-react';
import { CAS_TVA_OPTIONS, PAYS, type Client } from '../../core';
import { useAppStore } from '../../frame/store';
import {
  asPrivatePerson,
  buildClientRecord,
  clientFormError,
  clientFormValues,
  similarClient,
  similarClientQuestion,
  startsAsCompany,
  type ClientFormValues,
  type ClientRecord,
  type ClientTextField,
} from './clientForm';
import { errorText } from '../../kit/errors';
import { ModalFrame } from '../../kit/ModalFrame';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';

export interface ClientFormModalProps {
  /** The client to edit; absent for a new one. */
  client?: Client | null;
  title?: string;
  /** The clients page writes its labels with their accents. */
  accented?: boolean;
  onClose: () => void;
  /** Stores the built record; the dialog closes once it resolves and stays open if it throws. */
  onSave: (client: ClientRecord) => Promise<unknown> | unknown;
}

function Field({ label, children, className }: { label: ReactNode; children: ReactNode; className?: string }) {
  return (
    <label className={`block ${className ?? ''}`}>
      <span className={fieldLabel}>{label}</span>
      {children}
    </label>
  );
}

/** The client dialog the document forms open to create a client on the spot. */
export function ClientFormModal({ client, title, accented = false, onClose, onSave }: ClientFormModalProps) {
  const a = (plain: string, withAccents: string) => (accented ? withAccents : plain);
  const [values, setValues] = useState<ClientFormValues>(() => clientFormValues(client));
  const [company, setCompany] = useState(() => startsAsCompany(client));
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const clients = useAppStore((s) => s.clients);
  const alertRef = useRef<HTMLDivElement>(null);
  // The message sits under the last fields: bring it into the dialog's view whenever it changes.
  useEffect(() => {
    if (message) alertRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [message]);

  const text = (field: ClientTextField, placeholder: string, extra?: { type?: string; required?: boolean }) => (
    <input
      type={extra?.type ?? 'text'}
      className={fieldInput}
      placeholder={placeholder}
      required={extra?.required}
      value={values[field]}
      onChange={(e) => setValues((v) => ({ ...v, [field]: e.target.value }))}
    />
  );

  const choose = (asCompany: boolean) => {
    setCompany(asCompany);
    if (!asCompany) setValues(asPrivatePerson);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const refusal = clientFormError(values, company);
    if (refusal) {
      setMessage(refusal);
      return;
    }
    setMessage(null);
    const record = buildClientRecord(values, company, client);
    const similar = client ? null : similarClient(record, clients);
    if (similar && !window.confirm(similarClientQuestion(similar))) return;
    setSaving(true);
    try {
      await onSave(record);
      setSaving(false);
      onClose();
    } catch (error) {
      setSaving(false);
      setMessage(`Erreur enregistrement client : ${errorText(error)}`);
    }
  };

  const switchButton = (active: boolean) =>
    `flex flex-1 items-center justify-center gap-1 rounded-md px-3 py-1.5 text-sm font-medium ${
      active ? 'bg-surface text-primary-700 shadow-sm' : 'text-muted hover:text-ink'
    }`;

  return (
    <ModalFrame title={title ?? (client ? 'Modifier le client' : 'Nouveau client')} zIndex={60} widthClass="max-w-2xl" onClose={onClose}>
      <form className="flex min-h-0 flex-1 flex-col" onSubmit={submit}>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
          <div className="flex gap-1 rounded-lg bg-app p-1" role="group">
            <button type="button" aria-pressed={!company} className={switchButton(!company)} onClick={() => choose(false)}>
              <User size={14} /> Particulier
            </button>
            <button type="button" aria-pressed={company} className={switchButton(company)} onClick={() => choose(true)}>
              <Building2 size={14} /> {a('Societe', 'Société')}
            </button>
          </div>

          {company ? <Field label="Raison sociale *">{text('entreprise', 'SARL Martin Renovation', { required: true })}</Field> : null}

          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={company ? 'Nom ' : 'Nom *'}>{text('nom', 'Martin', { required: !company })}</Field>
            <Field label={a('Prenom', 'Prénom')}>{text('prenom', 'Jean')}</Field>
            <Field label="Email">{text('email', 'jean.martin@exemple.fr', { type: 'email' })}</Field>
            <Field label={a('Telephone', 'Téléphone')}>{text('telephone', '06 00 00 00 00')}</Field>
          </div>

          <div className="grid gap-3 sm:grid-cols-[2fr_1fr_1fr]">
            <Field label="Adresse">{text('adresse', '12 rue de la Paix')}</Field>
            <Field label="Code postal">{text('code_postal', '75001')}</Field>
            <Field label="Ville">{text('ville', 'Paris')}</Field>
          </div>

          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Pays">
              <select
                className={fieldInput}
                value={values.pays}
                onChange={(e) => setValues((v) => ({ ...v, pays: e.target.value }))}
              >
                {PAYS.map((p) => (
                  <option key={p.code} value={p.code}>
                    {p.nom}
                  </option>
                ))}
                {/* A code typed elsewhere (import) stays shown. */}
                {PAYS.some((p) => p.code === values.pays) ? null : <option value={values.pays}>{values.pays}</option>}
              </select>
            </Field>
            <Field label="TVA par défaut des documents">
              <select
                className={fieldInput}
                value={values.cas_tva_defaut}
                onChange={(e) => setValues((v) => ({ ...v, cas_tva_defaut: e.target.value }))}
              >
                <option value="">Selon l’entreprise</option>
                {CAS_TVA_OPTIONS.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
            </Field>
          </div>

          <fieldset className="rounded-lg border border-line p-3">
            <legend className="px-1 text-xs font-semibold text-muted">Adresse de livraison si differente</legend>
            <div className="grid gap-3 sm:grid-cols-[2fr_1fr_1fr]">
              <Field label="Adresse de livraison">{text('adresse_livraison', 'Adresse chantier ou livraison')}</Field>
              <Field label="Code postal">{text('code_postal_livraison', '75001')}</Field>
              <Field label="Ville">{text('ville_livraison', 'Paris')}</Field>
            </div>
          </fieldset>

          {company ? (
            <div className="grid gap-3 sm:grid-cols-2">
              <Field label="SIRET">{text('siret', '123 456 789 00012')}</Field>
              <Field label="N TVA">{text('tva_intracommunautaire', 'FR12345678901')}</Field>
            </div>
          ) : null}

          <Field label="Notes">
            <textarea
              className={fieldInput}
              rows={3}
              placeholder={a('Informations complementaires...', 'Informations complémentaires...')}
              value={values.notes}
              onChange={(e) => setValues((v) => ({ ...v, notes: e.target.value }))}
            />
          </Field>

          {message ? (
            <div ref={alertRef} role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-700">
              {message}
            </div>
          ) : null}
        </div>
        <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={primaryButton} disabled={saving}>
            {saving ? 'Enregistrement...' : client ? 'Enregistrer' : a('Creer le client', 'Créer le client')}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
