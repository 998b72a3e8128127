import { describe, expect, it } from 'vitest';
import {
  accountHistory,
  adviceFor,
  auditDetailLine,
  checkCounterValue,
  checkInvoiceQuery,
  checkOperatorEmail,
  checkToggle,
  filterAccounts,
  PROFILE_FIELDS,
  profileForm,
  profilePatch,
  recentDocuments,
} from './rules';
import type { AccountRow, AuditRow, SheetDocument, SupportSheet } from './types';

const account = (over: Partial<AccountRow>): AccountRow => ({
  id: 'u1',
  email: 'a@x.fr',
  nom: null,
  siret: null,
  nb_clients: 0,
  nb_factures_payees: 0,
  ca_total: 0,
  app_version: null,
  app_last_seen_at: null,
  created_at: null,
  ...over,
});

describe('account search', () => {
  const accounts = [
    account({ id: '1', email: 'paul@bati.fr', nom: 'Bati Ouest', siret: '73282932000074' }),
    account({ id: '2', email: 'lea@toits.fr', nom: null, siret: null }),
  ];
  it.each([
    ['', ['1', '2']],
    ['  ', ['1', '2']],
    ['BATI', ['1']],
    ['toits', ['2']],
    ['3282932', ['1']],
    ['absent', []],
  ])('"%s" keeps %j', (term, ids) => {
    expect(filterAccounts(accounts, term).map((a) => a.id)).toEqual(ids);
  });
});

describe('invoice advice', () => {
  it.each([
    ['brouillon', 'modifier_brouillon', false],
    ['emise', 'retour_brouillon', true],
    ['envoyee', 'retour_brouillon', true],
    ['en_retard', 'retour_brouillon', true],
    ['payee', 'avoir_obligatoire', false],
    ['annulee', 'aucune_modification', false],
  ])('%s: %s, allowed %s', (statut, action, allowed) => {
    expect(adviceFor(statut)).toMatchObject({ action_recommandee: action, correction_autorisee: allowed });
  });
  it('says why a paid invoice stays issued', () => {
    expect(adviceFor('payee').raison).toBe('Facture payee : avoir obligatoire, pas de retour brouillon.');
  });
});

describe('checks before an action', () => {
  it('stores an operator e-mail typed in capitals in lower case, refuses one without an at sign', () => {
    expect(checkOperatorEmail('  Aide@Brelane.FR ')).toEqual({ ok: true, value: 'aide@brelane.fr' });
    for (const bad of ['', '   ', 'aide.brelane.fr'])
      expect(checkOperatorEmail(bad)).toEqual({ ok: false, error: 'Renseigne un email admin valide.' });
  });

  it('stops switching off one own active access, lets others be switched either way', () => {
    const self = { email: 'moi@brelane.fr', role: 'owner' as const, actif: true };
    expect(checkToggle(self, 'MOI@brelane.fr')).toEqual({
      ok: false,
      error: "Tu ne peux pas desactiver ton propre acces admin depuis l'interface.",
    });
    expect(checkToggle({ ...self, actif: false }, 'moi@brelane.fr')).toEqual({ ok: true, value: true });
    expect(checkToggle({ ...self, email: 'autre@brelane.fr' }, 'moi@brelane.fr')).toEqual({ ok: true, value: false });
  });

  it.each([
    ['0', 0],
    ['12', 12],
    [' 7 ', 7],
    ['2.5', null],
    ['-1', null],
    ['', null],
    ['1e3', null],
    ['abc', null],
  ])('counter value "%s" gives %s', (raw, value) => {
    const checked = checkCounterValue('u1', raw);
    if (value === null) expect(checked).toEqual({ ok: false, error: 'Selectionne un utilisateur et renseigne une valeur entiere positive.' });
    else expect(checked).toEqual({ ok: true, value });
  });

  it('a counter needs a chosen account', () => {
    expect(checkCounterValue(null, '3').ok).toBe(false);
  });

  it('an invoice search needs an account and two characters', () => {
    expect(checkInvoiceQuery(null, 'F26')).toEqual({ ok: false, error: "Selectionne d'abord un utilisateur dans la liste des comptes." });
    for (const q of ['F', ' F ', ''])
      expect(checkInvoiceQuery('u1', q)).toEqual({
        ok: false,
        error: 'Renseigne au moins 2 caracteres : numero de facture ou nom de client.',
      });
    expect(checkInvoiceQuery('u1', ' F2 ')).toEqual({ ok: true, value: 'F2' });
  });
});

