// The template file of a kind of data: labels, required or not, sample values.
import { downloadBlob } from '../output/saving';
import { typeInfo, type ImportType } from './fields';

export function templateText(type: ImportType): string {
  const { fields } = typeInfo(type);
  const lines = [
    fields.map((x) => x.label).join(';'),
    fields.map((x) => (x.required ? 'OBLIGATOIRE' : 'optionnel')).join(';'),
    fields.map((x) => x.sample).join(';'),
  ];
  return '\uFEFF' + lines.join('\n');
}

export const templateFileName = (type: ImportType) => `modele_import_${type}_brelane.csv`;

export function downloadTemplate(type: ImportType): void {
  downloadBlob(new Blob([templateText(type)], { type: 'text/csv;charset=utf-8;' }), templateFileName(type));
}
