// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement as h, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { RichTextEditor } from './RichTextEditor';

afterEach(cleanup);

function setup(initial: string, extra: { disabled?: boolean } = {}) {
  const reports: string[] = [];
  let setOutside: (v: string) => void = () => {};
  function Host() {
    const [value, setValue] = useState(initial);
    setOutside = setValue;
    return h(RichTextEditor, {
      value,
      placeholder: 'Description',
      ...extra,
      onChange: (v: string) => {
        reports.push(v);
        setValue(v);
      },
    });
  }
  const view = render(h(Host));
  const area = screen.getByRole('textbox');
  const typeHtml = (html: string) => {
    area.innerHTML = html;
    fireEvent.input(area);
  };
  return { view, area, reports, typeHtml, outside: (v: string) => act(() => setOutside(v)) };
}

describe('RichTextEditor', () => {
  it('shows and reports hostile markup reduced to its own elements', () => {
    const e = setup('<b onclick="x()">Pose</b><img src="https://x.example/p.gif" onerror="x()">');
    expect(e.area.innerHTML).toBe('<b>Pose</b>');
    e.typeHtml('<i style="background:url(https://x.example/b.png)">dépose</i><style>*{display:none}</style><a href="https://x.example">lien</a>');
    expect(e.reports).toEqual(['<i>dépose</i>lien']);
  });

  it('reports the cleaned markup, and only when it changed', () => {
    const e = setup('');
    e.typeHtml('Pose<div style="x">carrelage</div>');
    e.typeHtml('Pose<div>carrelage</div>');
    expect(e.reports).toEqual(['Pose<br>carrelage']);
  });

  it('reports nothing while an input method composes, and once when it ends', () => {
    const e = setup('');
    fireEvent.compositionStart(e.area);
    e.typeHtml('ka');
    e.typeHtml('か');
    expect(e.reports).toEqual([]);
    fireEvent.compositionEnd(e.area);
    expect(e.reports).toEqual(['か']);
  });

  it('pastes the plain text only', () => {
    const e = setup('');
    fireEvent.paste(e.area, {
      clipboardData: { getData: (type: string) => (type === 'text/plain' ? 'Ligne 1\nLigne <2>' : '<b>riche</b>') },
    });
    expect(e.area.innerHTML).toBe('Ligne 1<br>Ligne &lt;2&gt;');
    expect(e.reports).toEqual(['Ligne 1<br>Ligne &lt;2&gt;']);
  });

  it('takes an outside value only while it does not have the focus', () => {
    const e = setup('avant');
    expect(e.area.innerHTML).toBe('avant');
    e.area.focus();
    e.outside('pendant');
    expect(e.area.innerHTML).toBe('avant');
    e.area.blur();
    e.outside('<b>apres</b>');
    expect(e.area.innerHTML).toBe('<b>apres</b>');
  });

  it('shows the placeholder on an empty value or a lone line break', () => {
    const e = setup('<br>');
    expect(screen.queryByText('Description')).not.toBeNull();
    e.typeHtml('x');
    expect(screen.queryByText('Description')).toBeNull();
  });

  it('offers its five buttons, acting on mouse press, and hides them when disabled', () => {
    const e = setup('texte');
    const titles = screen.getAllByRole('button').map((b) => b.getAttribute('title'));
    expect(titles).toEqual(['Gras (Ctrl+B)', 'Italique (Ctrl+I)', 'Souligné (Ctrl+U)', 'Surligné', 'Liste à puces']);
    // Mouse press must not take the focus away from the text.
    const press = fireEvent.mouseDown(screen.getByTitle('Gras (Ctrl+B)'));
    expect(press).toBe(false);
    e.view.unmount();
    setup('texte', { disabled: true });
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(screen.getByRole('textbox').getAttribute('contenteditable')).toBe('false');
  });

  it('highlights the selection as <mark>, and the same button removes it', () => {
    const e = setup('un deux trois');
    e.area.focus();
    const text = e.area.firstChild as Text;
    const range = document.createRange();
    range.setStart(text, 3);
    range.setEnd(text, 7);
    const selection = window.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
    fireEvent.mouseDown(screen.getByTitle('Surligné'));
    expect(e.reports.at(-1)).toBe('un <mark>deux</mark> trois');
    fireEvent.mouseDown(screen.getByTitle('Surligné'));
    expect(e.reports.at(-1)).toBe('un deux trois');
  });
});
