import { useCallback, useEffect, useMemo, useState } from 'react';
import { Check, Paperclip, Receipt } from 'lucide-react';
import { currentUserId, dbDeleteAchat, formatEuro, num, type Achat } from '../../core';
import { useAppStore } from '../../frame/store';
import { ConfirmActionModal, fieldInput, fieldLabel, ListTitleBar, secondaryButton } from '../../kit';
import { AchatForm } from './AchatForm';
import { readStartingBalance, readStartingDate, writeCashSettings } from './cashSettings';
import { achatsWithJustificatif, removeJustificatifs } from './justificatifs';
import { amountText, cashPosition, failureText, monthFigures, readAmount, regimeLabel, vatLabel } from './rules';
import { SpacerRow, useVirtualRows } from './virtualRows';

const pad = (n: number) => String(n).padStart(2, '0');
function localToday(): string {
  const d = new Date();
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

type Tone = 'good' | 'warn' | 'plain';
const TONES: Record<Tone, string> = {
  good: 'text-emerald-700 dark:text-emerald-300',
  warn: 'text-amber-700 dark:text-amber-300',
  plain: 'text-ink',
};

function Figure({ label, value, note, tone = 'plain' }: { label: string; value: string; note: string; tone?: Tone }) {
  return (
    <div className="rounded-xl border border-line bg-surface p-4" data-figure={label}>
      <div className="text-xs font-medium text-muted">{label}</div>
      <div className={`mt-1 text-xl font-semibold ${TONES[tone]}`}>{value}</div>
      <div className="mt-1 text-xs text-muted">{note}</div>
    </div>
  );
}

const COLUMNS = ['Date', 'Fournisseur', 'Catégorie', 'TVA', 'HT', 'TVA', 'Payé', 'Déductible', 'Actions'];

export default function AchatsPage() {
  const achats = useAppStore((s) => s.achats);
  const factures = useAppStore((s) => s.factures);
  const profil = useAppStore((s) => s.profil);
  const removeAchat = useAppStore((s) => s.removeAchat);

  const today = useMemo(localToday, []);
  const [mois, setMois] = useState(today.slice(0, 7));
  const [editing, setEditing] = useState<Achat | null>(null);
  const [deleting, setDeleting] = useState<Achat | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [listMessage, setListMessage] = useState<string | null>(null);
  const [withFile, setWithFile] = useState<Set<string>>(() => new Set());

  const [balanceText, setBalanceText] = useState(() => amountText(readStartingBalance()));
  const [startDate, setStartDate] = useState(() => readStartingDate() ?? `${today.slice(0, 7)}-01`);

  useEffect(() => {
    let live = true;
    void currentUserId()
      .then(achatsWithJustificatif)
      .then((ids) => live && setWithFile(ids))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const onFileChange = useCallback((id: string, has: boolean) => {
    setWithFile((prev) => {
      const next = new Set(prev);
      if (has) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);

  const figures = useMemo(() => monthFigures(achats, factures, profil, mois), [achats, factures, profil, mois]);
  const balance = readAmount(balanceText, true);
  const since = startDate || `${mois}-01`;
  const cash = useMemo(() => cashPosition(balance, since, achats, factures, mois), [balance, since, achats, factures, mois]);
  const franchise = profil?.franchise_tva === true;

  const storeCash = () => {
    const b = readAmount(balanceText, true);
    writeCashSettings(b, since);
    setBalanceText(amountText(b));
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    setDeleteBusy(true);
    try {
      await dbDeleteAchat(deleting.id);
      removeAchat(deleting.id);
      if (editing?.id === deleting.id) setEditing(null);
      // The file goes with its purchase; a leftover file harms nobody.
      void currentUserId()
        .then((uid) => removeJustificatifs(uid, deleting.id))
        .catch(() => undefined);
      onFileChange(deleting.id, false);
      setListMessage(null);
    } catch (e) {
      setListMessage(failureText(e));
    } finally {
      setDeleteBusy(false);
      setDeleting(null);
    }
  };

  const rows = figures.achats;
  const virtual = useVirtualRows(rows.length, 57);
  const solde = figures.solde;
  const collecteeNote = `${profil?.option_tva_debits ? 'Factures émises' : 'Factures encaissées'}${
    figures.autoliquidee > 0 ? ` · ${formatEuro(figures.autoliquidee)} autoliquidée` : ''
  }`;

  return (
    <div className="space-y-5">
      <ListTitleBar icon={<Receipt size={22} className="text-primary-600" />} title="Achats & TVA">
        <label className="flex items-center gap-2 text-sm text-muted">
          Mois
          <input type="month" className={fieldInput} value={mois} onChange={(e) => e.target.value && setMois(e.target.value)} />
        </label>
      </ListTitleBar>
      <p className="-mt-3 text-sm text-muted">{`Suivi des dépenses et estimation de TVA collectée / déductible · ${regimeLabel(profil)}`}</p>

      {franchise ? (
        <p className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900">
          Votre profil est en franchise en base de TVA. La TVA collectée et la TVA déductible sont donc affichées à zéro.
        </p>
      ) : null}

      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        <Figure label="TVA collectée" value={formatEuro(figures.collectee)} note={collecteeNote} />
        <Figure label="TVA déductible" value={formatEuro(figures.deductible)} note={`${rows.length} achat(s) saisi(s)`} />
        {solde >= 0 ? (
          <Figure label="TVA nette à payer" value={formatEuro(solde)} note="Collectée - déductible" tone="warn" />
        ) : (
          <Figure label="Crédit de TVA estimé" value={formatEuro(-solde)} note="Déductible supérieure à collectée" tone="good" />
        )}
        <Figure label="Achats TTC" value={formatEuro(figures.achats_ttc)} note={`${formatEuro(figures.achats_ht)} HT`} />
      </div>
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        <Figure label="CA HT encaissé" value={formatEuro(figures.ca_ht)} note={`${figures.encaissees} facture(s) encaissée(s)`} />
        <Figure
          label="Résultat HT estimé"
          value={formatEuro(figures.resultat_ht)}
          note={`${formatEuro(figures.ca_ht)} CA HT - ${formatEuro(figures.achats_ht)} achats HT`}
          tone={figures.resultat_ht >= 0 ? 'good' : 'warn'}
        />
        <Figure
          label="Trésorerie TTC estimée"
          value={formatEuro(figures.tresorerie_ttc)}
          note="Encaissements TTC - achats TTC"
          tone={figures.tresorerie_ttc >= 0 ? 'good' : 'warn'}
        />
        <Figure label="Taux de marge" value={figures.taux_marge == null ? '-' : `${figures.taux_marge}%`} note="Sur CA HT encaissé" />
      </div>

      <section className="space-y-3 rounded-xl border border-line bg-surface p-5" aria-labelledby="tresorerie-titre">
        <div>
          <h2 id="tresorerie-titre" className="text-lg font-semibold text-ink">
            Trésorerie estimée
          </h2>
          <p className="text-sm text-muted">Solde à une date précise, puis encaissements et achats payés après cette date.</p>
        </div>
        <div className="flex flex-wrap items-end gap-3">
          <div>
            <label className={fieldLabel} htmlFor="tresorerie-depart">
              Trésorerie de départ
            </label>
            <input id="tresorerie-depart" inputMode="decimal" className={fieldInput} placeholder="0,00" value={balanceText} onChange={(e) => setBalanceText(e.target.value)} onBlur={storeCash} />
          </div>
          <div>
            <label className={fieldLabel} htmlFor="tresorerie-date">
              Date de départ
            </label>
            <input id="tresorerie-date" type="date" className={fieldInput} value={startDate} onChange={(e) => setStartDate(e.target.value)} onBlur={storeCash} />
          </div>
          <button type="button" className={secondaryButton} onClick={storeCash}>
            Modifier
          </button>
        </div>
        <div className="grid gap-3 sm:grid-cols-3">
          <Figure label="Solde de départ" value={formatEuro(balance)} note={startDate ? startDate : 'Date non renseignée'} />
          <Figure label="Mouvements cumulés" value={formatEuro(cash.mouvements)} note={`${formatEuro(cash.entrees)} entrées - ${formatEuro(cash.sorties)} sorties`} />
          <Figure
            label="Trésorerie estimée"
            value={formatEuro(cash.tresorerie)}
            note={`${startDate || 'départ'} → ${mois}`}
            tone={cash.tresorerie >= 0 ? 'good' : 'warn'}
          />
        </div>
      </section>

      <AchatForm profil={profil} editing={editing} today={today} onDone={() => setEditing(null)} onFileChange={onFileChange} />

      <section className="space-y-2">
        <div className="flex items-baseline justify-between">
          <h2 className="text-lg font-semibold text-ink">Achats de la période</h2>
          <span className="text-sm text-muted">{`${rows.length} ligne(s)`}</span>
        </div>
        {listMessage ? (
          <p role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800">
            {listMessage}
          </p>
        ) : null}
        {rows.length === 0 ? (
          <p className="rounded-xl border border-line bg-surface p-8 text-center text-sm text-muted">Aucun achat saisi sur cette période.</p>
        ) : (
          <div ref={virtual.scrollRef} className="max-h-[70vh] overflow-auto rounded-xl border border-line bg-surface" data-testid="achats-scroll">
            <table className="w-full text-sm">
              <thead className="sticky top-0 z-10 border-b border-line bg-surface text-left text-xs font-semibold text-muted">
                <tr>
                  {COLUMNS.map((c, i) => (
                    <th key={i} className={`px-3 py-2 ${i >= 4 && i <= 6 ? 'text-right' : ''}`}>
                      {c}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                <SpacerRow height={virtual.top} columns={COLUMNS.length} />
                {virtual.items.map((item) => {
                  const a = rows[item.index]!;
                  const under = [a.numero_facture, a.description].filter(Boolean).join(' · ');
                  return (
                    <tr key={a.id} data-index={item.index} ref={virtual.measure} className="border-b border-line last:border-0">
                      <td className="whitespace-nowrap px-3 py-2">{a.date_facture}</td>
                      <td className="px-3 py-2">
                        <div className="flex items-center gap-1 font-medium text-ink">
                          {a.fournisseur}
                          {withFile.has(a.id) ? <Paperclip size={12} aria-label="Justificatif joint" className="text-muted" /> : null}
                        </div>
                        {under ? <div className="text-xs text-muted">{under}</div> : null}
                      </td>
                      <td className="px-3 py-2">{a.categorie || '-'}</td>
                      <td className="px-3 py-2">{vatLabel(a)}</td>
                      <td className="whitespace-nowrap px-3 py-2 text-right">{formatEuro(num(a.montant_ht))}</td>
                      <td className="whitespace-nowrap px-3 py-2 text-right">{formatEuro(num(a.montant_tva))}</td>
                      <td className="whitespace-nowrap px-3 py-2 text-right">{formatEuro(num(a.montant_ttc))}</td>
                      <td className="px-3 py-2">{a.tva_deductible ? <Check size={16} aria-label="Oui" className="text-emerald-600" /> : 'Non'}</td>
                      <td className="whitespace-nowrap px-3 py-2">
                        <button type="button" className="mr-3 text-primary-700 hover:underline dark:text-primary-300" onClick={() => setEditing(a)}>
                          Modifier
                        </button>
                        <button type="button" className="text-red-700 hover:underline dark:text-red-400" onClick={() => setDeleting(a)}>
                          Supprimer
                        </button>
                      </td>
                    </tr>
                  );
                })}
                <SpacerRow height={virtual.bottom} columns={COLUMNS.length} />
              </tbody>
            </table>
          </div>
        )}
      </section>

      {deleting ? (
        <ConfirmActionModal
          title="Supprimer l'achat"
          message={`Supprimer l'achat ${deleting.fournisseur} ?`}
          variant="danger"
          confirmLabel="Supprimer"
          loading={deleteBusy}
          onConfirm={() => void confirmDelete()}
          onClose={() => setDeleting(null)}
        />
      ) : null}
    </div>
  );
}
