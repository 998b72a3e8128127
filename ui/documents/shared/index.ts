// Dialogs and list helpers shared by the document pages.
export { ClientFormModal, type ClientFormModalProps } from './ClientFormModal';
export { type ClientRecord } from './clientForm';
export { ConfirmActionModal, type ConfirmActionModalProps, type ConfirmVariant } from './ConfirmActionModal';
export { ConditionsPaiementSelect, CONDITIONS_PAIEMENT_PRESETS, type ConditionsPaiementSelectProps } from './ConditionsPaiementSelect';
export {
  numeroSortKey,
  compareSortValues,
  compareNumeroKeys,
  nextSort,
  sortDocumentRows,
  INITIAL_SORT,
  type SortState,
  type SortDirection,
} from './sorting';
export { SortableHeader, type SortableHeaderProps } from './SortableHeader';
export { errorText } from './errors';
