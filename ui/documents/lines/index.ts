// The document line editor and the pieces the forms reuse from it.
export { LignesEditor, type LignesEditorProps } from './LignesEditor';
export { LigneRow, LINE_MENU_OPEN_EVENT, type LigneRowProps } from './LigneRow';
export { LigneActionsMenu, type LigneAction, type LigneActionsMenuProps } from './LigneActionsMenu';
export { RichTextEditor, type RichTextEditorProps } from './RichTextEditor';
export { DecimalInput, type DecimalInputProps } from './DecimalInput';
export { ReducedVatBox, type ReducedVatBoxProps } from './ReducedVatBox';
export { TotalsBox, TotalsRow, MARGIN_COLOURS, type TotalsBoxProps } from './TotalsBox';
export { normalizeRichText, richTextToPlain, plainToRichText } from './richText';
export { parseDecimal, formatDecimal } from './decimal';
export { appendArticle293BMention, hasZeroRatePricedLine, reducedRatesLabel } from './mentions';
export { blockEnd } from './lineOperations';
export { EDITOR_VARIANTS, type DocumentKind, type EditorVariant } from './variants';
