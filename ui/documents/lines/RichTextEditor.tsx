import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Bold, Highlighter, Italic, List, Underline } from 'lucide-react';
import { isEmptyRichText, normalizeRichText, sanitizeRichText } from './richText';

export interface RichTextEditorProps {
  value: string;
  onChange: (html: string) => void;
  placeholder?: string;
  minHeight?: number;
  disabled?: boolean;
  className?: string;
  'aria-label'?: string;
}

type Command = 'bold' | 'italic' | 'underline' | 'highlight' | 'list';

const BUTTONS: { command: Command; title: string; icon: ReactNode }[] = [
  { command: 'bold', title: 'Gras (Ctrl+B)', icon: <Bold size={14} /> },
  { command: 'italic', title: 'Italique (Ctrl+I)', icon: <Italic size={14} /> },
  { command: 'underline', title: 'Souligné (Ctrl+U)', icon: <Underline size={14} /> },
  { command: 'highlight', title: 'Surligné', icon: <Highlighter size={14} /> },
  { command: 'list', title: 'Liste à puces', icon: <List size={14} /> },
];

const SHORTCUTS: Record<string, Command> = { b: 'bold', i: 'italic', u: 'underline' };

function execute(name: string, arg?: string): boolean {
  const doc = document as Document & { execCommand?: (c: string, ui?: boolean, v?: string) => boolean };
  if (typeof doc.execCommand !== 'function') return false;
  try {
    return doc.execCommand(name, false, arg);
  } catch {
    return false;
  }
}

function selectionRangeIn(root: HTMLElement): Range | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  return root.contains(range.commonAncestorContainer) ? range : null;
}

function closestMark(node: Node | null, root: HTMLElement): HTMLElement | null {
  for (let n: Node | null = node; n && n !== root; n = n.parentNode) {
    if (n instanceof HTMLElement && n.tagName === 'MARK') return n;
  }
  return null;
}

/**
 * Highlight is kept as <mark>: the markup is stored without style attributes, so a
 * coloured span would lose its colour. Inside a highlight the same button removes it.
 */
function toggleHighlight(root: HTMLElement): boolean {
  const range = selectionRangeIn(root);
  if (!range) return false;
  const mark = closestMark(range.commonAncestorContainer, root);
  if (mark) {
    const parent = mark.parentNode;
    if (!parent) return false;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    return true;
  }
  if (range.collapsed) return false;
  const wrapper = document.createElement('mark');
  wrapper.appendChild(range.extractContents());
  range.insertNode(wrapper);
  const selection = window.getSelection();
  if (selection) {
    const around = document.createRange();
    around.selectNodeContents(wrapper);
    selection.removeAllRanges();
    selection.addRange(around);
  }
  return true;
}

/** Inserts plain text at the caret, lines separated by line breaks. */
function insertPlainText(root: HTMLElement, text: string): void {
  if (execute('insertText', text)) return;
  const fragment = document.createDocumentFragment();
  text.split(/\r?\n/).forEach((part, i) => {
    if (i > 0) fragment.appendChild(document.createElement('br'));
    if (part !== '') fragment.appendChild(document.createTextNode(part));
  });
  const last = fragment.lastChild;
  const range = selectionRangeIn(root);
  if (range) {
    range.deleteContents();
    range.insertNode(fragment);
  } else {
    root.appendChild(fragment);
  }
  if (last) {
    const selection = window.getSelection();
    const caret = document.createRange();
    caret.setStartAfter(last);
    caret.collapse(true);
    selection?.removeAllRanges();
    selection?.addRange(caret);
  }
}

/** An editable area for descriptions: bold, italic, underline, highlight, bulleted lists. */
export const RichTextEditor = memo(function RichTextEditor({
  value,
  onChange,
  placeholder,
  minHeight = 80,
  disabled = false,
  className,
  'aria-label': ariaLabel,
}: RichTextEditorProps) {
  const area = useRef<HTMLDivElement>(null);
  const lastReported = useRef<string | null>(null);
  const composing = useRef(false);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const [empty, setEmpty] = useState(() => isEmptyRichText(value));

  // The area's content belongs to the browser while it is being edited: an outside value
  // replaces it only when the user is elsewhere and the value is not our own echo.
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    if (lastReported.current === null) {
      el.innerHTML = sanitizeRichText(value);
      lastReported.current = value;
      setEmpty(isEmptyRichText(value));
      return;
    }
    if (document.activeElement === el || value === lastReported.current) return;
    el.innerHTML = sanitizeRichText(value);
    lastReported.current = value;
    setEmpty(isEmptyRichText(value));
  }, [value]);

  const report = useCallback(() => {
    const el = area.current;
    if (!el || composing.current) return;
    const html = sanitizeRichText(normalizeRichText(el.innerHTML));
    setEmpty(isEmptyRichText(html));
    if (html === lastReported.current) return;
    lastReported.current = html;
    onChangeRef.current(html);
  }, []);

  const run = useCallback(
    (command: Command) => {
      const el = area.current;
      if (!el || disabled) return;
      if (document.activeElement !== el) el.focus();
      let changed: boolean;
      if (command === 'highlight') changed = toggleHighlight(el);
      else if (command === 'list') changed = execute('insertUnorderedList');
      else {
        execute('styleWithCSS', 'false');
        changed = execute(command);
      }
      if (changed) report();
    },
    [disabled, report],
  );

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    const command = SHORTCUTS[e.key.toLowerCase()];
    if (!command) return;
    e.preventDefault();
    run(command);
  };

  return (
    <div className={`rounded-md border border-line bg-surface focus-within:border-primary-400 ${className ?? ''}`}>
      {!disabled && (
        <div className="flex gap-0.5 border-b border-line px-1 py-0.5" role="toolbar">
          {BUTTONS.map((b) => (
            <button
              key={b.command}
              type="button"
              title={b.title}
              aria-label={b.title}
              tabIndex={-1}
              className="rounded p-1 text-muted hover:bg-app hover:text-ink"
              // On press, not on click: a click would first move the focus and lose the selection.
              onMouseDown={(e) => {
                e.preventDefault();
                run(b.command);
              }}
            >
              {b.icon}
            </button>
          ))}
        </div>
      )}
      <div className="relative">
        {empty && placeholder ? (
          <span className="pointer-events-none absolute left-2 top-1.5 select-none text-sm text-muted">{placeholder}</span>
        ) : null}
        <div
          ref={area}
          role="textbox"
          aria-multiline="true"
          aria-label={ariaLabel ?? placeholder}
          aria-disabled={disabled || undefined}
          contentEditable={!disabled}
          suppressContentEditableWarning
          className="rich-text px-2 py-1.5 text-sm outline-none [&_mark]:bg-[#fef08a] [&_ul]:list-disc [&_ul]:pl-5"
          style={{ minHeight }}
          onInput={report}
          onKeyDown={onKeyDown}
          onCompositionStart={() => {
            composing.current = true;
          }}
          onCompositionEnd={() => {
            composing.current = false;
            report();
          }}
          onPaste={(e) => {
            e.preventDefault();
            if (disabled || !area.current) return;
            insertPlainText(area.current, e.clipboardData?.getData('text/plain') ?? '');
            report();
          }}
        />
      </div>
    </div>
  );
});
