import { describe, expect, it } from 'vitest';
import { clientRow, devisStatut, documentRow, produitRow } from './rows';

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

  it('documents: the VAT comes from its column, else from TTC less HT', () => {
    const now = new Date('2026-03-01T10:00:00Z');
    const cases: [Record<string, string>, number, number][] = [
      [{ total_ht: '1 000,10', total_tva: '200,02', total_ttc: '1 200,12' }, 200.02, 20],
      [{ total_ht: '1 000,10', total_ttc: '1 055,11' }, 55.01, 5.5],
      [{ total_ht: '100', total_tva: '', total_ttc: '100' }, 0, 0],
    ];
    for (const [fields, tva, taux] of cases) {
      const row = documentRow('factures', { numero: 'F-1', ...fields }, 'u', 'c', now);
      expect(row.total_tva).toBe(tva);
      expect((row.lignes as { total_tva: number; taux_tva: number }[])[0]).toMatchObject({ total_tva: tva, taux_tva: taux });
    }
  });
});
