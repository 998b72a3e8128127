// The header's backup, restore and yearly export buttons.
import { useRef, useState } from 'react';
import { CalendarRange, Download, Upload } from 'lucide-react';
import { dbRestoreBackup, type Backup } from '../core/dbRestore';
import type { Profil } from '../core/records';
import { useAppStore } from '../frame/store';
import { ConfirmActionModal } from '../kit/ConfirmActionModal';
import { errorText } from '../kit/errors';
import { secondaryButton } from '../kit/styles';
import { archiveFileName, backupFileName, buildBackup, buildYearArchive, jsonText, readYear, yearRecords, type StoreRecords } from './exports/backupFile';
import { fecAccounts, fecFileName, fecFileText, fecInvoices, fecRows } from './exports/fec';
import { journalCsv, journalFileName } from './exports/journal';
import { readBackupText, restoredMessage, restoreFailure, RESTORE_FAILED } from './exports/restoreFile';
import { saveExport } from './exports/saveFile';

export function BackupActions({ profil }: { profil: Profil }) {
  const clients = useAppStore((s) => s.clients);
  const devis = useAppStore((s) => s.devis);
  const factures = useAppStore((s) => s.factures);
  const chantiers = useAppStore((s) => s.chantiers);
  const produits = useAppStore((s) => s.produits);
  const [busy, setBusy] = useState<'sauvegarde' | 'exercice' | null>(null);
  const [pending, setPending] = useState<Backup | null>(null);
  const [restoring, setRestoring] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const records = (): StoreRecords => ({
    profil,
    clients,
    devis,
    factures,
    chantiers,
    produits,
  });

  const backup = async () => {
    setBusy('sauvegarde');
    try {
      const now = new Date();
      await saveExport(jsonText(buildBackup(records(), now)), 'application/json', backupFileName(now));
    } catch (e) {
      window.alert(`Sauvegarde impossible : ${errorText(e)}`);
    } finally {
      setBusy(null);
    }
  };

  const exportYear = async () => {
    const answer = readYear(window.prompt('Exercice a exporter', String(new Date().getFullYear())));
    if (answer === null) return;
    if ('message' in answer) {
      window.alert(answer.message);
      return;
    }
    const { year } = answer;
    setBusy('exercice');
    try {
      const now = new Date();
      const all = records();
      const ofYear = yearRecords(all, year);
      const src = { ...all, devis: ofYear.devis, factures: ofYear.factures };
      await saveExport(jsonText(buildYearArchive(src, year, now)), 'application/json;charset=utf-8', archiveFileName(year));
      await saveExport(journalCsv(src.factures, all.factures, all.clients), 'text/csv;charset=utf-8', journalFileName(year));
      let fecName: string;
      try {
        fecName = fecFileName(profil.siret, year);
      } catch (e) {
        window.alert(errorText(e));
        return;
      }
      const rows = fecRows(fecInvoices(src.factures, year), all.clients, fecAccounts(profil));
      await saveExport(fecFileText(rows), 'text/plain;charset=utf-8', fecName);
    } catch (e) {
      window.alert(`Export de l'exercice impossible : ${errorText(e)}`);
    } finally {
      setBusy(null);
    }
  };

  const pick = async (file: File | undefined) => {
    if (!file) return;
    try {
      const read = readBackupText(await file.text());
      if ('message' in read) window.alert(read.message);
      else setPending(read.backup);
    } catch (e) {
      window.alert(`${RESTORE_FAILED}${errorText(e)}`);
    } finally {
      // The same file can be chosen again.
      if (fileInput.current) fileInput.current.value = '';
    }
  };

  const restore = async () => {
    if (!pending || restoring) return;
    setRestoring(true);
    try {
      const { skipped, lockedQuotes } = await dbRestoreBackup(pending);
      setPending(null);
      window.alert(restoredMessage(skipped, lockedQuotes));
      window.location.reload();
    } catch (e) {
      setPending(null);
      window.alert(restoreFailure(e));
    } finally {
      setRestoring(false);
    }
  };

  return (
    <>
      <button
        type="button"
        className={secondaryButton}
        title="Importer une sauvegarde BRELANE pour reprendre clients, prestations, chantiers, devis et brouillons restaurables."
        onClick={() => fileInput.current?.click()}
      >
        <Upload size={16} />
        Import historique
      </button>
      <input
        ref={fileInput}
        type="file"
        accept="application/json,.json"
        className="hidden"
        aria-label="Fichier de sauvegarde"
        data-testid="fichier-sauvegarde"
        onChange={(e) => void pick(e.target.files?.[0])}
      />
      <button type="button" className={secondaryButton} disabled={busy !== null} onClick={() => void backup()}>
        <Download size={16} />
        Sauvegarde
      </button>
      <button type="button" className={secondaryButton} disabled={busy !== null} onClick={() => void exportYear()}>
        <CalendarRange size={16} />
        Exercice
      </button>
      {pending && (
        <ConfirmActionModal
          variant="warning"
          title="Restaurer une sauvegarde"
          message="Restaurer cette sauvegarde BRELANE ?"
          details="Les donnees portant les memes identifiants seront remplacees. Les factures emises et les avoirs ne sont pas restaures par cette action et feront echouer la restauration si le fichier en contient."
          confirmLabel="Restaurer"
          loading={restoring}
          onConfirm={() => void restore()}
          onClose={() => setPending(null)}
        />
      )}
    </>
  );
}
