import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { EllipsisVertical } from 'lucide-react';
import { formatEuro, type Ligne, type RemiseType } from '../../core';
import { DecimalInput } from './DecimalInput';
import { formatDecimal, parseDecimal } from './decimal';
import { LigneActionsMenu, type LigneAction } from './LigneActionsMenu';
import { entryKind, forcedNumberAnswer, withForcedNumber, withTotals } from './lineOperations';
import { RichTextEditor } from './RichTextEditor';
import { plainToRichText, richTextToPlain } from './richText';
import { EDITOR_VARIANTS, type DocumentKind } from './variants';
import { VatSelect } from './VatSelect';

/** Window event that keeps a single row menu open: its detail is the entry's id. */
export const LINE_MENU_OPEN_EVENT = 'brelane:line-menu-open';

export interface LigneRowProps {
  ligne: Ligne;
  index: number;
  total: number;
  optionActive: boolean;
  kind: DocumentKind;
  /** The entry replaced, matched by its id. */
  onChange: (ligne: Ligne) => void;
  onDelete: (id: string) => void;
  onMove: (id: string, direction: -1 | 1) => void;
  onInsertAfter: (id: string) => void;
  onInsertSousSectionAfter: (id: string) => void;
  onDuplicate: (id: string) => void;
  onApplyTvaScope: (id: string, taux: number) => void;
  /** Reports the drawn row to a windowed table, which reads its height. */
  measure?: (el: Element | null) => void;
}

const cell = 'px-1.5 py-1 align-top';
const input = 'w-full rounded-md border border-line bg-surface px-2 py-1 text-sm focus:border-primary-400 focus:outline-none';

function OptionTag() {
  return <span className="rounded bg-amber-100 px-1.5 py-0.5 text-[10px] font-semibold uppercase text-amber-700">Option</span>;
}

