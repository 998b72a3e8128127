import { memo, useRef } from 'react';
import type { Ligne } from '../../core';
import { LigneRow, type LigneRowProps } from './LigneRow';
import { useRowWindow } from './useRowWindow';
import { EDITOR_VARIANTS, type DocumentKind } from './variants';

export type RowCallbacks = Pick<
  LigneRowProps,
  'onChange' | 'onDelete' | 'onMove' | 'onInsertAfter' | 'onInsertSousSectionAfter' | 'onDuplicate' | 'onApplyTvaScope'
>;

export interface LignesTableProps {
  kind: DocumentKind;
  lignes: readonly Ligne[];
  /** Line id → whether the entry counts as an option. */
  membership: Readonly<Record<string, boolean>>;
  callbacks: RowCallbacks;
}

const COLUMNS = 8;

function columnWidth(index: number, wide: boolean): string {
  const widths = wide
    ? ['min-w-[320px]', 'w-24', 'w-20', 'w-28', 'w-40', 'w-24', 'w-32']
    : ['w-[34%]', 'w-[9%]', 'w-[8%]', 'w-[11%]', 'w-[15%]', 'w-[10%]', 'w-[11%]'];
  return widths[index] ?? '';
}

/** The table of entries; long documents draw the rows near the visible part only. */
export const LignesTable = memo(function LignesTable({ kind, lignes, membership, callbacks }: LignesTableProps) {
  const variant = EDITOR_VARIANTS[kind];
  const body = useRef<HTMLTableSectionElement>(null);
  const rowWindow = useRowWindow(lignes, variant, body);

  const row = (index: number) => {
    const ligne = lignes[index] as Ligne;
    return (
      <LigneRow
        key={ligne.id}
        ligne={ligne}
        index={index}
        total={lignes.length}
        optionActive={membership[ligne.id] === true}
        kind={kind}
        measure={rowWindow.measure}
        {...callbacks}
      />
    );
  };

  return (
    <div className={variant.wideTable ? 'overflow-x-auto rounded-lg border border-line' : 'rounded-lg border border-line'}>
      <table
        className={`w-full border-collapse text-sm ${variant.wideTable ? 'min-w-[1040px]' : 'table-fixed'}`}
        aria-rowcount={lignes.length + 1}
      >
        <thead className="bg-app text-xs uppercase text-muted">
          <tr>
            {variant.columns.map((title, i) => (
              <th
                key={title}
                className={`px-1.5 py-2 font-semibold ${i === 6 ? 'text-right' : 'text-left'} ${columnWidth(i, variant.wideTable)}`}
              >
                {title}
              </th>
            ))}
            <th className={`w-10 px-1.5 py-2 ${variant.wideTable ? 'sticky right-0 bg-app' : ''}`}>
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody ref={body} onFocus={rowWindow.onFocus} onBlur={rowWindow.onBlur}>
          {rowWindow.pieces
            ? rowWindow.pieces.map((piece, i) =>
                'gap' in piece ? (
                  <tr key={`gap-${i}`} aria-hidden="true" style={{ height: piece.gap }}>
                    <td colSpan={COLUMNS} className="p-0" />
                  </tr>
                ) : (
                  row(piece.index)
                ),
              )
            : lignes.map((_, index) => row(index))}
        </tbody>
      </table>
    </div>
  );
});
