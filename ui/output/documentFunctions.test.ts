import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setSupabase } from '../core/backend';
import { computeDocumentTotals, computeLineTotals } from '../core/lines';
import type { Client, Devis, Facture, Ligne, Profil } from '../core/records';
import { startServer, type TestServer } from '../core/testing/tolvaneServer';
import { callDocumentFunction, genererDevisPDFBlob, genererFacturePDFBlob, genererFacturXML } from './documentFunctions';
import { devisPreview, facturePreview, PROFIL_REQUIS, pdfFailureText, PDF_ERROR_PREFIX } from './entryPoints';
import { devisPdfFileName, facturePdfFileName } from './fileNames';

const profil = {
  nom: 'Renov Léa SARL',
  forme_juridique: 'SARL',
  siret: '123 456 789 00012',
  rcs_ville: 'RCS Lyon',
  capital_social: '10000',
  tva_intracommunautaire: 'FR12123456789',
  adresse: '3 rue des Tuiles',
  code_postal: '69001',
  ville: 'Lyon',
  telephone: '0600000000',
  email: 'contact@renov.example',
  site_web: null,
  iban: 'FR7630006000011234567890189',
  bic: 'AGRIFRPP',
  assurance_decennale_assureur: null,
  assurance_decennale_numero: null,
  mediateur_nom: null,
  mediateur_url: null,
  franchise_tva: false,
  regime_tva: 'mini_reel',
  option_tva_debits: false,
  taux_tva_defaut: 20,
  conditions_paiement_defaut: 'Paiement à 30 jours',
  penalites_retard_defaut: '',
  escompte_defaut: 'Aucun escompte pour paiement anticipé.',
  cgv_defaut: null,
  logo_url: null,
  couleur_principale: 'vert',
  taux_acompte_defaut: 30,
} satisfies Profil;

const client = { id: 'c1', nom: 'Durand', prenom: 'Paul', entreprise: null, adresse: '1 place Bellecour', code_postal: '69002', ville: 'Lyon' } as unknown as Client;

function line(id: string, over: Partial<Ligne> = {}): Ligne {
  const l = { id, type: 'ligne', description: `Pose ${id} & finitions`, quantite: 2, unite: 'm²', prix_unitaire_ht: 150, taux_tva: 10, ...over } as Ligne;
  return { ...l, ...computeLineTotals(l) };
}

const lignes = [line('a'), line('b', { taux_tva: 20 })];

const devis = {
  id: 'd1',
  numero: 'DEV/2025:0042',
  client_id: 'c1',
  titre: 'Salle de bains',
  lignes,
  ...computeDocumentTotals(lignes),
  statut: 'brouillon',
  date_emission: '2025-03-01',
  date_validite: '2025-03-31',
  conditions_paiement: 'Paiement à 30 jours',
  notes: null,
  cgv: null,
  acomptes: [],
} as unknown as Devis;

const facture = {
  ...devis,
  id: 'f1',
  numero: 'F250107',
  statut: 'emise',
  date_echeance: '2025-03-31',
  devis_id: null,
  avoir_de: null,
  sous_type: null,
} as unknown as Facture;

let server: TestServer;

beforeAll(async () => {
  server = await startServer();
  setSupabase((await server.newUser('pdf')).client);
});

afterAll(async () => {
  setSupabase(null);
  await server?.stop();
});

const head = async (blob: Blob) => new TextDecoder().decode((await blob.arrayBuffer()).slice(0, 5));

describe('documents produced by the server engine', () => {
  it('returns the quote PDF, with the file name the interface gives it', async () => {
    const { data, fileName } = await callDocumentFunction('document-pdf', { type: 'devis', document: { ...devis, client }, profil });
    expect(data).toBeInstanceOf(Blob);
    expect(await head(data as Blob)).toBe('%PDF-');
    expect(fileName).toBe('Devis_DEV_2025_0042.pdf');
    expect(devisPdfFileName(devis)).toBe(fileName);

    const blob = await genererDevisPDFBlob({ ...devis, client }, profil);
    expect(blob.type).toBe('application/pdf');
    expect(await head(blob)).toBe('%PDF-');
  });

  it('names a draft quote and a credit note as the engine does', async () => {
    const draft = { ...devis, numero: 'BROUILLON-M4X2A-7QK3P' };
    const d = await callDocumentFunction('document-pdf', { type: 'devis', document: draft, profil });
    expect(d.fileName).toBe('Devis_Brouillon_non_numerote.pdf');
    expect(devisPdfFileName(draft)).toBe(d.fileName);

    const avoir = { ...facture, numero: 'AV250003', avoir_de: '0b6f3c1e-5a0d-4a8e-9a3b-2f3d4c5b6a71' };
    const a = await callDocumentFunction('document-pdf', { type: 'facture', document: avoir, profil });
    expect(a.fileName).toBe('Avoir_AV250003.pdf');
    expect(facturePdfFileName(avoir)).toBe(a.fileName);
  });

  it('returns the invoice PDF and its preview request', async () => {
    const blob = await genererFacturePDFBlob({ ...facture, client }, profil);
    expect(await head(blob)).toBe('%PDF-');
    const preview = await facturePreview(facture, [client], profil);
    expect(preview.title).toBe('Aperçu facture F250107');
    expect(preview.fileName).toBe('Facture_F250107.pdf');
    expect(await head(preview.blob)).toBe('%PDF-');
  });

  it('titles the preview of a draft quote with its raw number', async () => {
    const preview = await devisPreview({ ...devis, numero: 'BROUILLON-M4X2A-7QK3P' }, [client], profil);
    expect(preview.title).toBe('Aperçu devis BROUILLON-M4X2A-7QK3P');
    expect(preview.fileName).toBe('Devis_Brouillon_non_numerote.pdf');
  });

  it('stops without a company profile, before asking the server', async () => {
    const failure = await devisPreview(devis, [client], null).catch((e: unknown) => e);
    expect(pdfFailureText(PDF_ERROR_PREFIX.apercuDevis, failure)).toBe(PROFIL_REQUIS);
  });

  it('writes the Factur-X XML of an invoice', async () => {
    const xml = await genererFacturXML({ ...facture, client }, profil);
    expect(xml.startsWith('<?xml')).toBe(true);
    expect(xml).toContain('<ram:ID>F250107</ram:ID>');
    expect(xml).toContain('<ram:TypeCode>380</ram:TypeCode>');
    expect(xml).toContain('Pose a &amp; finitions');
    expect(xml.match(/<ram:ApplicableTradeTax>/g)?.length).toBe(4);
  });

  it('refuses the XML of a credit note that names no cancelled invoice, with the engine message behind the prefix', async () => {
    const avoir = { ...facture, numero: 'AV250004', total_ttc: -100, avoir_de: null };
    const failure = await genererFacturXML(avoir, profil).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("Factur-X impossible : un avoir doit referencer la facture d'origine.");
    expect(pdfFailureText('Erreur export XML : ', failure)).toBe(
      "Erreur export XML : Factur-X impossible : un avoir doit referencer la facture d'origine.",
    );
  });
});
