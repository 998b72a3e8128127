import { Fragment, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { ArrowDown, ArrowUp, Copy, Hash, ListPlus, Percent, Plus, Star, StarOff, Trash2 } from 'lucide-react';
import type { LigneType } from '../../core';
import { menuPlacement, type MenuPlacement } from './menuPlacement';

export type LigneAction =
  | 'toggleOption'
  | 'forceNumber'
  | 'tvaScope'
  | 'insertLine'
  | 'insertSousSection'
  | 'duplicate'
  | 'moveUp'
  | 'moveDown'
  | 'delete';

export interface LigneActionsMenuProps {
  /** The actions button the menu hangs from. */
  anchor: HTMLElement;
  kind: LigneType;
  optionActive: boolean;
  canMoveUp: boolean;
  canMoveDown: boolean;
  removeOptionLabel: string;
  onSelect: (action: LigneAction) => void;
  onClose: () => void;
}

interface Item {
  action: LigneAction;
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  danger?: boolean;
  separatorBefore?: boolean;
}

export function targetLabel(kind: LigneType): string {
  if (kind === 'section') return 'la section';
  if (kind === 'sous_section') return 'la sous-section';
  return 'la ligne';
}

export function menuItems(p: Pick<LigneActionsMenuProps, 'kind' | 'optionActive' | 'canMoveUp' | 'canMoveDown' | 'removeOptionLabel'>): Item[] {
  const titled = p.kind === 'section' || p.kind === 'sous_section';
  const cible = targetLabel(p.kind);
  const items: Item[] = [
    {
      action: 'toggleOption',
      label: p.optionActive ? p.removeOptionLabel : 'Rendre optionnelle',
      icon: p.optionActive ? <StarOff size={14} /> : <Star size={14} />,
    },
    { action: 'forceNumber', label: 'Forcer le N de ligne', icon: <Hash size={14} /> },
  ];
  if (p.kind !== 'texte') items.push({ action: 'tvaScope', label: 'Modifier le taux de TVA', icon: <Percent size={14} /> });
  items.push({ action: 'insertLine', label: 'Inserer une ligne', icon: <Plus size={14} />, separatorBefore: true });
  if (titled) items.push({ action: 'insertSousSection', label: 'Inserer une sous-section', icon: <ListPlus size={14} /> });
  items.push(
    { action: 'duplicate', label: `Dupliquer ${cible}`, icon: <Copy size={14} /> },
    { action: 'moveUp', label: 'Monter', icon: <ArrowUp size={14} />, disabled: !p.canMoveUp },
    { action: 'moveDown', label: 'Descendre', icon: <ArrowDown size={14} />, disabled: !p.canMoveDown },
    { action: 'delete', label: `Supprimer ${cible}`, icon: <Trash2 size={14} />, danger: true, separatorBefore: true },
  );
  return items;
}

function viewport() {
  return { width: document.documentElement.clientWidth || window.innerWidth, height: window.innerHeight };
}

/** The floating panel of a row's actions. */
export function LigneActionsMenu(props: LigneActionsMenuProps) {
  const { anchor, onSelect, onClose } = props;
  const panel = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);

  useLayoutEffect(() => {
    const place = () => setPlacement(menuPlacement(anchor.getBoundingClientRect(), panel.current?.offsetHeight ?? 0, viewport()));
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [anchor]);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (panel.current?.contains(target) || anchor.contains(target))) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [anchor, onClose]);

  return createPortal(
    <div
      ref={panel}
      role="menu"
      aria-label="Actions de ligne"
      className="fixed z-[80] w-60 rounded-lg border border-line bg-surface py-1 text-sm shadow-xl"
      style={{ top: placement?.top ?? 0, right: placement?.right ?? 0, visibility: placement ? 'visible' : 'hidden' }}
    >
      {menuItems(props).map((item) => (
        <Fragment key={item.action}>
          {item.separatorBefore ? <div role="separator" className="my-1 border-t border-line" /> : null}
          <button
            type="button"
            role="menuitem"
            disabled={item.disabled}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-app disabled:cursor-not-allowed disabled:opacity-40 ${
              item.danger ? 'text-red-600' : 'text-ink'
            }`}
            onClick={() => {
              onClose();
              onSelect(item.action);
            }}
          >
            {item.icon}
            {item.label}
          </button>
        </Fragment>
      ))}
    </div>,
    document.body,
  );
}
