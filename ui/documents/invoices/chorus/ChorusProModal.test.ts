import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { Facture, Profil } from '../../../core';
import { ChorusProModal } from './ChorusProModal';

const facture = (over: Partial<Facture> = {}) =>
  ({ id: 'f1', numero: 'F2026-014', client_id: null, statut: 'emise', lignes: [], chorus_status: null, chorus_id_depot: null, chorus_date_envoi: null, chorus_commentaire: null, ...over }) as Facture;
const render = (f: Facture) =>
  renderToStaticMarkup(createElement(ChorusProModal, { facture: f, profil: { siret: '12345678901234' } as Profil, clients: [], onSaved: () => {}, onClose: () => {} }));

describe('ChorusProModal', () => {
  it('shows an invoice never sent, with blank credentials and sandbox ticked', () => {
    const html = render(facture());
    expect(html).toContain('Chorus Pro - F2026-014');
    expect(html).toContain("Cette facture n&#x27;a pas encore ete envoyee a Chorus Pro.");
    expect(html).toContain('placeholder="client_id" autoComplete="off" value=""');
    expect(html).toMatch(/type="password"[^>]*placeholder="client_secret"/);
    expect(html).toMatch(/type="checkbox" checked=""/);
    expect(html).toContain('Envoyer a Chorus Pro');
    expect(html).not.toContain('Actualiser');
    expect(html).toContain('rel="noopener noreferrer"');
    // Both credentials blank: the action is disabled.
    expect(html).toMatch(/<button type="button" class="[^"]*bg-primary-600[^"]*" disabled="">/);
  });

  it('shows a deposit with its status, comment and the refresh button', () => {
    const html = render(facture({ chorus_status: 'rejete', chorus_id_depot: 'CPP42', chorus_date_envoi: '2026-05-01', chorus_commentaire: 'SIRET inconnu' }));
    expect(html).toContain('Statut : Rejetée');
    expect(html).toContain('ID dépôt : CPP42');
    expect(html).toContain('Envoyée le : 2026-05-01');
    expect(html).toContain('<p class="text-red-600">SIRET inconnu</p>');
    expect(html).toContain('border-red-200');
    expect(html).toContain('Actualiser');
    expect(html).toContain('Renvoyer');
  });
});
