import { ConditionsPaiementSelect } from '../documents/shared/ConditionsPaiementSelect';
import type { TabProps } from './CompanyTab';
import { Card, RateField, SelectField, Switch, TextField } from './fields';
import { depositRateOf, marginEntryOf } from './rules';

const REGIMES = [
  ['mini_reel', 'Mini-réel'],
  ['reel_normal', 'Réel normal'],
  ['reel_simplifie', 'Réel simplifié'],
] as const;

const TAUX_TVA = [
  ['20', '20%'],
  ['10', '10%'],
  ['5.5', '5,5%'],
  ['0', '0%'],
] as const;

const CGV_PLACEHOLDER = `Article 1 - Objet
Les présentes conditions générales de vente s'appliquent à toutes les prestations...

Article 2 - Prix et paiement
...

Article 3 - Délais d'exécution
...`;

export interface BillingTabProps extends TabProps {
  depositText: string;
  setDepositText: (text: string) => void;
  marginText: string;
  setMarginText: (text: string) => void;
}

export function BillingTab({ copy, change, depositText, setDepositText, marginText, setMarginText }: BillingTabProps) {
  const regime = copy.regime_tva === 'franchise' || !copy.regime_tva ? 'mini_reel' : copy.regime_tva;
  return (
    <Card title="Paramètres de facturation">
      <Switch
        label="Franchise en base de TVA"
        hint="Article 293B du CGI — TVA non applicable"
        checked={copy.franchise_tva}
        // Leaving the exemption sets the regime shown below, so that what is saved is what is seen.
        onChange={(v) => change(v ? { franchise_tva: true } : { franchise_tva: false, regime_tva: regime })}
      />
      {!copy.franchise_tva ? (
        <>
          <SelectField
            label="Régime de TVA"
            value={regime}
            options={REGIMES}
            onChange={(v) => change({ regime_tva: v })}
            note="Utilisé pour la lecture TVA dans Achats & TVA. Le mini-réel suit une logique CA3 comme le réel normal."
          />
          <SelectField label="Taux de TVA par défaut" value={String(copy.taux_tva_defaut)} options={TAUX_TVA} onChange={(v) => change({ taux_tva_defaut: Number(v) })} />
          <Switch
            label="Option TVA sur les debits"
            hint="Ajoute la mention obligatoire si votre entreprise a opte pour ce regime."
            checked={copy.option_tva_debits}
            onChange={(v) => change({ option_tva_debits: v })}
          />
        </>
      ) : null}
      <div className="grid gap-4 md:grid-cols-2">
        <RateField
          label="Taux d'acompte par défaut"
          hint="Appliqué automatiquement lors de la création d'une facture d'acompte depuis un devis."
          text={depositText}
          onText={(t) => {
            setDepositText(t);
            change({ taux_acompte_defaut: depositRateOf(t) });
          }}
          onBlur={() => setDepositText(String(depositRateOf(depositText)))}
          min={1}
          max={100}
          quick={[20, 30, 40, 50]}
        />
        <RateField
          label="Seuil de marge minimale"
          hint="Utilise dans le controle avant envoi des devis et la couleur de la marge."
          text={marginText}
          onText={setMarginText}
          onBlur={() => setMarginText(String(marginEntryOf(marginText)))}
          min={0}
          max={80}
          quick={[20, 25, 30, 35]}
        />
      </div>
      <ConditionsPaiementSelect label="Conditions de paiement par défaut" value={copy.conditions_paiement_defaut} onChange={(v) => change({ conditions_paiement_defaut: v })} />
      <TextField label="Escompte par défaut" value={copy.escompte_defaut} onChange={(v) => change({ escompte_defaut: v })} />
      <TextField label="Pénalités de retard par défaut" multiline={3} value={copy.penalites_retard_defaut} onChange={(v) => change({ penalites_retard_defaut: v })} />
      <TextField
        label="Conditions Générales de Vente (CGV) par défaut"
        note="Ces CGV seront proposées par défaut dans chaque devis et facture et apparaîtront en annexe des PDF."
        multiline={12}
        placeholder={CGV_PLACEHOLDER}
        value={copy.cgv_defaut}
        onChange={(v) => change({ cgv_defaut: v })}
      />
    </Card>
  );
}

export function BankTab({ copy, change }: TabProps) {
  return (
    <Card title="Coordonnées bancaires" subtitle="Ces informations apparaîtront sur vos factures pour faciliter le virement.">
      <div className="grid gap-4 md:grid-cols-2">
        <TextField label="IBAN" mono placeholder="FR76 3000 6000 0112 3456 7890 189" value={copy.iban} onChange={(v) => change({ iban: v })} />
        <TextField label="BIC / SWIFT" mono placeholder="AGRIFRPP" value={copy.bic} onChange={(v) => change({ bic: v })} />
      </div>
    </Card>
  );
}

export function ComplianceTab({ copy, change }: TabProps) {
  return (
    <div className="space-y-4">
      <Card title="Assurance décennale" subtitle="Obligatoire pour les travaux de construction. Ces informations apparaîtront sur vos devis et factures.">
        <div className="grid gap-4 md:grid-cols-2">
          <TextField label="Assureur" placeholder="Nom de l'assureur" value={copy.assurance_decennale_assureur} onChange={(v) => change({ assurance_decennale_assureur: v })} />
          <TextField label="Numéro de police" placeholder="Numéro de contrat" value={copy.assurance_decennale_numero} onChange={(v) => change({ assurance_decennale_numero: v })} />
        </div>
      </Card>
      <Card
        title="Médiateur de la consommation"
        subtitle="Obligatoire pour toute activité avec des particuliers (article L.616-1 du Code de la consommation). Ces informations apparaîtront en pied de vos devis et factures."
      >
        <div className="grid gap-4 md:grid-cols-2">
          <TextField label="Nom du médiateur" placeholder="CM2C - Centre de la Médiation de la Consommation" value={copy.mediateur_nom} onChange={(v) => change({ mediateur_nom: v })} />
          <TextField label="Site internet du médiateur" placeholder="https://www.cm2c.net" value={copy.mediateur_url} onChange={(v) => change({ mediateur_url: v })} />
        </div>
      </Card>
    </div>
  );
}
