// @vitest-environment happy-dom
// The console against stand-in backend functions: which checks stop an action
// before any call, what is asked, what is sent, and the journal read again after.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountRow, AuditRow, OperatorRow, SupportSheet } from './types';

const auth = vi.hoisted(() => ({ isAdmin: true, email: 'moi@brelane.fr' }));
vi.mock('../frame/auth', () => ({ useAuth: () => ({ isAdmin: auth.isAdmin, user: { email: auth.email } }) }));
vi.mock('./rpc', () => ({
  adminListUsers: vi.fn(),
  adminListAdmins: vi.fn(),
  adminGetAuditLog: vi.fn(),
  adminUpsertAdminUser: vi.fn(),
  adminToggleAdminUser: vi.fn(),
  adminGetUserSupport: vi.fn(),
  adminUpdateUserProfile: vi.fn(),
  adminSearchFactures: vi.fn(),
  adminRetourBrouillon: vi.fn(),
  adminResetCompteur: vi.fn(),
}));

// A busy machine can take more than the default second to redraw after an answer.
configure({ asyncUtilTimeout: 10000 });

const rpc = await import('./rpc');
const { default: AdminPage } = await import('./AdminPage');
const mocked = vi.mocked(rpc);

const account: AccountRow = {
  id: 'u1',
  email: 'artisan@bati.fr',
  nom: 'Bati Ouest',
  siret: null,
  nb_clients: 1,
  nb_factures_payees: 1,
  ca_total: 120,
  app_version: '0.1.17',
  app_last_seen_at: null,
  created_at: null,
};
const admins: OperatorRow[] = [
  { email: 'moi@brelane.fr', role: 'owner', actif: true },
  { email: 'aide@brelane.fr', role: 'support', actif: false },
];
const doc = (id: string, numero: string, statut: string) => ({ id, numero, titre: 'Pose', client_nom: 'Martin', statut, total_ttc: 120, date_emission: '2026-03-02' });
const sheet: SupportSheet = {
  profil: { nom: 'Bati Ouest' },
  compteurs: [{ cle: 'factures:2026', valeur: 6 }],
  derniers_devis: [],
  dernieres_factures: [doc('f-paid', 'F-6', 'payee'), doc('f-issued', 'F-7', 'emise')],
  clients: [],
  chantiers: [],
  problemes: [],
};
let journal: AuditRow[];

beforeEach(() => {
  vi.clearAllMocks();
  auth.isAdmin = true;
  journal = [];
  mocked.adminListUsers.mockResolvedValue([account]);
  mocked.adminListAdmins.mockResolvedValue(admins);
  mocked.adminGetAuditLog.mockImplementation(async () => journal);
  mocked.adminGetUserSupport.mockResolvedValue(sheet);
});
afterEach(cleanup);

const errorPanel = () => screen.queryByTestId('admin-error')?.textContent ?? '';
const successPanel = () => screen.queryByTestId('admin-success')?.textContent ?? '';
const button = (name: string, inside: HTMLElement = document.body) => within(inside).getByRole('button', { name }) as HTMLButtonElement;

async function openConsole() {
  render(h(AdminPage));
  await screen.findByText('artisan@bati.fr');
}

async function openSheet() {
  await openConsole();
  fireEvent.click(button('Ouvrir SAV'));
  await screen.findByText('Bati Ouest | SIRET non renseigne');
  return screen.getByRole('region', { name: 'Fiche SAV utilisateur' });
}

