// The one pop-up menu of the interface. The owner keeps its open state and its entries; the menu
// places itself inside the window, opens nested submenus, and runs a chosen entry only after it
// has closed, so an entry that opens a dialog or another menu is not closed with it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { isInputMethodKey } from "../rules/keys";

export interface ContextMenuItem {
  id: string;
  label?: string;
  description?: string;
  separator?: boolean;
  danger?: boolean;
  checked?: boolean;
  disabled?: boolean;
  submenu?: ContextMenuItem[];
  onSelect?: () => void;
}

interface ContextMenuProps {
  x: number;
  y: number;
  anchorLeft?: number;
  items: ContextMenuItem[];
  onClose: () => void;
}

const MENU_MARGIN = 8;
const SUBMENU_GAP = 6;

/** Where a menu of this size goes: at the pointer, moved or flipped to stay inside the window. */
export function placeMenu(
  x: number,
  y: number,
  width: number,
  height: number,
  viewportWidth: number,
  viewportHeight: number,
  anchorLeft?: number,
): { left: number; top: number } {
  let left = x;
  if (x + width > viewportWidth - MENU_MARGIN) {
    left = anchorLeft === undefined ? Math.max(MENU_MARGIN, viewportWidth - width - MENU_MARGIN) : Math.max(MENU_MARGIN, anchorLeft - width - SUBMENU_GAP);
  }
  let top = y;
  if (y + height > viewportHeight - MENU_MARGIN) top = Math.max(MENU_MARGIN, viewportHeight - height - MENU_MARGIN);
  return { left, top };
}

const hasSubmenu = (item: ContextMenuItem) => !!item.submenu && item.submenu.length > 0;

export function ContextMenu({ x, y, anchorLeft, items, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  const [open, setOpen] = useState<{ id: string; x: number; y: number; anchorLeft: number } | null>(null);
  const isRoot = anchorLeft === undefined;
  const withDescriptions = items.some((i) => i.description);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const { width, height } = box.getBoundingClientRect();
    setPosition(placeMenu(x, y, width, height, window.innerWidth, window.innerHeight, anchorLeft));
  }, [x, y, anchorLeft, items]);

  useEffect(() => setOpen(null), [items]);

  useEffect(() => {
    if (!isRoot) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !isInputMethodKey(e)) {
        e.preventDefault();
        onClose();
      }
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target?.closest?.(".jq-context-menu")) onClose();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("mousedown", onPress, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("mousedown", onPress, true);
    };
  }, [isRoot, onClose]);

  const point = (item: ContextMenuItem, el: HTMLElement) => {
    if (hasSubmenu(item) && !item.disabled) {
      const r = el.getBoundingClientRect();
      setOpen({ id: item.id, x: r.right + SUBMENU_GAP, y: r.top - 4, anchorLeft: r.left });
    } else {
      setOpen(null);
    }
  };

  const choose = (item: ContextMenuItem, el: HTMLElement) => {
    if (item.disabled) return;
    if (hasSubmenu(item)) {
      point(item, el);
      return;
    }
    onClose();
    if (item.onSelect) setTimeout(item.onSelect, 0);
  };

  const openItem = open ? items.find((i) => i.id === open.id) : undefined;
  return (
    <>
      <div
        ref={ref}
        className={"jq-context-menu" + (withDescriptions ? " has-descriptions" : "")}
        role="menu"
        data-no-window-drag=""
        style={{ left: position.left, top: position.top }}
        onMouseDown={(e) => e.preventDefault()}
        onContextMenu={(e) => e.preventDefault()}
      >
        {items.map((item) =>
          item.separator ? (
            <div key={item.id} className="jq-context-menu__separator" role="separator" />
          ) : (
            <button
              key={item.id}
              type="button"
              role="menuitem"
              className={
                "jq-context-menu__item" +
                (item.danger ? " is-danger" : "") +
                (item.checked ? " is-checked" : "") +
                (hasSubmenu(item) ? " has-submenu" : "") +
                (item.disabled ? " is-disabled" : "")
              }
              aria-disabled={item.disabled || undefined}
              aria-haspopup={hasSubmenu(item) ? "menu" : undefined}
              onMouseEnter={(e) => point(item, e.currentTarget)}
              onFocus={(e) => point(item, e.currentTarget)}
              onClick={(e) => choose(item, e.currentTarget)}
            >
              <span className="jq-context-menu__check">{item.checked ? "✓" : ""}</span>
              <span className="jq-context-menu__text">
                <span className="jq-context-menu__label">{item.label}</span>
                {item.description && <span className="jq-context-menu__description">{item.description}</span>}
              </span>
              {hasSubmenu(item) && <span className="jq-context-menu__arrow">›</span>}
            </button>
          ),
        )}
      </div>
      {open && openItem?.submenu && <ContextMenu x={open.x} y={open.y} anchorLeft={open.anchorLeft} items={openItem.submenu} onClose={onClose} />}
    </>
  );
}
