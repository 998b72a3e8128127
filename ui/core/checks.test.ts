import { describe, expect, it } from 'vitest';
import { checkInvoice, checkQuote, type InvoiceCheckInput, type QuoteCheckInput } from './checks';
import type { Client, Ligne, Profil } from './records';
import { REDUCED_VAT_MENTION } from './vat';

const M = {
  1: 'Client non selectionne.',
  2: ['Objet du devis manquant.', 'Objet de facture manquant.'],
  3: 'Aucune ligne chiffree.',
  4: "Une ligne chiffree n'a pas de description.",
  5: 'Une ligne chiffree a une quantite nulle.',
  6: 'Une ligne chiffree a un prix a 0.',
  7: ["La date de validite est avant la date d'emission.", "La date d'echeance est avant la date d'emission."],
  8: ['Conditions de paiement absentes.', 'Mode de paiement absent.'],
  9: 'Adresse client incomplete.',
  10: 'SIREN/SIRET client absent ou invalide pour un client professionnel.',
  11: 'Client sans email ni telephone.',
  12: 'Profil entreprise incomplet : nom, adresse, code postal et ville obligatoires.',
  13: 'SIRET entreprise absent ou invalide.',
  14: "Mention d'escompte absente.",
  15: 'Penalites de retard absentes.',
  16: 'Forme juridique absente du profil entreprise.',
  17: 'Mention RCS/RM absente du profil entreprise.',
  18: 'Mediateur de la consommation absent : obligatoire si vous facturez des particuliers.',
  19: 'Franchise TVA active : toutes les lignes doivent etre a 0% de TVA.',
  20: 'Ligne a 0% de TVA detectee hors franchise : verifier la justification legale.',
  21: "Mention TVA reduite absente alors qu'un taux 5,5% ou 10% est utilise.",
} as const;

const profil: Partial<Profil> = {
  nom: 'Bati Ouest',
  forme_juridique: 'SARL',
  siret: '732 829 320 00074',
  rcs_ville: 'Nantes',
  adresse: '1 quai de la Fosse',
  code_postal: '44000',
  ville: 'Nantes',
  escompte_defaut: 'Aucun escompte',
  penalites_retard_defaut: '3 fois le taux légal',
  mediateur_nom: 'Medicys',
  mediateur_url: 'https://www.medicys.fr',
  franchise_tva: false,
};

const client: Partial<Client> = {
  nom: 'Durand',
  email: 'durand@example.com',
  telephone: null,
  adresse: '5 rue des Lilas',
  code_postal: '44300',
  ville: 'Nantes',
};

const ligne = (over: Partial<Ligne> = {}): Ligne =>
  ({ id: 'l', type: 'ligne', description: 'Pose', quantite: 2, prix_unitaire_ht: 50, taux_tva: 20, ...over }) as Ligne;

const quote = (over: Partial<QuoteCheckInput> = {}): QuoteCheckInput => ({
  client,
  profil,
  titre: 'Renovation',
  lignes: [ligne()],
  dateEmission: '2026-03-01',
  dateValidite: '2026-04-01',
  conditions: 'A reception',
  notes: '',
  cgv: '',
  ...over,
});

const invoice = (over: Partial<InvoiceCheckInput> = {}): InvoiceCheckInput => ({
  client,
  profil,
  titre: 'Renovation',
  lignes: [ligne()],
  dateEmission: '2026-03-01',
  dateEcheance: '2026-03-31',
  modePaiement: 'Virement',
  notes: '',
  cgv: '',
  ...over,
});

