import { describe, expect, it } from 'vitest';
import { deliveryAddressLines, isPrivateClient, isProfessionalClient, isSiren, isSiret } from './clients';
import { paymentMentionLines } from './mentions';
import type { Client } from './records';

describe('isSiren and isSiret', () => {
  it.each([
    ['732 829 320', true, false],
    ['73282932000074', false, true],
    ['732 829 320 00074', false, true],
    ['FR 732-829-320', true, false],
    ['12345678', false, false],
    ['', false, false],
    [null, false, false],
  ])('%j: SIREN %s, SIRET %s', (text, siren, siret) => {
    expect(isSiren(text)).toBe(siren);
    expect(isSiret(text)).toBe(siret);
  });
});

describe('client kinds', () => {
  it.each([
    ['a person', { nom: 'Martin' }, false, true],
    ['a company name', { nom: 'Martin', entreprise: 'SARL Martin' }, true, false],
    ['a SIRET only', { nom: 'Martin', siret: '73282932000074' }, true, false],
    ['a VAT number only', { nom: 'Martin', tva_intracommunautaire: 'FR12732829320' }, true, false],
    ['blank company fields', { nom: 'Martin', entreprise: '  ', siret: '', tva_intracommunautaire: null }, false, true],
    ['no client', null, false, false],
  ])('%s', (_, client, professional, isPrivate) => {
    expect(isProfessionalClient(client as Client | null)).toBe(professional);
    expect(isPrivateClient(client as Client | null)).toBe(isPrivate);
  });
});

describe('deliveryAddressLines', () => {
  it.each([
    ['no delivery address', { adresse_livraison: null, code_postal_livraison: '', ville_livraison: ' ' }, []],
    [
      'full',
      { adresse_livraison: '3 rue du Port', code_postal_livraison: '44000', ville_livraison: 'Nantes' },
      ['Adresse de livraison :', '3 rue du Port', '44000 Nantes'],
    ],
    ['town only', { ville_livraison: 'Nantes' }, ['Adresse de livraison :', 'Nantes']],
    ['street only', { adresse_livraison: 'Chantier Z.A. Nord' }, ['Adresse de livraison :', 'Chantier Z.A. Nord']],
  ])('%s', (_, client, expected) => {
    expect(deliveryAddressLines(client as Client)).toEqual(expected);
  });
});

describe('paymentMentionLines', () => {
  const legal =
    "Retard de paiement : penalites de retard au taux de 3 fois le taux d'interet legal et indemnite forfaitaire de recouvrement de 40 EUR (art. L441-10 et D441-5 C. com.)";
  it.each([
    [
      'profile texts, trimmed',
      { escompte_defaut: ' Escompte 2 % a 8 jours ', penalites_retard_defaut: ' 3 fois le taux légal ', option_tva_debits: false },
      { penalites_retard: null },
      ['Escompte : Escompte 2 % a 8 jours', 'Retard de paiement : 3 fois le taux légal'],
    ],
    [
      "the invoice's own terms win, and the debit option is stated",
      { escompte_defaut: 'Aucun escompte', penalites_retard_defaut: 'profil', option_tva_debits: true },
      { penalites_retard: '  10 % par mois  ' },
      [
        'Escompte : Aucun escompte',
        'Retard de paiement : 10 % par mois',
        "Option pour le paiement de la taxe d'apres les debits.",
      ],
    ],
    [
      'blank texts take the legal defaults',
      { escompte_defaut: '  ', penalites_retard_defaut: '', option_tva_debits: false },
      { penalites_retard: '   ' },
      ['Escompte : Aucun escompte pour paiement anticipe.', legal],
    ],
    ['no profile at all', null, null, ['Escompte : Aucun escompte pour paiement anticipe.', legal]],
  ])('%s', (_, profil, facture, expected) => {
    expect(paymentMentionLines(profil, facture)).toEqual(expected);
  });
});
