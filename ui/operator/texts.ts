// The fixed blocks of the console: compliance statement, checklist, support guide.
export const COMPLIANCE: readonly { title: string; detail: string }[] = [
  {
    title: 'Factures emises protegees',
    detail: "Une facture emise, envoyee, payee, en retard ou annulee n'est plus modifiable librement cote utilisateur.",
  },
  {
    title: 'Correction comptable par avoir',
    detail: 'Une facture payee ou annulee ne doit pas repasser en brouillon. La correction passe par un avoir.',
  },
  {
    title: 'SAV audite cote serveur',
    detail:
      'Les actions admin sensibles passent par des RPC Supabase, verifient admin_users, et doivent etre journalisees dans admin_audit_log.',
  },
  {
    title: 'Separation admin/client',
    detail: "Le compte admin Brelane n'utilise pas les routes de facturation client et accede au SAV depuis /admin.",
  },
];

export const COMPLIANCE_NOTE =
  "L'attestation editeur definitive doit etre validee avant commercialisation. Ce bloc sert de dossier technique et de preuve de conception.";

export const CHECKLIST: readonly { id: string; level: 'ok' | 'warning'; title: string; text: string }[] = [
  {
    id: 'supabase-env',
    level: 'ok',
    title: 'Variables Supabase',
    text: "L'adresse du backend et sa cle publique sont fournies par l'environnement de build.",
  },
  {
    id: 'legal-publication',
    level: 'warning',
    title: 'Documents legaux',
    text: 'Verifier que CGU, CGV, politique de confidentialite, mentions legales et assistance SAV sont publiees sur le site public.',
  },
  {
    id: 'production-migrations',
    level: 'warning',
    title: 'Migrations production',
    text: "Verifier manuellement l'execution des migrations Supabase de production et la sauvegarde du schema apres execution.",
  },
];

export const GUIDE: readonly { title: string; symptom: string; check: string; correction: string }[] = [
  {
    title: 'Facture emise avec erreur',
    symptom: 'Montant, client ou ligne incorrecte apres emission.',
    check: 'Si la facture est payee ou annulee, ne pas repasser en brouillon.',
    correction: 'Facture non payee: retour brouillon SAV. Facture payee: avoir obligatoire, puis nouvelle facture.',
  },
  {
    title: 'Numero devis ou facture bloque',
    symptom: 'Erreur de doublon, numero incoherent ou creation impossible.',
    check: 'Identifier le compte client puis comparer le dernier numero emis avec le compteur.',
    correction: "Recaler le compteur cote admin avec l'user_id du client et la prochaine valeur attendue.",
  },
];

export const MIGRATION_HINT =
  'Si le message indique une fonction introuvable, execute la migration v6 mise a jour dans l\'editeur SQL Supabase.';