describe('checkQuote and checkInvoice', () => {
  it('a complete document passes both checks with nothing to say', () => {
    expect(checkQuote(quote())).toEqual({ erreurs: [], alertes: [] });
    expect(checkInvoice(invoice())).toEqual({ erreurs: [], alertes: [] });
  });

  it('lists every failing item in order, split by severity', () => {
    const faulty = {
      client: null,
      profil: null,
      titre: '  ',
      lignes: [
        ligne({ description: ' ', quantite: 0, prix_unitaire_ht: 0, taux_tva: 5.5 }),
        ligne({ type: undefined, taux_tva: 0 }),
        ligne({ type: 'texte', description: '' }),
      ],
      dateEmission: '2026-03-10',
      notes: 'Notes',
      cgv: 'CGV',
    };
    expect(checkQuote(quote({ ...faulty, dateValidite: '2026-03-09', conditions: '' }))).toEqual({
      erreurs: [M[1], M[2][0], M[4], M[5], M[6], M[7][0], M[12], M[13], M[21]],
      alertes: [M[8][0], M[9], M[11], M[14], M[15], M[16], M[17]],
    });
    expect(checkInvoice(invoice({ ...faulty, dateEcheance: '2026-03-09', modePaiement: null }))).toEqual({
      erreurs: [M[1], M[2][1], M[4], M[5], M[6], M[7][1], M[8][1], M[9], M[12], M[13], M[14], M[15], M[21]],
      alertes: [M[11], M[16], M[17], M[20]],
    });
  });

  it('a professional client with a bad SIRET, no contact and no address, under VAT exemption', () => {
    const pro = { nom: 'SCI Les Pins', entreprise: 'SCI Les Pins', siret: '1234', adresse: '', code_postal: '', ville: '' };
    const under = { ...profil, franchise_tva: true };
    expect(checkQuote(quote({ client: pro, profil: under }))).toEqual({ erreurs: [M[19]], alertes: [M[9], M[10], M[11]] });
    expect(checkInvoice(invoice({ client: pro, profil: under }))).toEqual({
      erreurs: [M[9], M[19]],
      alertes: [M[10], M[11]],
    });
  });

  it.each([
    ['no priced line, only a section', { lignes: [ligne({ type: 'section', prix_unitaire_ht: 0 })] }, [M[3]], []],
    ['a private client and no mediator', { profil: { ...profil, mediateur_url: ' ' } }, [], [M[18]]],
    ['a professional client and no mediator', { client: { ...client, siret: '73282932000074' }, profil: { ...profil, mediateur_nom: null } }, [], []],
    ['a SIREN is enough for a professional client', { client: { ...client, entreprise: 'X', siret: '732829320' } }, [], []],
    ['a company SIREN is not a SIRET', { profil: { ...profil, siret: '732829320' } }, [M[13]], []],
    ['a reduced rate with the mention in the terms of sale', { lignes: [ligne({ taux_tva: 10 })], cgv: REDUCED_VAT_MENTION }, [], []],
    ['a reduced rate on an optional line still needs it', { lignes: [ligne(), ligne({ taux_tva: 5.5, est_option: true })] }, [M[21]], []],
    ['dates compared as calendar days', { dateEmission: '2026-03-01T18:00:00Z', dateValidite: '2026-03-01' }, [], []],
    ['a negative quantity', { lignes: [ligne({ quantite: -1 })] }, [M[5]], []],
    ['a negative price is allowed', { lignes: [ligne({ prix_unitaire_ht: -10 })] }, [], []],
  ])('quote: %s', (_, over, erreurs, alertes) => {
    expect(checkQuote(quote(over as Partial<QuoteCheckInput>))).toEqual({ erreurs, alertes });
  });

  it('a client lacking a postcode: the quote only warns, the invoice is blocked', () => {
    const noPostcode = { ...client, code_postal: '' };
    expect(checkQuote(quote({ client: noPostcode }))).toEqual({ erreurs: [], alertes: [M[9]] });
    expect(checkInvoice(invoice({ client: noPostcode }))).toEqual({ erreurs: [M[9]], alertes: [] });
  });

  it('blank discount and late-payment texts: warnings on a quote, errors on an invoice', () => {
    const p = { ...profil, escompte_defaut: '', penalites_retard_defaut: ' ' };
    expect(checkQuote(quote({ profil: p }))).toEqual({ erreurs: [], alertes: [M[14], M[15]] });
    expect(checkInvoice(invoice({ profil: p }))).toEqual({ erreurs: [M[14], M[15]], alertes: [] });
  });

  it('a 0 % line outside the exemption warns on an invoice only', () => {
    const lignes = [ligne({ taux_tva: 0 })];
    expect(checkQuote(quote({ lignes }))).toEqual({ erreurs: [], alertes: [] });
    expect(checkInvoice(invoice({ lignes }))).toEqual({ erreurs: [], alertes: [M[20]] });
    expect(checkInvoice(invoice({ lignes, profil: { ...profil, franchise_tva: true } }))).toEqual({ erreurs: [], alertes: [] });
  });
});
