// The publisher's legal documents: an index and a reader.
import { Link } from 'react-router';
import { FileText } from 'lucide-react';
import { PRODUCT_NAME, PUBLISHER_NAME, SUPPORT_EMAIL } from './identity';
import type { PageProps } from './pages';

interface LegalDoc {
  id: string;
  title: string;
  paragraphs: string[];
}

const DOCS: LegalDoc[] = [
  {
    id: 'cgu',
    title: "Conditions generales d'utilisation",
    paragraphs: [
      `${PRODUCT_NAME} est un logiciel de devis et de facturation edite par ${PUBLISHER_NAME} pour les professionnels du BTP.`,
      "L'utilisateur est responsable des informations saisies dans ses documents et de la conservation de ses identifiants.",
      "Une facture emise ne peut pas etre modifiee ni supprimee ; elle se corrige par un avoir.",
      "L'editeur peut faire evoluer le service ; les changements importants sont annonces dans les notes de mise a jour.",
    ],
  },
  {
    id: 'confidentialite',
    title: 'Politique de confidentialite',
    paragraphs: [
      "Les donnees de votre entreprise et de vos clients sont utilisees uniquement pour fournir le service.",
      "Elles ne sont ni vendues ni cedees. Le support n'y accede que pour traiter vos demandes, avec une trace d'audit.",
      `Pour exercer vos droits d'acces, de rectification ou de suppression, ecrivez a ${SUPPORT_EMAIL}.`,
    ],
  },
  {
    id: 'cgv',
    title: 'Conditions generales de vente',
    paragraphs: [
      "L'abonnement donne acces au service pour la duree choisie et se renouvelle sauf resiliation.",
      "Le prix et les modalites de paiement sont indiques lors de la souscription.",
      "Vos donnees restent exportables a tout moment depuis les Parametres.",
    ],
  },
  {
    id: 'mentions-legales',
    title: 'Mentions legales',
    paragraphs: [`Editeur du logiciel : ${PUBLISHER_NAME}.`, `Contact : ${SUPPORT_EMAIL}.`],
  },
];

export function LegalIndexPage() {
  return (
    <div className="mx-auto max-w-3xl space-y-4">
      <h2 className="text-2xl font-semibold text-ink">Documents legaux</h2>
      <ul className="divide-y divide-line rounded-xl border border-line bg-surface">
        {DOCS.map((d) => (
          <li key={d.id}>
            <Link to={`/legal/${d.id}`} className="flex items-center gap-3 px-5 py-4 text-sm font-medium text-ink hover:bg-app">
              <FileText className="h-5 w-5 text-primary-500" aria-hidden="true" />
              {d.title}
            </Link>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function LegalDocumentPage({ doc }: PageProps) {
  const found = DOCS.find((d) => d.id === doc);
  return (
    <div className="mx-auto max-w-3xl space-y-4">
      <Link to="/legal" className="text-sm text-primary-500 hover:underline">
        Documents legaux
      </Link>
      {found ? (
        <article className="space-y-3 rounded-xl border border-line bg-surface p-6">
          <h2 className="text-2xl font-semibold text-ink">{found.title}</h2>
          {found.paragraphs.map((p) => (
            <p key={p} className="text-sm text-muted">
              {p}
            </p>
          ))}
        </article>
      ) : (
        <p className="text-sm text-muted">Document introuvable.</p>
      )}
    </div>
  );
}
