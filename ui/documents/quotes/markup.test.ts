// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { cleanMarkup } from './markup';

describe('markup of the detail view', () => {
  it('keeps the allowed elements with class and style, and flattens the others to text', () => {
    expect(cleanMarkup('<p class="x" onclick="a()" style="color:red"><b>Pose</b> <a href="y">lien</a><script>z()</script></p>')).toBe(
      '<p class="x" style="color:red"><b>Pose</b> lienz()</p>',
    );
  });

  it('drops a style carrying an expression, an address or a script', () => {
    for (const style of ['width: EXPRESSION (1)', 'background:url (x)', 'x: JavaScript :1'])
      expect(cleanMarkup(`<span style="${style}">t</span>`)).toBe('<span>t</span>');
  });
});
