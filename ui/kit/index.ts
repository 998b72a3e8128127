// The pieces every subsystem shares: dialog frame, buttons and fields, sortable headers,
// confirmation, error texts and the parts of list pages.
export { ModalFrame, type ModalFrameProps } from './ModalFrame';
export { ConfirmActionModal, type ConfirmActionModalProps, type ConfirmVariant } from './ConfirmActionModal';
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
export { errorText, isUnreachable, UNREACHABLE_TEXT } from './errors';
export * from './styles';
export * from './listPage';
export { matchesSearch, searchKey } from './searchKeys';
