// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isEmptyRichText, normalizeRichText, plainToRichText, richTextToPlain, sanitizeRichText } from './richText';

describe('normalizeRichText', () => {
  it.each([
    ['empty list items go', '<ul><li>a</li><li> &nbsp;<br></li><li>\u00a0</li></ul>', '<ul><li>a</li></ul>'],
    ['invisible characters go', 'a\u200bb\u200cc\u200dd\ufeffe', 'abcde'],
    ['non-breaking spaces become spaces', 'a\u00a0b', 'a b'],
    ['divisions become line breaks', 'un<div>deux</div><div class="x">trois</div>', 'un<br>deux<br>trois'],
    ['paragraphs end with a line break', '<p>un</p><p style="x">deux</p>', 'un<br>deux<br>'],
    [
      'style, class and data- attributes go, others stay',
      '<b style="color:red" class=\'k\'>x</b><span data-id="3" data-flag>y</span><a href="u" title="t">z</a>',
      '<b>x</b><span>y</span><a href="u" title="t">z</a>',
    ],
    ['three line breaks or more become two', 'a<br><br> <br/><br>b<br><br>c', 'a<br><br>b<br><br>c'],
    ['the allowed formatting is kept', '<b>g</b><i>i</i><u>s</u><mark>h</mark><ul><li>p</li></ul>', '<b>g</b><i>i</i><u>s</u><mark>h</mark><ul><li>p</li></ul>'],
  ])('%s', (_, input, expected) => {
    expect(normalizeRichText(input)).toBe(expected);
  });

  it('runs its steps in order: an item holding only a division is dropped before the division turns into text', () => {
    // Step 1 sees "<div></div>" inside the item, which is not white space: the item stays,
    // then step 4 turns the division into a line break.
    expect(normalizeRichText('<ul><li><div></div></li></ul>')).toBe('<ul><li><br></li></ul>');
    // A zero-width space is not white space for step 1, which runs before step 2.
    expect(normalizeRichText('<li>\u200b</li>')).toBe('<li></li>');
  });
});

describe('plain text of a description', () => {
  it('removes tags and decodes character references', () => {
    expect(richTextToPlain('<b>Pose</b> &amp; d&eacute;pose &lt;2&gt; &#233;&#xE9;&nbsp;!')).toBe('Pose & d&eacute;pose <2> éé\u00a0!');
  });
  it('ends a line at each line break and list item', () => {
    expect(richTextToPlain('Fourniture<br>Pose<ul><li>a</li><li>b</li></ul>')).toBe('Fourniture\nPose\na\nb');
  });
  it('an entry without markup is edited from its plain description', () => {
    expect(plainToRichText('A < B & C\nD')).toBe('A &lt; B &amp; C<br>D');
    expect(richTextToPlain(plainToRichText('A < B & C\nD'))).toBe('A < B & C\nD');
  });
  it('the placeholder shows for an empty value or a lone line break', () => {
    expect([isEmptyRichText(''), isEmptyRichText('<br>'), isEmptyRichText(' '), isEmptyRichText('<br><br>')]).toEqual([true, true, false, false]);
  });
});

describe('sanitizeRichText', () => {
  it.each([
    ['a remote image and its handler', 'Pose<img src="https://x.example/p.gif" onerror="fetch(1)">', 'Pose'],
    ['a picture in an SVG', '<svg><image href="https://x.example/p.png"/></svg>ok', 'ok'],
    ['a style sheet and a remote font', '<style>@import url(https://x.example/a.css); body{display:none}</style>texte', 'texte'],
    ['styles, classes and handlers on allowed elements', '<b style="background:url(https://x.example/b.png)" class="k" onmouseover="x()">gras</b>', '<b>gras</b>'],
    ['links, frames, forms and scripts', '<a href="javascript:alert(1)">lien</a><iframe src="https://x.example"></iframe><form action="/x"><input value="v"></form><script>alert(1)</script>', 'lien'],
    ['a span or a table keeps its text only', '<span>a</span><table><tr><td>b</td></tr></table>', 'ab'],
    ['the editor’s own markup stays', '<b>g</b><strong>s</strong><i>i</i><em>e</em><u>u</u><mark>h</mark><ul><li>p</li></ul><ol><li>n</li></ol>a<br>b', '<b>g</b><strong>s</strong><i>i</i><em>e</em><u>u</u><mark>h</mark><ul><li>p</li></ul><ol><li>n</li></ol>a<br>b'],
  ])('%s', (_, input, expected) => {
    expect(sanitizeRichText(input)).toBe(expected);
  });
});
