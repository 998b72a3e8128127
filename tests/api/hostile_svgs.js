// SVG logos an attacker sends to hold the server, and ordinary ones that must
// still be accepted, built here as text (no sample files).
import { png } from './broken_images.js';

const SVG = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"';

// <use> ten times over seven levels: 10⁷ shapes to draw, each blurred.
export function nestedUses({ levels = 7, blur = true } = {}) {
  const parts = ['<defs>'];
  if (blur) parts.push('<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>');
  parts.push(`<rect id="l0" width="10" height="10"${blur ? ' filter="url(#b)"' : ''}/>`);
  for (let l = 1; l <= levels; l++) {
    const uses = Array.from({ length: 10 }, () => `<use xlink:href="#l${l - 1}"/>`).join('');
    parts.push(`<g id="l${l}">${uses}</g>`);
  }
  parts.push(`</defs><use xlink:href="#l${levels}"/>`);
  return Buffer.from(`<svg ${SVG} width="100" height="100">${parts.join('')}</svg>`);
}

// The same shapes with a CSS blur and no <filter> element.
export const cssBlur = () =>
  Buffer.from(`<svg ${SVG} width="100" height="100"><rect width="10" height="10" style="fill:red; filter: blur(5px)"/></svg>`);

// A data: document drawing a PNG announced as 20000×20000 pixels.
function bigPngDocument() {
  const big = png(20000, 20000, { colour: 2, raw: Buffer.alloc(64) }).toString('base64');
  return `<svg ${SVG} width="20000" height="20000"><image width="20000" height="20000" xlink:href="data:image/png;base64,${big}"/></svg>`;
}

export const xincludeData = () =>
  Buffer.from(
    `<svg ${SVG} xmlns:xi="http://www.w3.org/2001/XInclude" width="100" height="100">` +
      `<xi:include parse="xml" href="data:image/svg+xml;base64,${Buffer.from(bigPngDocument()).toString('base64')}"/></svg>`,
  );

export const useData = () =>
  Buffer.from(
    `<svg ${SVG} width="100" height="100"><use xlink:href="data:image/svg+xml;base64,${Buffer.from(bigPngDocument()).toString('base64')}#x"/></svg>`,
  );

export const externalHref = () =>
  Buffer.from(`<svg ${SVG} width="100" height="100"><use href="https://attacker.example/logo.svg#a"/></svg>`);

export const externalCss = () =>
  Buffer.from(`<svg ${SVG} width="100" height="100"><rect width="9" height="9" fill="url(file:///etc/passwd#a)"/></svg>`);

export function billionLaughs() {
  const ents = ['<!ENTITY lol "lol">'];
  for (let i = 1; i <= 9; i++) ents.push(`<!ENTITY lol${i} "${`&lol${i === 1 ? '' : i - 1};`.repeat(10)}">`);
  return Buffer.from(`<?xml version="1.0"?>\n<!DOCTYPE svg [\n${ents.join('\n')}\n]>\n<svg ${SVG} width="10" height="10"><text>&lol9;</text></svg>`);
}

// Dashes of a ten-thousandth of a unit along long curves: within every
// declared limit, but seconds of drawing. Only the child's limits stop it.
export function slowDashes() {
  const d = Array.from({ length: 1600 }, (_, i) => `M0 ${i / 4} C 30 ${i} 70 ${-i} 100 ${i / 4}`).join(' ');
  return Buffer.from(
    `<svg ${SVG} width="100" height="100"><path d="${d}" fill="none" stroke="#000" stroke-width="0.3" stroke-dasharray="0.0001 0.0001"/></svg>`,
  );
}

export const hostile = () => [
  { name: 'nested-use-blur', bytes: nestedUses(), reason: /filtre/ },
  { name: 'nested-use', bytes: nestedUses({ blur: false }), reason: /répète ses formes/ },
  { name: 'css-blur', bytes: cssBlur(), reason: /filtre/ },
  { name: 'xinclude-data-png', bytes: xincludeData(), reason: /inclut un autre document/ },
  { name: 'use-data-png', bytes: useData(), reason: /document intégré/ },
  { name: 'external-href', bytes: externalHref(), reason: /fichier extérieur/ },
  { name: 'external-url', bytes: externalCss(), reason: /fichier extérieur/ },
  { name: 'billion-laughs', bytes: billionLaughs(), reason: /entités XML/ },
];

// An ordinary logo: gradient, clip path, a symbol used twice, Inkscape's
// metadata, a link and the entity declarations old Illustrator files carry.
export const goodSvg = () =>
  Buffer.from(`<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
  <!ENTITY ns_svg "http://www.w3.org/2000/svg">
  <!ENTITY ns_xlink "http://www.w3.org/1999/xlink">
]>
<svg xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     viewBox="0 0 200 100" width="200" height="100">
  <sodipodi:namedview pagecolor="#ffffff"/>
  <defs>
    <linearGradient id="g"><stop offset="0" stop-color="#0a3"/><stop offset="1" stop-color="#06c"/></linearGradient>
    <clipPath id="c"><rect width="200" height="90"/></clipPath>
    <symbol id="s" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5"/></symbol>
    <style>.toit { fill: url(#g); stroke: #333 }</style>
  </defs>
  <g clip-path="url(#c)">
    <rect class="toit" width="200" height="100"/>
    <use xlink:href="#s" x="10" y="10" width="30" height="30" fill="#fff"/>
    <use href="#s" x="50" y="10" width="30" height="30" style="fill:#ff0"/>
  </g>
  <a href="https://www.example.fr/"><text x="100" y="80" font-size="20">Durand BTP</text></a>
</svg>
`);
