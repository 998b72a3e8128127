// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createElement as h } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Client } from '../../core';
import { ClientFormModal } from './ClientFormModal';
import type { ClientRecord } from './clientForm';

afterEach(cleanup);

const company: Client = {
  id: 'c-1',
  nom: 'Durand',
  prenom: null,
  entreprise: 'Durand Toitures',
  email: 'contact@durand.fr',
  telephone: null,
  adresse: '3 rue Haute',
  code_postal: '69001',
  ville: 'Lyon',
  adresse_livraison: null,
  code_postal_livraison: null,
  ville_livraison: null,
  siret: '12345678900012',
  tva_intracommunautaire: 'FR00123456789',
  notes: null,
  created_at: '2025-01-01T00:00:00.000Z',
  updated_at: '2025-01-01T00:00:00.000Z',
};

function open(props: { client?: Client; title?: string; onSave?: (c: ClientRecord) => unknown } = {}) {
  const onSave = vi.fn(props.onSave ?? (async () => {}));
  const onClose = vi.fn();
  render(h(ClientFormModal, { client: props.client, title: props.title, onSave, onClose }));
  const submit = () => fireEvent.submit(document.querySelector('form')!);
  const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
  const type = (placeholder: string, value: string) => fireEvent.change(field(placeholder), { target: { value } });
  return { onSave, onClose, submit, field, type };
}

describe('ClientFormModal', () => {
  it('titles: given, editing, new', () => {
    open({ title: 'Creer un client pour ce devis' });
    expect(screen.getByRole('heading').textContent).toBe('Creer un client pour ce devis');
    cleanup();
    open({ client: company });
    expect(screen.getByRole('heading').textContent).toBe('Modifier le client');
    expect(screen.getByRole('button', { name: 'Enregistrer' })).toBeTruthy();
    cleanup();
    open();
    expect(screen.getByRole('heading').textContent).toBe('Nouveau client');
    expect(screen.getByRole('button', { name: 'Creer le client' })).toBeTruthy();
  });

  it('refuses a company whose name is only spaces, then a private person without a name', () => {
    const f = open();
    fireEvent.click(screen.getByRole('button', { name: 'Societe' }));
    f.type('SARL Martin Renovation', '   ');
    f.submit();
    expect(screen.getByRole('alert').textContent).toBe('Veuillez renseigner la raison sociale.');
    fireEvent.click(screen.getByRole('button', { name: 'Particulier' }));
    f.submit();
    expect(screen.getByRole('alert').textContent).toBe('Veuillez renseigner le nom de la personne physique.');
    expect(f.onSave).not.toHaveBeenCalled();
  });

  it('builds a trimmed record: empty fields absent, a company may have no name', async () => {
    const f = open();
    fireEvent.click(screen.getByRole('button', { name: 'Societe' }));
    f.type('SARL Martin Renovation', '  Bati Plus  ');
    f.type('123 456 789 00012', ' 552 100 554 ');
    f.type('06 00 00 00 00', ' 02 40 00 00 00 ');
    f.submit();
    await waitFor(() => expect(f.onClose).toHaveBeenCalled());
    const record = f.onSave.mock.calls[0]![0];
    expect(record).toMatchObject({ nom: '', entreprise: 'Bati Plus', siret: '552 100 554', telephone: '02 40 00 00 00' });
    // A client is in France until another country is chosen.
    expect(Object.keys(record).sort()).toEqual(['created_at', 'entreprise', 'id', 'nom', 'pays', 'siret', 'telephone', 'updated_at']);
    expect(record.pays).toBe('FR');
    expect(record.id).toHaveLength(21);
    expect(record.created_at).toBe(record.updated_at);
  });

  it('keeps the country and default VAT case chosen for a client', async () => {
    const f = open({ client: company });
    fireEvent.change(screen.getByLabelText('Pays'), { target: { value: 'DE' } });
    fireEvent.change(screen.getByLabelText('TVA par défaut des documents'), { target: { value: 'intracom' } });
    f.submit();
    await waitFor(() => expect(f.onClose).toHaveBeenCalled());
    expect(f.onSave.mock.calls[0]![0]).toMatchObject({ id: 'c-1', pays: 'DE', cas_tva_defaut: 'intracom' });
    cleanup();
    // Back to the company's own rule: no default case is stored.
    const g = open({ client: { ...company, pays: 'DE', cas_tva_defaut: 'intracom' } });
    expect((screen.getByLabelText('Pays') as HTMLSelectElement).value).toBe('DE');
    fireEvent.change(screen.getByLabelText('TVA par défaut des documents'), { target: { value: '' } });
    g.submit();
    await waitFor(() => expect(g.onClose).toHaveBeenCalled());
    expect(g.onSave.mock.calls[0]![0].cas_tva_defaut).toBeUndefined();
  });

  it('switching a company to a private person drops its company fields; switching back shows them empty', async () => {
    const f = open({ client: company });
    expect(f.field('SARL Martin Renovation').value).toBe('Durand Toitures');
    fireEvent.click(screen.getByRole('button', { name: 'Particulier' }));
    expect(screen.queryByPlaceholderText('123 456 789 00012')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Societe' }));
    expect(f.field('SARL Martin Renovation').value).toBe('');
    expect(f.field('123 456 789 00012').value).toBe('');
    expect(f.field('FR12345678901').value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Particulier' }));
    f.submit();
    await waitFor(() => expect(f.onClose).toHaveBeenCalled());
    const record = f.onSave.mock.calls[0]![0];
    expect(record).toMatchObject({ id: 'c-1', nom: 'Durand', created_at: company.created_at });
    expect(record.updated_at).not.toBe(company.updated_at);
    expect('entreprise' in record || 'siret' in record || 'tva_intracommunautaire' in record).toBe(false);
  });

  it('stays open with its fields and the error text when saving fails', async () => {
    const f = open({ onSave: async () => Promise.reject({ error_description: 'Jeton expire' }) });
    f.type('Martin', 'Petit');
    f.submit();
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Erreur enregistrement client : Jeton expire');
    expect(f.onClose).not.toHaveBeenCalled();
    expect(f.field('Martin').value).toBe('Petit');
    expect((screen.getByRole('button', { name: 'Creer le client' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('reads "Enregistrement..." and is disabled while saving', async () => {
    let finish: () => void = () => {};
    const f = open({ onSave: () => new Promise<void>((resolve) => (finish = resolve)) });
    f.type('Martin', 'Petit');
    f.submit();
    const busy = (await screen.findByRole('button', { name: 'Enregistrement...' })) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    finish();
    await waitFor(() => expect(f.onClose).toHaveBeenCalledTimes(1));
  });
});
