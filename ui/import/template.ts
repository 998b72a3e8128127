// The template file of a kind of data: labels, required or not, sample values.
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
  const blob = new Blob([templateText(type)], { type: 'text/csv;charset=utf-8;' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = templateFileName(type);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
