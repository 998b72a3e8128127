// The benchmark's invoice: a company with a full profile, a client, N priced
// lines in sections, two deposits. Written as the request the engine reads.
export function makeRequest(lines) {
  const lignes = [];
  let ht = 0, tva = 0;
  for (let i = 1; i <= lines; i++) {
    if (i % 25 === 1) lignes.push({ id: `s${i}`, type: 'section', description: `Lot ${Math.ceil(i / 25)} - Travaux` });
    const q = (i % 7) + 1, pu = 12.5 * ((i % 13) + 1), total = Math.round(q * pu * 100) / 100;
    const rate = i % 3 === 0 ? 10 : 20;
    lignes.push({
      id: `l${i}`, type: 'ligne',
      description: `Fourniture et pose n°${i} : plinthes en chêne massif, finition vernis satiné, coupe d'onglet`,
      quantite: q, unite: 'ml', prix_unitaire_ht: pu, remise_type: 'percent', remise_value: 0, taux_tva: rate,
      total_ht: total, total_ttc: Math.round(total * (1 + rate / 100) * 100) / 100,
    });
    ht += total;
    tva += Math.round(total * rate) / 100;
  }
  ht = Math.round(ht * 100) / 100;
  tva = Math.round(tva * 100) / 100;
  const ttc = Math.round((ht + tva) * 100) / 100;
  return {
    type: 'facture',
    profil: {
      nom: 'Martin Rénovation', forme_juridique: 'SARL', capital_social: '10000', adresse: '12 rue des Artisans',
      code_postal: '69003', ville: 'Lyon', siret: '12345678900012', rcs_ville: 'RCS Lyon',
      tva_intracommunautaire: 'FR12345678900', telephone: '04 78 00 00 00', email: 'contact@martin-renovation.fr',
      couleur_principale: 'bleu', iban: 'FR76 3000 4000 0300 0012 3456 789', bic: 'BNPAFRPPXXX',
      escompte_defaut: 'Aucun escompte', penalites_retard_defaut: '', mediateur_nom: 'CM2C',
    },
    document: {
      id: 'f1', numero: `FAC-2025-${String(lines).padStart(4, '0')}`, titre: 'Rénovation complète appartement',
      date_emission: '2025-05-10', date_echeance: '2025-06-09', mode_paiement: 'Virement bancaire',
      lignes, sous_total_ht: ht, total_tva: tva, total_ttc: ttc,
      acomptes: [
        { id: 'a1', label: 'Acompte a la commande', pourcentage: 30, montant_ttc: Math.round(ttc * 30) / 100, statut: 'recu' },
        { id: 'a2', label: 'Acompte mi-chantier', pourcentage: 30, montant_ttc: Math.round(ttc * 30) / 100, statut: 'en_attente' },
      ],
      client: {
        nom: 'Durand', prenom: 'Sophie', entreprise: 'SCI Les Tilleuls', adresse: '8 avenue Foch',
        code_postal: '75016', ville: 'Paris', email: 's.durand@example.fr', telephone: '06 12 34 56 78',
      },
    },
  };
}

// The texts every renderer prints, from the request.
export const euro = (v) =>
  new Intl.NumberFormat('fr-FR', { style: 'currency', currency: 'EUR' }).format(v).replace(/[\u202f\u00a0]/g, ' ');
export const date = (s) => (s ? `${s.slice(8, 10)}/${s.slice(5, 7)}/${s.slice(0, 4)}` : '-');

export function texts(req) {
  const p = req.profil, d = req.document, c = d.client;
  return {
    identity: [p.forme_juridique, `Capital : ${euro(Number(p.capital_social))}`, p.adresse, `${p.code_postal} ${p.ville}`],
    legal: [`SIRET : ${p.siret}`, p.rcs_ville, `N° TVA : ${p.tva_intracommunautaire}`, `Tél : ${p.telephone}`, p.email],
    dates: [`Date d'émission : ${date(d.date_emission)}`, `Date d'échéance : ${date(d.date_echeance)}`],
    client: [`${c.prenom} ${c.nom}`, c.adresse, `${c.code_postal} ${c.ville}`, c.email, c.telephone],
    objet: [`Mode de règlement : ${d.mode_paiement}`],
    mentions: [
      "En cas de retard de paiement : pénalités de retard au taux de 3 fois le taux d'intérêt légal + indemnité forfaitaire de recouvrement de 40 € (art. L441-10 et D441-5 C.com.).",
      `Règlement par virement : IBAN ${p.iban} - BIC ${p.bic}.`,
      `Escompte : ${p.escompte_defaut}`,
      "Retard de paiement : penalites de retard au taux de 3 fois le taux d'interet legal et indemnite forfaitaire de recouvrement de 40 EUR (art. L441-10 et D441-5 C. com.)",
      `Médiateur de la consommation : ${p.mediateur_nom}.`,
    ],
  };
}

// Median time per document after warm-up, in milliseconds, and the size.
export async function timeIt(render, warmups, runs) {
  let bytes = 0;
  for (let i = 0; i < warmups; i++) bytes = (await render()).length;
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    const out = await render();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    bytes = out.length;
  }
  times.sort((a, b) => a - b);
  const mid = times.length >> 1;
  const median = times.length % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
  return { median_ms: median, bytes };
}
