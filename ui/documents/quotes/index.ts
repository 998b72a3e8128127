// The quotes page, the quote form and the rules they share.
export { default as DevisPage } from './DevisPage';
export { DevisForm, type DevisFormProps } from './DevisForm';
export { DevisDetailModal, type DevisDetailModalProps } from './DevisDetailModal';
export {
  readDevisTemplates,
  writeDevisTemplates,
  DEVIS_TEMPLATES_KEY,
  DEVIS_TEMPLATES_EVENT,
  MAX_DEVIS_TEMPLATES,
  type DevisTemplate,
} from './templates';
export { DEVIS_STATUT_LABELS, statutLabel } from './statuses';
export { clientName, invoicingOf, isInvoiceable, statusChangeRefusal } from './derived';
