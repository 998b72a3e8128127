import { describe, expect, it } from 'vitest';
import type { Client, Facture, Profil } from '../../../core';
import { CHORUS_LABELS, CHORUS_TONES, refreshChorus, submitBody, submitProblem, submitToChorus, utf8Base64, type ChorusDeps, type Credentials } from './chorusPro';

const facture = (over: Partial<Facture> = {}) =>
  ({ id: 'f1', numero: 'F2026-014', client_id: 'c1', statut: 'emise', lignes: [], chorus_status: null, chorus_id_depot: null, chorus_date_envoi: null, chorus_commentaire: null, ...over }) as Facture;
const profil = { nom: 'Bâtiments Martin', siret: '12345678901234' } as Profil;
const clients = [{ id: 'c1', nom: 'Mairie', siret: '11000201100044' } as Client, { id: 'c2', nom: 'Particulier', siret: null } as Client];
const creds: Credentials = { clientId: 'id', clientSecret: 'secret', sandbox: true };

function fakeDeps(answer: Record<string, unknown> | Error) {
  const calls: { name: string; body: Record<string, unknown> }[] = [];
  const saved: Facture[] = [];
  const deps: ChorusDeps = {
    invoke: async (name, body) => {
      calls.push({ name, body });
      if (answer instanceof Error) throw answer;
      return answer;
    },
    xml: async (f) => `<rsm:CrossIndustryInvoice>${f.client?.nom ?? ''} é</rsm:CrossIndustryInvoice>`,
    save: async (f) => {
      saved.push(f);
      return f;
    },
    now: () => new Date('2026-05-02T23:30:00Z'),
  };
  return { deps, calls, saved };
}

describe('Chorus Pro statuses', () => {
  it('labels and colours every status', () => {
    expect(CHORUS_LABELS.mis_en_paiement).toBe('Mise en paiement');
    expect(CHORUS_TONES.paye).toBe('green');
    expect(CHORUS_TONES.integre).toBe('blue');
    expect(CHORUS_TONES.rejete).toBe('red');
    expect(CHORUS_TONES.suspendu).toBe('orange');
    expect(Object.keys(CHORUS_LABELS)).toHaveLength(9);
  });
});

describe('submitting to Chorus Pro', () => {
  it('refuses to start without a profile, a SIRET or credentials', () => {
    expect(submitProblem(null, creds)).toBe("Renseignez d'abord le profil entreprise.");
    expect(submitProblem({ ...profil, siret: ' ' }, creds)).toBe('Le SIRET est requis pour Chorus Pro.');
    expect(submitProblem(profil, { ...creds, clientSecret: '' })).toBe('Renseignez les credentials PISTE.');
    expect(submitProblem(profil, creds)).toBeNull();
  });

  it('encodes the XML from its UTF-8 bytes', () => {
    expect(utf8Base64('é<a/>')).toBe(Buffer.from('é<a/>', 'utf8').toString('base64'));
  });

  it('leaves out the recipient SIRET when the client has none', () => {
    expect(submitBody(creds, profil, clients[1], facture(), '<x/>')).not.toHaveProperty('siretDestinataire');
    expect(submitBody(creds, profil, clients[0], facture(), '<x/>').siretDestinataire).toBe('11000201100044');
  });

  it('sends the body of the function and saves the deposit', async () => {
    const { deps, calls, saved } = fakeDeps({ idDepot: 'CPP42', dateDepot: '2026-05-01' });
    const f = await submitToChorus(facture(), profil, clients, creds, deps);
    expect(calls).toHaveLength(1);
    const call = calls.at(0);
    if (!call) throw new Error('no call');
    expect(call.name).toBe('chorus-pro-submit');
    const xml = Buffer.from(call.body.xmlBase64 as string, 'base64').toString('utf8');
    expect(xml).toBe('<rsm:CrossIndustryInvoice>Mairie é</rsm:CrossIndustryInvoice>');
    expect({ ...call.body, xmlBase64: undefined }).toEqual({
      clientId: 'id',
      clientSecret: 'secret',
      sandbox: true,
      siretEmetteur: '12345678901234',
      siretDestinataire: '11000201100044',
      numeroDossier: 'F2026-014',
      xmlBase64: undefined,
    });
    expect(f).toMatchObject({ chorus_status: 'en_attente', chorus_id_depot: 'CPP42', chorus_date_envoi: '2026-05-01' });
    expect(saved).toHaveLength(1);
  });

  it("takes today's UTC date when none comes back", async () => {
    const { deps } = fakeDeps({ idDepot: 'CPP43' });
    expect((await submitToChorus(facture(), profil, clients, creds, deps)).chorus_date_envoi).toBe('2026-05-02');
  });

  it('saves nothing when the server refuses', async () => {
    const { deps, saved } = fakeDeps(new Error('Identifiants PISTE refuses'));
    await expect(submitToChorus(facture(), profil, clients, creds, deps)).rejects.toThrow('Identifiants PISTE refuses');
    expect(saved).toHaveLength(0);
  });
});

describe('refreshing the status', () => {
  it('saves the status and the comment', async () => {
    const { deps, calls } = fakeDeps({ statut: 'rejete', commentaire: 'SIRET inconnu' });
    const f = await refreshChorus(facture({ chorus_id_depot: 'CPP42', chorus_status: 'en_attente' }), creds, deps);
    expect(calls[0]).toEqual({ name: 'chorus-pro-status', body: { clientId: 'id', clientSecret: 'secret', sandbox: true, idDepot: 'CPP42' } });
    expect(f).toMatchObject({ chorus_status: 'rejete', chorus_commentaire: 'SIRET inconnu' });
  });

  it('keeps the stored comment and reads a missing status as awaiting', async () => {
    const { deps } = fakeDeps({ commentaire: null });
    const f = await refreshChorus(facture({ chorus_id_depot: 'CPP42', chorus_commentaire: 'ancien' }), creds, deps);
    expect(f).toMatchObject({ chorus_status: 'en_attente', chorus_commentaire: 'ancien' });
  });
});
