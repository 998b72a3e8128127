// Where the floating row menu goes: under its button when there is room, else above it.

export const MENU_ROOM_BELOW = 320;
export const MENU_TOP_MARGIN = 8;
const GAP = 4;

export interface MenuPlacement {
  top: number;
  /** Distance from the window's right edge: the menu's right edge sits on the button's. */
  right: number;
}

export function menuPlacement(
  button: { top: number; bottom: number; right: number },
  menuHeight: number,
  viewport: { width: number; height: number },
): MenuPlacement {
  const below = viewport.height - button.bottom >= MENU_ROOM_BELOW;
  const top = below ? button.bottom + GAP : button.top - GAP - menuHeight;
  return { top: Math.max(MENU_TOP_MARGIN, top), right: Math.max(0, viewport.width - button.right) };
}
