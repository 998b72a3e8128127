// The assistance page: what the support does, how fast, and how issued
// invoices are corrected.
import type { ReactNode } from 'react';
import { LifeBuoy, Mail } from 'lucide-react';
import { PUBLISHER_NAME, SUPPORT_EMAIL } from './identity';

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-line bg-surface p-5">
      <h3 className="mb-2 text-base font-semibold text-ink">{title}</h3>
      <div className="space-y-2 text-sm text-muted">{children}</div>
    </section>
  );
}

export default function AssistancePage() {
  return (
    <div className="mx-auto max-w-3xl space-y-4">
      <div className="flex items-center gap-3">
        <LifeBuoy className="h-7 w-7 text-primary-500" aria-hidden="true" />
        <h2 className="text-2xl font-semibold text-ink">Assistance</h2>
      </div>
      <Block title="Contacter le support">
        <p>
          Le service client {PUBLISHER_NAME} repond par email. Indiquez votre adresse de connexion, la page concernee et, si
          possible, le numero du document.
        </p>
        <a href={`mailto:${SUPPORT_EMAIL}?subject=Support%20Brelane`} className="inline-flex items-center gap-2 font-medium text-primary-500 hover:underline">
          <Mail className="h-4 w-4" aria-hidden="true" />
          {SUPPORT_EMAIL}
        </a>
      </Block>
      <Block title="Ce que couvre le support">
        <ul className="list-disc space-y-1 pl-5">
          <li>Utilisation de l'application : devis, factures, avoirs, clients, chantiers, achats et exports.</li>
          <li>Problemes de connexion, de numerotation ou d'affichage.</li>
          <li>Aide a la lecture des controles de conformite (mentions obligatoires, TVA, Factur-X).</li>
        </ul>
      </Block>
      <Block title="Limites">
        <ul className="list-disc space-y-1 pl-5">
          <li>Le support ne remplace pas votre expert-comptable ni un conseil juridique ou fiscal.</li>
          <li>Le support ne saisit pas vos documents a votre place et ne modifie jamais une facture emise.</li>
        </ul>
      </Block>
      <Block title="Delais de reponse indicatifs">
        <ul className="list-disc space-y-1 pl-5">
          <li>Blocage empechant de facturer : sous 4 heures ouvrees.</li>
          <li>Question d'utilisation : sous 2 jours ouvres.</li>
          <li>Demande d'evolution : etudiee lors des prochaines versions.</li>
        </ul>
      </Block>
      <Block title="Corriger une facture emise">
        <p>
          Une facture emise garde son numero, ses lignes et ses montants : elle ne se modifie pas et ne se supprime pas. Pour
          la corriger, creez un avoir depuis la page Factures, puis emettez une nouvelle facture.
        </p>
        <p>
          Seule une facture emise mais non payee peut, exceptionnellement, etre repassee en brouillon par le support, avec
          une trace dans le journal d'audit.
        </p>
      </Block>
    </div>
  );
}
