import { describe, expect, it } from 'vitest';
import { clientRow, devisStatut, produitRow } from './rows';

describe('rows to insert', () => {
  it('clients: blanks become null, the SIRET loses its spaces', () => {
    expect(clientRow({ nom: ' Durand ', prenom: '', siret: '732 829 320 00074', ville: ' Nantes' }, 'u1')).toEqual({
      user_id: 'u1',
      nom: 'Durand',
      prenom: null,
      entreprise: null,
      email: null,
      telephone: null,
      adresse: null,
      code_postal: null,
      ville: 'Nantes',
      tva_intracommunautaire: null,
      notes: null,
      siret: '73282932000074',
    });
  });

  it.each([
    [{ nom: 'Pose', unite: '', prix_ht: '12.5', taux_tva: '' }, { unite: 'u', prix_ht: 12.5, taux_tva: 20 }],
    [{ nom: 'Pose', unite: 'm²', prix_ht: 'x', taux_tva: '0' }, { unite: 'm²', prix_ht: 0, taux_tva: 20 }],
    [{ nom: 'Pose', unite: 'h', prix_ht: '45', taux_tva: '5.5' }, { unite: 'h', prix_ht: 45, taux_tva: 5.5 }],
  ])('items %j', (fields, expected) => {
    expect(produitRow(fields, 'u1')).toMatchObject({ ...expected, reference: null, nom: 'Pose' });
  });

  it.each([
    ['Envoyé', 'envoye'],
    ['ACCEPTÉ', 'accepte'],
    ['refusé', 'refuse'],
    ['Expiré', 'expire'],
    ['annulé', 'annule'],
    ['brouillon', 'importe'],
    ['', 'importe'],
  ])('quote status %j → %s', (text, statut) => {
    expect(devisStatut(text)).toBe(statut);
  });
});
