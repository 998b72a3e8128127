// Document output: PDFs and Factur-X from the server's engine, preview and saving.
export * from './fileNames';
export * from './documentFunctions';
export * from './saving';
export * from './entryPoints';
export { PdfPreviewModal, type PdfPreviewModalProps } from './PdfPreviewModal';
