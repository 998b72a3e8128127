import { beforeEach, describe, expect, test } from 'vitest';
import {
  companyProblem,
  companyProfile,
  EMPTY_COMPANY,
  firstClient,
  initialWelcomeColour,
  markOnboardingDone,
  onboardingDone,
  welcomeColourValue,
  welcomeDue,
  type CompanyFields,
} from './welcome';

beforeEach(() => localStorage.clear());

describe('welcomeDue', () => {
  const base = { isAdmin: false, loaded: true, profil: null, done: false };
  test.each([
    ['a new account without any profile row', {}, true],
    ['a profile with an empty name', { profil: { nom: '' } }, true],
    ['a profile with a blank name', { profil: { nom: '   ' } }, true],
    ['a profile whose name is filled', { profil: { nom: 'Bati Ouest' } }, false],
    ['already done on this device', { done: true }, false],
    ['an operator', { isAdmin: true }, false],
    ['data not loaded yet', { loaded: false }, false],
  ])('%s → %s', (_, change, due) => {
    expect(welcomeDue({ ...base, ...change })).toBe(due);
  });

  test('the flag is stored as "1"', () => {
    expect(onboardingDone()).toBe(false);
    markOnboardingDone();
    expect(localStorage.getItem('brelane_onboarding_done')).toBe('1');
    expect(onboardingDone()).toBe(true);
  });
});

describe('step 1', () => {
  const ok: CompanyFields = { ...EMPTY_COMPANY, nom: 'Bati Ouest', siret: '123 456 789 00012', adresse: '1 quai', code_postal: '44000', ville: 'Nantes' };
  test.each([
    ['all required fields, SIRET typed with spaces', {}, null],
    ['blank name', { nom: '  ' }, 'Le nom de la societe est requis.'],
    ['blank SIRET', { siret: ' ' }, 'Le SIRET est requis.'],
    ['13 digits', { siret: '1234567890001' }, 'Le SIRET doit comporter exactement 14 chiffres.'],
    ['letters', { siret: '1234567890001A' }, 'Le SIRET doit comporter exactement 14 chiffres.'],
    ['no town', { ville: '' }, "L'adresse complete est requise."],
    ['name and SIRET both blank: the first failure only', { nom: '', siret: '' }, 'Le nom de la societe est requis.'],
  ])('%s', (_, change, problem) => {
    expect(companyProblem({ ...ok, ...change })).toBe(problem);
  });

  test('without a profile: identity trimmed, blanks absent, defaults filled', () => {
    const saved = companyProfile(null, { ...ok, nom: ' Bati Ouest ', telephone: '  ', email: ' a@b.fr ' });
    expect(saved).toMatchObject({
      nom: 'Bati Ouest',
      siret: '123 456 789 00012',
      telephone: null,
      email: 'a@b.fr',
      franchise_tva: false,
      taux_tva_defaut: 20,
      conditions_paiement_defaut: 'Paiement a 30 jours',
      penalites_retard_defaut: '3 fois le taux legal',
      escompte_defaut: 'Aucun escompte',
    });
  });

  test('a loaded profile keeps its own settings', () => {
    const saved = companyProfile(
      { nom: '', franchise_tva: true, taux_tva_defaut: 10, conditions_paiement_defaut: 'A reception', iban: 'FR76' },
      ok,
    );
    expect(saved).toMatchObject({ franchise_tva: true, taux_tva_defaut: 10, conditions_paiement_defaut: 'A reception', iban: 'FR76', nom: 'Bati Ouest' });
  });
});

describe('step 2 colour', () => {
  test.each([
    [null, '#2563eb'],
    ['', '#2563eb'],
    ['vert', '#16a34a'],
    ['custom:#ABCDEF', '#abcdef'],
  ])('starts from %j at %s', (stored, start) => expect(initialWelcomeColour(stored)).toBe(start));

  test('a picked swatch is stored as custom, an untouched colour as it was', () => {
    expect(welcomeColourValue('bleu', '#16a34a')).toBe('custom:#16a34a');
    expect(welcomeColourValue('vert', null)).toBe('vert');
    expect(welcomeColourValue(null, null)).toBeNull();
  });
});

test('step 3: a blank name is refused; blank optional fields are left out', () => {
  expect(firstClient({ nom: ' ', email: '', telephone: '', adresse: '' })).toEqual({ problem: 'Le nom du client est requis.' });
  expect(firstClient({ nom: ' Dupont ', email: 'd@x.fr', telephone: ' ', adresse: '' })).toEqual({ client: { nom: 'Dupont', email: 'd@x.fr' } });
});