describe('operator console', () => {
  it('shows only a refusal to a user who is not an operator, and calls nothing', () => {
    auth.isAdmin = false;
    render(h(AdminPage));
    expect(screen.getByText('Acces refuse')).toBeTruthy();
    expect(screen.getByText("Cette page est reservee a l'administrateur Brelane.")).toBeTruthy();
    expect(mocked.adminListUsers).not.toHaveBeenCalled();
  });

  it('a failed read empties its list and puts its message in the error panel; the others still show', async () => {
    mocked.adminListAdmins.mockRejectedValue(new Error('admin_list_admins : Acces refuse | 42501'));
    await openConsole();
    await waitFor(() => expect(errorPanel()).toBe('admin_list_admins : Acces refuse | 42501'));
    expect(screen.getByText('Aucun admin retourne. Execute la migration admin_users si besoin.')).toBeTruthy();
    expect(screen.getByText('Erreur RPC admin')).toBeTruthy();
  });

  it('stops switching off one own access before any question; switching another asks, calls and reads the journal again', async () => {
    await openConsole();
    const table = screen.getByRole('region', { name: 'Administrateurs Brelane' });
    const rows = within(table).getAllByRole('row');
    fireEvent.click(button('Desactiver', rows[1]!));
    expect(errorPanel()).toBe("Tu ne peux pas desactiver ton propre acces admin depuis l'interface.");
    expect(screen.queryByRole('dialog')).toBeNull();

    const reads = mocked.adminGetAuditLog.mock.calls.length;
    fireEvent.click(button('Reactiver', rows[2]!));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText("Reactiver l'acces admin de aide@brelane.fr ?")).toBeTruthy();
    fireEvent.click(button('Reactiver', dialog));
    await waitFor(() => expect(successPanel()).toBe('aide@brelane.fr est maintenant actif.'));
    expect(mocked.adminToggleAdminUser).toHaveBeenCalledWith('aide@brelane.fr', true);
    expect(mocked.adminGetAuditLog.mock.calls.length).toBe(reads + 1);
    expect(mocked.adminGetAuditLog).toHaveBeenLastCalledWith(80);
  });

  it('adds an operator typed in capitals in lower case, once, whatever the clicks', async () => {
    await openConsole();
    fireEvent.click(button('Ajouter'));
    expect(errorPanel()).toBe('Renseigne un email admin valide.');
    fireEvent.change(screen.getByPlaceholderText('email admin'), { target: { value: ' Aide@Brelane.FR ' } });
    fireEvent.click(button('Ajouter'));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Ajouter aide@brelane.fr comme admin support ?')).toBeTruthy();
    fireEvent.click(button('Ajouter', dialog));
    fireEvent.click(within(dialog).getByRole('button', { name: /Ajouter|Traitement/ }));
    await waitFor(() => expect(successPanel()).toBe('aide@brelane.fr ajoute comme admin support.'));
    expect(mocked.adminUpsertAdminUser).toHaveBeenCalledTimes(1);
    expect(mocked.adminUpsertAdminUser).toHaveBeenCalledWith('aide@brelane.fr', 'support');
    expect((screen.getByPlaceholderText('email admin') as HTMLInputElement).value).toBe('');
  });

  it('a paid invoice keeps its way back shut; an issued one goes back to draft after the question', async () => {
    const sheetRegion = await openSheet();
    const rowOf = (numero: string) => within(sheetRegion).getByText(numero).closest('tr')!;
    fireEvent.click(button('Examiner', rowOf('F-6')));
    expect(successPanel()).toBe('Facture F-6 selectionnee pour examen SAV.');
    expect(within(sheetRegion).getByText('F-6 - avoir_obligatoire')).toBeTruthy();
    expect(button('Repasser en brouillon', screen.getByTestId('advice')).disabled).toBe(true);

    fireEvent.click(button('Examiner', rowOf('F-7')));
    fireEvent.click(button('Repasser en brouillon', screen.getByTestId('advice')));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Confirmer le retour en brouillon de F-7 ?')).toBeTruthy();
    mocked.adminRetourBrouillon.mockResolvedValue({ numero: 'F-7', statut_avant: 'emise' });
    journal = [{ id: 'a1', action: 'admin_retour_brouillon', created_at: '2026-03-02T10:00:00Z', admin_email: 'moi@brelane.fr', cible_table: 'factures', cible_id: 'f-issued', detail: { user_id: 'u1', numero: 'F-7' } }];
    fireEvent.click(button('Repasser en brouillon', dialog));
    await waitFor(() => expect(successPanel()).toBe('Facture F-7 repassee en brouillon. Statut avant : emise.'));
    expect(mocked.adminRetourBrouillon).toHaveBeenCalledWith('f-issued');
    // At once in the journal and in the account's history.
    expect(within(screen.getByRole('list', { name: "Journal d'audit" })).getByText('moi@brelane.fr | factures | f-issued')).toBeTruthy();
    expect(within(sheetRegion).getByText('Historique SAV de ce compte (1)')).toBeTruthy();
  });

  it('refuses a counter value of 2.5 or -1 without a call and accepts 0', async () => {
    const sheetRegion = await openSheet();
    const field = within(sheetRegion).getByPlaceholderText('valeur');
    for (const value of ['2.5', '-1']) {
      fireEvent.change(field, { target: { value } });
      fireEvent.click(button('Recaler', sheetRegion));
      expect(errorPanel()).toBe('Selectionne un utilisateur et renseigne une valeur entiere positive.');
      expect(screen.queryByRole('dialog')).toBeNull();
    }
    fireEvent.change(field, { target: { value: '0' } });
    fireEvent.click(button('Recaler', sheetRegion));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Recaler le compteur factures a 0 ?')).toBeTruthy();
    mocked.adminResetCompteur.mockResolvedValue({ cle: 'factures:2026', valeur_avant: null, valeur_apres: 0 });
    fireEvent.click(button('Recaler', dialog));
    await waitFor(() => expect(successPanel()).toBe('Compteur factures:2026 recale de 0 a 0.'));
    expect(mocked.adminResetCompteur).toHaveBeenCalledWith('u1', 'factures', 0);
  });

  it('an invoice search of one character is refused; none found says so; a backend refusal lands in the error panel', async () => {
    const sheetRegion = await openSheet();
    const field = within(sheetRegion).getByPlaceholderText('Numero facture ou nom client');
    fireEvent.change(field, { target: { value: 'F' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(errorPanel()).toBe('Renseigne au moins 2 caracteres : numero de facture ou nom de client.');
    expect(mocked.adminSearchFactures).not.toHaveBeenCalled();

    mocked.adminSearchFactures.mockResolvedValue([]);
    fireEvent.change(field, { target: { value: 'F-9' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(successPanel()).toBe('Aucune facture trouvee pour cette recherche.'));
    expect(mocked.adminSearchFactures).toHaveBeenCalledWith('F-9', 'u1');

    mocked.adminUpdateUserProfile.mockRejectedValue(new Error('admin_update_user_profile : Acces refuse : fonction reservee aux administrateurs Brelane. | 42501'));
    fireEvent.click(button('Enregistrer', sheetRegion));
    fireEvent.click(button('Confirmer', screen.getByRole('dialog')));
    await waitFor(() => expect(errorPanel()).toMatch(/^admin_update_user_profile : Acces refuse/));
    expect(successPanel()).toBe('');
    expect(mocked.adminUpdateUserProfile.mock.calls[0]![1]).toMatchObject({ nom: 'Bati Ouest', taux_tva_defaut: 20 });
  });
});
