// @vitest-environment happy-dom
// The page against a real server: a deletion the backend refuses leaves the client in place with
// a French reason; an unreferenced client goes; an edit replaces the card and the open detail.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { dbCreateClient, dbCreateDevis, dbGetClients, setSupabase, type Client } from '../../core';
import { startServer, type TestServer } from '../../core/testing/tolvaneServer';
import { useAppStore } from '../../frame/store';
import ClientsPage from './ClientsPage';

let srv: TestServer;
beforeAll(async () => {
  srv = await startServer();
  setSupabase((await srv.newUser('clients')).client);
});
afterAll(async () => {
  setSupabase(null);
  await srv?.stop();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAppStore.getState().resetBusinessData();
});

const card = (name: string) => screen.getByRole('article', { name });

describe('ClientsPage', () => {
  it('keeps a client that a quote points at, with the reason in French; deletes one that nothing points at', async () => {
    const kept = await dbCreateClient({ nom: 'Martin', entreprise: 'Toits Martin', ville: 'Nantes' });
    const gone = await dbCreateClient({ nom: 'Durand', prenom: 'Léa' });
    const quote = await dbCreateDevis({ client_id: kept.id, titre: 'Toiture', lignes: [], statut: 'brouillon', sous_total_ht: 0, total_tva: 0, total_ttc: 0, acomptes: [] });
    useAppStore.setState({ clients: [kept, gone], devis: [quote] });
    const alerts = vi.fn();
    window.alert = alerts;
    render(h(ClientsPage));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('2 clients');

    fireEvent.click(within(card('Toits Martin')).getByRole('button', { name: 'Supprimer' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Supprimer Toits Martin ?')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(alerts).toHaveBeenCalled());
    expect(alerts.mock.calls[0]![0]).toBe(
      "Erreur suppression client : ce client est lié à des devis. Conservez le client pour garder l'historique.",
    );
    expect(useAppStore.getState().clients.map((c) => c.id)).toEqual([kept.id, gone.id]);
    expect(screen.getByRole('dialog')).toBeTruthy(); // the question stays open

    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Annuler' }));
    fireEvent.click(within(card('Léa Durand')).getByRole('button', { name: 'Supprimer' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(useAppStore.getState().clients.map((c) => c.id)).toEqual([kept.id]);
    expect((await dbGetClients()).map((c) => c.id)).toContain(kept.id);
    expect((await dbGetClients()).map((c) => c.id)).not.toContain(gone.id);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('1 client');
  });

  it('an edit saved through the backend shows in the card and in the open detail', async () => {
    const c: Client = await dbCreateClient({ nom: 'Petit', prenom: 'Jean', ville: 'Rennes' });
    useAppStore.setState({ clients: [c] });
    render(h(ClientsPage));
    fireEvent.click(card('Jean Petit'));
    const detail = screen.getByRole('dialog');
    expect(within(detail).getByText('Aucune facture pour ce client.')).toBeTruthy();
    fireEvent.click(within(detail).getByRole('button', { name: 'Modifier' }));
    const form = screen.getAllByRole('dialog').at(-1)!;
    fireEvent.change(within(form).getAllByPlaceholderText('Paris')[0]!, { target: { value: 'Vannes' } });
    fireEvent.submit(form.querySelector('form')!);
    await waitFor(() => expect(screen.getAllByRole('dialog')).toHaveLength(1));
    expect(useAppStore.getState().clients[0]).toMatchObject({ id: c.id, ville: 'Vannes' });
    expect(within(card('Jean Petit')).getByText('Vannes')).toBeTruthy();
    expect((await dbGetClients()).find((x) => x.id === c.id)?.ville).toBe('Vannes');
  });

  it('tells an empty book from a search that finds nothing; its client form writes the accents', () => {
    render(h(ClientsPage));
    expect(screen.getByText("Aucun client pour l'instant")).toBeTruthy();
    expect(screen.getByText('Cliquez sur « Nouveau client » pour commencer')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Nouveau client' }));
    const form = screen.getByRole('dialog');
    for (const label of ['Société', 'Créer le client']) expect(within(form).getByRole('button', { name: label })).toBeTruthy();
    for (const label of ['Prénom', 'Téléphone']) expect(within(form).getByText(label)).toBeTruthy();
    expect(within(form).getByPlaceholderText('Informations complémentaires...')).toBeTruthy();
    cleanup();
    useAppStore.setState({ clients: [{ id: 'x', nom: 'Martin', created_at: '', updated_at: '' } as Client] });
    render(h(ClientsPage));
    fireEvent.change(screen.getByPlaceholderText('Rechercher un client...'), { target: { value: 'zz' } });
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
    expect(screen.getByText('Essayez un autre terme')).toBeTruthy();
  });
});
