// The markup of rich-text descriptions: how it is cleaned before it is stored, and its plain text.
import DOMPurify from 'dompurify';

const BR = /<br\s*\/?>/gi;

/** Removes the attributes that only carry presentation or editor bookkeeping. */
function stripAttributes(tag: string): string {
  return tag.replace(/\s+(?:style|class|data-[^\s=/>]*)(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?(?=[\s/>])/gi, '');
}

export function normalizeRichText(html: string | null | undefined): string {
  let s = html ?? '';
  // 1. List items left empty by the editing engine.
  s = s.replace(/<li\b[^>]*>(?:\s|&nbsp;|&#160;|&#x0*a0;|<br\s*\/?>)*<\/li>/gi, '');
  // 2. Invisible characters.
  s = s.replace(/[\u200B\u200C\u200D\uFEFF]/g, '');
  // 3. Non-breaking spaces.
  s = s.replace(/\u00A0/g, ' ');
  // 4. Blocks the engine opens on Enter become line breaks.
  s = s.replace(/<div\b[^>]*>/gi, '<br>').replace(/<\/div\s*>/gi, '');
  // 5. Paragraphs too.
  s = s.replace(/<p\b[^>]*>/gi, '').replace(/<\/p\s*>/gi, '<br>');
  // 6. Presentation attributes.
  s = s.replace(/<[a-z][^<>]*>/gi, stripAttributes);
  // 7. At most one empty line in a row.
  s = s.replace(/(?:<br\s*\/?>\s*){3,}/gi, '<br><br>');
  return s;
}

const NAMED: Record<string, string> = { nbsp: '\u00A0', amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

export function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, ref: string) => {
    if (ref[0] === '#') {
      const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return Number.isFinite(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return NAMED[ref.toLowerCase()] ?? whole;
  });
}

/**
 * The plain text of a description's markup: tags removed and character references decoded.
 * Line breaks and list items end a line so that words on two lines are not glued together.
 */
export function richTextToPlain(html: string | null | undefined): string {
  const s = (html ?? '').replace(BR, '\n').replace(/<li\b[^>]*>/gi, '\n').replace(/<[^>]*>/g, '');
  return decodeEntities(s).replace(/^\n+|\n+$/g, '');
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** The markup an entry is edited from: its rich text, else its plain description. */
export function plainToRichText(text: string | null | undefined): string {
  return escapeHtml(text ?? '').replace(/\r?\n/g, '<br>');
}

/** The placeholder shows on an empty area, including the lone line break engines leave behind. */
export function isEmptyRichText(html: string | null | undefined): boolean {
  const s = html ?? '';
  return s === '' || s === '<br>';
}

/** The elements the line editor produces; nothing else may be shown or stored. */
export const RICH_TEXT_TAGS = ['b', 'strong', 'i', 'em', 'u', 'mark', 'ul', 'ol', 'li', 'br'];

const CLEANED_KEPT = 2000;
const cleaned = new Map<string, string>();

/**
 * Markup reduced to the editor's own elements without any attribute, so that pasted or
 * stored markup brings no remote image, style, frame, link or event handler.
 */
export function sanitizeRichText(html: string | null | undefined): string {
  // Without a document to parse with, keep only the text.
  if (!DOMPurify.isSupported) return plainToRichText(richTextToPlain(html));
  const given = html ?? '';
  // Rows of a long document are drawn again as they scroll back into view: each markup is cleaned once.
  let clean = cleaned.get(given);
  if (clean === undefined) {
    clean = DOMPurify.sanitize(given, { ALLOWED_TAGS: RICH_TEXT_TAGS, ALLOWED_ATTR: [], KEEP_CONTENT: true });
    if (cleaned.size >= CLEANED_KEPT) cleaned.clear();
    cleaned.set(given, clean);
  }
  return clean;
}
