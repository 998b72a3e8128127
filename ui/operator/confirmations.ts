// The question asked before each operator action that changes data, and what
// is said once it is done.
import type { OperatorRole } from './types';

export interface Confirmation {
  title: string;
  message: string;
  details: string;
  confirmLabel: string;
}

export const confirmAddOperator = (email: string, role: OperatorRole): Confirmation => ({
  title: 'Ajouter un administrateur',
  message: `Ajouter ${email} comme admin ${role} ?`,
  details: 'Cette personne pourra acceder au back-office SAV Brelane. Verifiez l\'adresse avant de confirmer.',
  confirmLabel: 'Ajouter',
});
export const addedOperator = (email: string, role: OperatorRole) => `${email} ajoute comme admin ${role}.`;

export function confirmToggleOperator(email: string, nextActif: boolean): Confirmation {
  const verb = nextActif ? 'Reactiver' : 'Desactiver';
  return {
    title: `${verb} l'acces admin`,
    message: `${verb} l'acces admin de ${email} ?`,
    details: "L'action est auditee et modifie l'acces au back-office SAV.",
    confirmLabel: verb,
  };
}
export const toggledOperator = (email: string, actif: boolean) => `${email} est maintenant ${actif ? 'actif' : 'desactive'}.`;

export const confirmProfile = (email: string): Confirmation => ({
  title: 'Modifier les parametres',
  message: `Confirmer la modification auditee des parametres de ${email} ?`,
  details: 'Cette action SAV sera journalisee. Elle doit rester limitee aux corrections support necessaires.',
  confirmLabel: 'Confirmer',
});
export const savedProfile = (email: string) => `Parametres mis a jour pour ${email}.`;

export const confirmBackToDraft = (numero: string): Confirmation => ({
  title: 'Retour en brouillon',
  message: `Confirmer le retour en brouillon de ${numero} ?`,
  details: 'Cette correction passe par une RPC admin auditee. Elle doit rester exceptionnelle et justifiee.',
  confirmLabel: 'Repasser en brouillon',
});
export const backToDraftDone = (numero: string, statutAvant: string) =>
  `Facture ${numero} repassee en brouillon. Statut avant : ${statutAvant}.`;

export const confirmCounter = (cle: string, valeur: number): Confirmation => ({
  title: 'Recaler le compteur',
  message: `Recaler le compteur ${cle} a ${valeur} ?`,
  details: "Cette action impacte la numerotation future de l'utilisateur selectionne et sera auditee.",
  confirmLabel: 'Recaler',
});
export const counterDone = (cle: string, avant: number | null | undefined, apres: number) =>
  `Compteur ${cle} recale de ${avant ?? 0} a ${apres}.`;