describe('profile form', () => {
  it('starts from the profile: text fields as text, missing ones empty, rate 20 and box off when missing', () => {
    const form = profileForm({ nom: 'Bati Ouest', code_postal: 44000, capital_social: null });
    expect(form).toMatchObject({ nom: 'Bati Ouest', code_postal: '44000', capital_social: '', taux_tva_defaut: '20', franchise_tva: false });
    expect(Object.keys(form)).toEqual(PROFILE_FIELDS.map((f) => f.key));
    expect(profileForm({ taux_tva_defaut: 0, franchise_tva: true })).toMatchObject({ taux_tva_defaut: '0', franchise_tva: true });
  });

  it('sends the eighteen fields, the rate as a number and an empty rate as 0', () => {
    const patch = profilePatch({ ...profileForm(null), nom: 'SARL Renov', taux_tva_defaut: '5,5' });
    expect(Object.keys(patch)).toHaveLength(18);
    expect(patch).toMatchObject({ nom: 'SARL Renov', taux_tva_defaut: 5.5, franchise_tva: false, siret: '' });
    expect(profilePatch({ ...profileForm(null), taux_tva_defaut: '' }).taux_tva_defaut).toBe(0);
  });
});

describe('audit rows', () => {
  const row = (over: Partial<AuditRow>): AuditRow => ({
    id: 'r',
    action: 'admin_reset_compteur',
    created_at: '2026-03-01T10:00:00Z',
    admin_email: 'moi@brelane.fr',
    cible_table: null,
    cible_id: null,
    detail: null,
    ...over,
  });

  it('lists the detail as "key: value" with "-" for a missing value, or "Aucun detail"', () => {
    expect(auditDetailLine({ cle: 'factures:2026', valeur_avant: null, valeur_apres: 4, champs: ['nom'] })).toBe(
      'cle: factures:2026 | valeur_avant: - | valeur_apres: 4 | champs: ["nom"]',
    );
    expect(auditDetailLine(null)).toBe('Aucun detail');
    expect(auditDetailLine({})).toBe('Aucun detail');
  });

  it("an account's history holds the rows aimed at it and those naming it as user_id, such as one about its quote", () => {
    const rows = [
      row({ id: 'sheet', cible_table: 'auth_users', cible_id: 'u1' }),
      row({ id: 'quote', cible_table: 'devis', cible_id: 'd9', detail: { user_id: 'u1', numero: 'D-7' } }),
      row({ id: 'other', cible_id: 'u2', detail: { user_id: 'u2' } }),
      row({ id: 'not-text', detail: { user_id: 42 } }),
    ];
    expect(accountHistory(rows, 'u1').map((r) => r.id)).toEqual(['sheet', 'quote']);
  });
});

it('recent documents: invoices, then quotes, the first ten', () => {
  const doc = (numero: string): SheetDocument => ({
    id: numero,
    numero,
    titre: null,
    client_nom: null,
    statut: 'emise',
    total_ttc: 0,
    date_emission: null,
  });
  const sheet = {
    dernieres_factures: ['F1', 'F2', 'F3'].map(doc),
    derniers_devis: Array.from({ length: 9 }, (_, i) => doc(`D${i + 1}`)),
  } as SupportSheet;
  expect(recentDocuments(sheet).map((d) => d.numero)).toEqual(['F1', 'F2', 'F3', 'D1', 'D2', 'D3', 'D4', 'D5', 'D6', 'D7']);
});
