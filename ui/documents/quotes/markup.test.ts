// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { cleanMarkup } from './markup';

describe('markup of the detail view', () => {
  it.each([
    ['paragraphs become lines, attributes and scripts go', '<p class="x" onclick="a()" style="color:red"><b>Pose</b> <a href="y">lien</a><script>z()</script></p>', '<b>Pose</b> lien<br>'],
    ['a style that covers the page goes', '<span style="position:fixed;inset:0;background:url(https://x.example/t.png)">t</span>', 't'],
    ['a remote image goes', 'avant<img src="https://x.example/pixel.gif" onerror="alert(1)">après', 'avantaprès'],
  ])('%s', (_, input, expected) => {
    expect(cleanMarkup(input)).toBe(expected);
  });
});
