// Line descriptions shown as markup in the detail view, reduced to the line editor's own elements.
import { normalizeRichText, sanitizeRichText } from '../lines/richText';

export function cleanMarkup(html: string): string {
  return sanitizeRichText(normalizeRichText(html));
}
