// The accounts the FEC of the yearly export posts sales to.
import type { TabProps } from './CompanyTab';
import { Card, TextField } from './fields';

// An account number: letters and digits only, as the accounting software reads them.
export const accountEntry = (text: string) => text.replace(/[^0-9A-Za-z]/g, '').toUpperCase().slice(0, 20);

export function AccountsCard({ copy, change }: Pick<TabProps, 'copy' | 'change'>) {
  return (
    <Card
      title="Comptes comptables"
      subtitle="Utilisés par le fichier des écritures comptables (FEC) de l'export Exercice. Laissés vides, les comptes habituels s'appliquent."
    >
      <div className="grid gap-4 md:grid-cols-3">
        <TextField label="Compte clients" mono placeholder="411" value={copy.compte_clients} onChange={(v) => change({ compte_clients: accountEntry(v) })} />
        <TextField label="Compte de ventes" mono placeholder="706" value={copy.compte_ventes} onChange={(v) => change({ compte_ventes: accountEntry(v) })} />
        <TextField
          label="Compte de TVA collectée"
          mono
          placeholder="44571"
          value={copy.compte_tva_collectee}
          onChange={(v) => change({ compte_tva_collectee: accountEntry(v) })}
        />
      </div>
    </Card>
  );
}
