// Line descriptions shown as markup in the detail view, kept to a few harmless elements.
const KEPT = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'MARK', 'UL', 'OL', 'LI', 'BR', 'P', 'DIV', 'SPAN']);
const UNSAFE_STYLE = /expression\s*\(|url\s*\(|javascript\s*:/i;

function cleanNode(node: Node, doc: Document): Node[] {
  if (node.nodeType === 3) return [doc.createTextNode(node.textContent ?? '')];
  if (node.nodeType !== 1) return [];
  const el = node as Element;
  if (!KEPT.has(el.tagName.toUpperCase())) return [doc.createTextNode(el.textContent ?? '')];
  const copy = doc.createElement(el.tagName.toLowerCase());
  const cls = el.getAttribute('class');
  if (cls != null) copy.setAttribute('class', cls);
  const style = el.getAttribute('style');
  if (style != null && !UNSAFE_STYLE.test(style)) copy.setAttribute('style', style);
  for (const child of Array.from(el.childNodes)) for (const c of cleanNode(child, doc)) copy.appendChild(c);
  return [copy];
}

export function cleanMarkup(html: string): string {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html');
  const out = doc.createElement('div');
  for (const child of Array.from(doc.body.childNodes)) for (const c of cleanNode(child, doc)) out.appendChild(c);
  return out.innerHTML;
}
