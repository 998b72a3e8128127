// Dialogs shared by the document pages.
export { ClientFormModal, type ClientFormModalProps } from './ClientFormModal';
export { type ClientRecord } from './clientForm';
export { CasTvaFields, type CasTvaFieldsProps } from './CasTvaFields';
export { ConditionsPaiementSelect, CONDITIONS_PAIEMENT_PRESETS, type ConditionsPaiementSelectProps } from './ConditionsPaiementSelect';