function LigneRowView({
  ligne,
  index,
  total,
  optionActive,
  kind,
  onChange,
  onDelete,
  onMove,
  onInsertAfter,
  onInsertSousSectionAfter,
  onDuplicate,
  onApplyTvaScope,
  measure,
}: LigneRowProps) {
  const variant = EDITOR_VARIANTS[kind];
  const type = entryKind(ligne);
  const button = useRef<HTMLButtonElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const closeMenu = useCallback(() => setMenuOpen(false), []);

  // Another row opening its menu closes this one.
  useEffect(() => {
    if (!menuOpen) return;
    const onOther = (e: Event) => {
      if ((e as CustomEvent<unknown>).detail !== ligne.id) setMenuOpen(false);
    };
    window.addEventListener(LINE_MENU_OPEN_EVENT, onOther);
    return () => window.removeEventListener(LINE_MENU_OPEN_EVENT, onOther);
  }, [menuOpen, ligne.id]);

  const toggleMenu = () => {
    if (menuOpen) {
      setMenuOpen(false);
      return;
    }
    window.dispatchEvent(new CustomEvent(LINE_MENU_OPEN_EVENT, { detail: ligne.id }));
    setMenuOpen(true);
  };

  const edit = (patch: Partial<Ligne>) => onChange(withTotals({ ...ligne, ...patch }));

  const onAction = (action: LigneAction) => {
    switch (action) {
      case 'toggleOption':
        onChange({ ...ligne, est_option: !ligne.est_option });
        return;
      case 'forceNumber': {
        const answer = forcedNumberAnswer(window.prompt('Numero de ligne force', ligne.numero_ligne ?? String(index + 1)));
        if (answer !== null) onChange(withForcedNumber(ligne, answer));
        return;
      }
      case 'tvaScope': {
        const current = typeof ligne.taux_tva === 'number' ? ligne.taux_tva : 20;
        const taux = parseDecimal(window.prompt('Taux de TVA a appliquer', formatDecimal(current)));
        if (taux !== null) onApplyTvaScope(ligne.id, taux);
        return;
      }
      case 'insertLine':
        onInsertAfter(ligne.id);
        return;
      case 'insertSousSection':
        onInsertSousSectionAfter(ligne.id);
        return;
      case 'duplicate':
        onDuplicate(ligne.id);
        return;
      case 'moveUp':
        onMove(ligne.id, -1);
        return;
      case 'moveDown':
        onMove(ligne.id, 1);
        return;
      case 'delete':
        onDelete(ligne.id);
        return;
    }
  };

  const actionsCell = (
    <td className={`${cell} w-10 text-center ${variant.wideTable ? 'sticky right-0 z-10 bg-inherit' : ''}`}>
      <button
        ref={button}
        type="button"
        aria-label="Actions de ligne"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        className="rounded-md p-1 text-muted hover:bg-app hover:text-ink"
        onClick={toggleMenu}
      >
        <EllipsisVertical size={16} />
      </button>
      {menuOpen && button.current ? (
        <LigneActionsMenu
          anchor={button.current}
          kind={type}
          optionActive={optionActive}
          canMoveUp={index > 0}
          canMoveDown={index < total - 1}
          removeOptionLabel={variant.removeOptionLabel}
          onSelect={onAction}
          onClose={closeMenu}
        />
      ) : null}
    </td>
  );

  // Where the row sits in the whole document, drawn rows being only a part of it in a long one.
  const place = { 'data-ligne-id': ligne.id, 'data-index': index, 'aria-rowindex': index + 2, ref: measure };

  const tint = optionActive ? 'bg-amber-50 dark:bg-amber-500/10' : 'bg-surface';

  if (type === 'section' || type === 'sous_section') {
    const section = type === 'section';
    return (
      <tr className={`${tint} border-t border-line`} {...place}>
        <td colSpan={7} className={`${cell} ${section ? '' : 'pl-8'}`}>
          <div className="flex items-center gap-2">
            {optionActive ? <OptionTag /> : null}
            <input
              type="text"
              className={`${input} ${section ? 'font-bold text-ink' : 'font-semibold text-muted'}`}
              placeholder={section ? 'Titre de section' : 'Sous-section'}
              value={ligne.description ?? ''}
              onChange={(e) => onChange({ ...ligne, description: e.target.value })}
            />
          </div>
        </td>
        {actionsCell}
      </tr>
    );
  }

  const html = ligne.description_html ?? plainToRichText(ligne.description);
  const describe = (value: string) => onChange({ ...ligne, description_html: value, description: richTextToPlain(value) });

  if (type === 'texte') {
    return (
      <tr className="border-t border-line bg-surface" {...place}>
        <td colSpan={7} className={cell}>
          <RichTextEditor value={html} onChange={describe} placeholder={variant.freeTextPlaceholder} minHeight={variant.freeTextMinHeight} />
        </td>
        {actionsCell}
      </tr>
    );
  }

  const low = variant.positiveAmounts ? 0 : undefined;
  const remiseType: RemiseType = ligne.remise_type === 'amount' ? 'amount' : 'percent';
  const remiseValue = typeof ligne.remise_value === 'number' ? ligne.remise_value : typeof ligne.remise_percent === 'number' ? ligne.remise_percent : 0;

  return (
    <tr className={`${tint} border-t border-line`} {...place}>
      <td className={cell}>
        <RichTextEditor
          value={html}
          onChange={describe}
          placeholder={variant.lineDescriptionPlaceholder}
          minHeight={variant.lineDescriptionMinHeight}
        />
      </td>
      <td className={cell}>
        <DecimalInput aria-label="Quantite" className={`${input} text-right`} kind={kind} min={low} value={ligne.quantite} onChange={(quantite) => edit({ quantite })} />
      </td>
      <td className={cell}>
        <input
          type="text"
          aria-label="Unite"
          className={input}
          placeholder={variant.unitPlaceholder}
          value={ligne.unite ?? ''}
          onChange={(e) => edit({ unite: e.target.value })}
        />
      </td>
      <td className={cell}>
        <DecimalInput
          aria-label="Prix unitaire HT"
          className={`${input} text-right`}
          kind={kind}
          min={low}
          value={ligne.prix_unitaire_ht}
          onChange={(prix_unitaire_ht) => edit({ prix_unitaire_ht })}
        />
      </td>
      <td className={cell}>
        <div className="flex gap-1">
          <DecimalInput
            aria-label="Remise"
            className={`${input} min-w-0 text-right`}
            kind={kind}
            min={0}
            value={remiseValue}
            onChange={(remise_value) => edit({ remise_value })}
          />
          <select
            aria-label="Type de remise"
            className="rounded-md border border-line bg-surface px-1 text-sm"
            value={remiseType}
            onChange={(e) => edit({ remise_type: e.target.value as RemiseType })}
          >
            <option value="percent">%</option>
            <option value="amount">{variant.amountDiscountLabel}</option>
          </select>
        </div>
      </td>
      <td className={cell}>
        <VatSelect
          aria-label="TVA"
          className="w-full rounded-md border border-line bg-surface px-1 py-1 text-sm"
          value={ligne.taux_tva}
          onChange={(taux_tva) => edit({ taux_tva })}
        />
      </td>
      <td className={`${cell} whitespace-nowrap pt-2 text-right font-medium text-ink`}>
        {optionActive ? (
          <div className="mb-0.5">
            <OptionTag />
          </div>
        ) : null}
        {formatEuro(ligne.total_ht)}
      </td>
      {actionsCell}
    </tr>
  );
}

// A row draws again only when what it shows changes: its entry, its option state, its place
// among its neighbours. The total length matters only for telling whether it is the last row.
function sameRow(a: LigneRowProps, b: LigneRowProps): boolean {
  return (
    a.ligne === b.ligne &&
    a.index === b.index &&
    (a.index === a.total - 1) === (b.index === b.total - 1) &&
    a.optionActive === b.optionActive &&
    a.kind === b.kind &&
    a.onChange === b.onChange &&
    a.onDelete === b.onDelete &&
    a.onMove === b.onMove &&
    a.onInsertAfter === b.onInsertAfter &&
    a.onInsertSousSectionAfter === b.onInsertSousSectionAfter &&
    a.onDuplicate === b.onDuplicate &&
    a.onApplyTvaScope === b.onApplyTvaScope &&
    a.measure === b.measure
  );
}

export const LigneRow = memo(LigneRowView, sameRow);
