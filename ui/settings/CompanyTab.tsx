import { useRef, useState } from 'react';
import { Building2, Trash2, Upload } from 'lucide-react';
import { dbDeleteLogo, dbUploadLogo } from '../core/dbProfil';
import type { Profil } from '../core/records';
import { ConfirmActionModal } from '../kit/ConfirmActionModal';
import { errorText } from '../kit/errors';
import { fieldLabel, secondaryButton } from '../kit/styles';
import { Card, SelectField, TextField } from './fields';
import { logoFileProblem } from './rules';

const FORMES: readonly (readonly [string, string])[] = [
  ['', 'Sélectionner...'],
  ...['Auto-entrepreneur / EI', 'EURL', 'SARL', 'SAS', 'SASU', 'SA', 'SNC'].map((f) => [f, f] as const),
];

export interface TabProps {
  copy: Profil;
  change: (patch: Partial<Profil>) => void;
}

/** "Entreprise": identity, legal mentions, contact, and the logo, which is stored at once. */
export function CompanyTab({ copy, change, publish }: TabProps & { publish: (patch: Partial<Profil>) => void }) {
  const fileInput = useRef<HTMLInputElement>(null);
  const [uploading, setUploading] = useState(false);
  const [confirmRemove, setConfirmRemove] = useState(false);
  const [removing, setRemoving] = useState(false);
  const field = (key: keyof Profil) => ({ value: copy[key] as string | null, onChange: (v: string) => change({ [key]: v }) });

  const upload = async (file: File | undefined) => {
    try {
      if (!file) return;
      const problem = logoFileProblem(file);
      if (problem) {
        window.alert(problem);
        return;
      }
      setUploading(true);
      const url = await dbUploadLogo(file);
      publish({ logo_url: url });
    } catch (e) {
      window.alert(`Erreur upload logo : ${errorText(e)}`);
    } finally {
      setUploading(false);
      // The same file may be chosen again.
      if (fileInput.current) fileInput.current.value = '';
    }
  };

  const remove = async () => {
    setRemoving(true);
    try {
      await dbDeleteLogo();
      publish({ logo_url: null });
      setConfirmRemove(false);
    } catch (e) {
      window.alert(`Erreur suppression logo : ${errorText(e)}`);
    } finally {
      setRemoving(false);
    }
  };

  return (
    <Card title="Informations entreprise">
      <div className="grid gap-4 md:grid-cols-2">
        <TextField label="Raison sociale *" placeholder="Mon Entreprise SARL" {...field('nom')} />
        <SelectField label="Forme juridique" value={copy.forme_juridique ?? ''} options={FORMES} onChange={(v) => change({ forme_juridique: v })} />
        <TextField label="SIRET *" placeholder="123 456 789 00012" {...field('siret')} />
        <TextField label="N° TVA intracommunautaire" placeholder="FR12345678901" {...field('tva_intracommunautaire')} />
        <TextField label="RCS / Ville d'immatriculation" placeholder="RCS Paris 123 456 789" note="Mention légale obligatoire (sociétés commerciales)" {...field('rcs_ville')} />
        <TextField label="Capital social" placeholder="10 000 €" note="Obligatoire pour SARL/SAS/SASU/EURL/SA" {...field('capital_social')} />
      </div>

      <div>
        <span className={fieldLabel}>Logo de l'entreprise</span>
        <p className="mb-2 text-xs text-muted">Apparaît sur vos devis, factures et dans la barre latérale. PNG, JPG ou SVG · 2 Mo max.</p>
        <div className="flex flex-wrap items-center gap-4">
          <div className="flex h-20 w-20 items-center justify-center overflow-hidden rounded-lg border border-line bg-app" data-testid="logo-preview">
            {copy.logo_url ? <img src={copy.logo_url} alt="Logo de l'entreprise" className="max-h-full max-w-full object-contain" /> : <Building2 size={28} className="text-muted" />}
          </div>
          <input
            ref={fileInput}
            type="file"
            accept="image/png,image/jpeg,image/webp,image/svg+xml"
            className="hidden"
            data-testid="logo-file"
            onChange={(e) => void upload(e.target.files?.[0])}
          />
          <button type="button" className={secondaryButton} disabled={uploading} onClick={() => fileInput.current?.click()}>
            <Upload size={16} />
            {uploading ? 'Envoi en cours...' : 'Choisir un logo'}
          </button>
          {copy.logo_url ? (
            <button type="button" className={`${secondaryButton} text-red-600`} onClick={() => setConfirmRemove(true)}>
              <Trash2 size={16} />
              Supprimer le logo
            </button>
          ) : null}
        </div>
      </div>

      <div className="grid gap-4 md:grid-cols-2">
        <div className="md:col-span-2">
          <TextField label="Adresse" placeholder="12 rue de la Paix" {...field('adresse')} />
        </div>
        <TextField label="Code postal" placeholder="75001" {...field('code_postal')} />
        <TextField label="Ville" placeholder="Paris" {...field('ville')} />
        <TextField label="Téléphone" placeholder="06 00 00 00 00" {...field('telephone')} />
        <TextField label="Email professionnel" type="email" placeholder="contact@monentreprise.fr" {...field('email')} />
        <TextField label="Site web" placeholder="www.monentreprise.fr" {...field('site_web')} />
      </div>

      {confirmRemove ? (
        <ConfirmActionModal
          variant="danger"
          title="Supprimer le logo"
          message="Supprimer le logo de l'entreprise ?"
          details="Le logo disparaitra des prochains devis et factures generes. Les documents deja exportes ne sont pas modifies."
          confirmLabel="Supprimer"
          loading={removing}
          onConfirm={() => void remove()}
          onClose={() => setConfirmRemove(false)}
        />
      ) : null}
    </Card>
  );
}
