// The tab strip of the window, or of one pane of the split view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { translate } from "../i18n/translate";
import { ContextMenu, type ContextMenuItem } from "../components/ContextMenu";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { useAppState, useRenderCount, useServices } from "./context";
import { pageKeyOf, pageTitle } from "./pageRef";
import { PageIcon, useLibraryIcons } from "./pageIcon";
import { primaryTabs, secondaryTabs, type Pane, type Tab } from "./tabs";
import { openPageInNewWindow } from "./windows";

const DRAG_START_PX = 4;

/** The index a dragged tab goes to: before the first other tab whose middle lies right of x. */
function dropIndex(x: number, otherMiddles: readonly number[]): number {
  const i = otherMiddles.findIndex((m) => m > x);
  return i < 0 ? otherMiddles.length : i;
}

/** Scrolls the strip, and only the strip, so that its active tab is in view. */
function revealActive(strip: HTMLElement): void {
  const tab = strip.querySelector<HTMLElement>(".jq-tab.is-active");
  if (!tab) return;
  const box = strip.getBoundingClientRect();
  const r = tab.getBoundingClientRect();
  if (r.left < box.left) strip.scrollLeft -= box.left - r.left;
  else if (r.right > box.right) strip.scrollLeft += r.right - box.right;
}

interface Drag {
  id: string;
  pointerId: number;
  startX: number;
  dragging: boolean;
}

export function TabBar({ pane }: { pane?: Pane }) {
  useRenderCount("TabBar");
  const { store, api, dialogs } = useServices();
  const tabs = useAppState((s) => s.tabs);
  const split = useAppState((s) => s.split);
  const activeTabId = useAppState((s) => s.activeTabId);
  const favoriteKeys = useAppState((s) => s.favoriteKeys);
  const icons = useLibraryIcons();
  const state = { tabs, split, activeTabId, selected: "workspaceHome" as const };
  const shown: Tab[] = !split ? tabs : pane === "secondary" ? secondaryTabs(state) : primaryTabs(state);
  const activeId = split && pane === "secondary" ? split.secondaryActiveId : activeTabId;
  const effectivePane: Pane | undefined = split ? (pane ?? "primary") : undefined;

  const stripRef = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState({ on: false, atStart: true, atEnd: true });
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; tab: Tab } | null>(null);

  const measure = useCallback(() => {
    const el = stripRef.current;
    if (!el) return;
    const on = el.scrollWidth - el.clientWidth > 1;
    const atStart = el.scrollLeft <= 1;
    const atEnd = el.scrollLeft + el.clientWidth >= el.scrollWidth - 1;
    setOverflow((old) => (old.on === on && old.atStart === atStart && old.atEnd === atEnd ? old : { on, atStart, atEnd }));
  }, []);

  // The active tab is kept in view whenever the strip changes: a narrower window, a tab opened or
  // chosen. The measure follows, since the scroll moves the strip's ends.
  const keepActiveInView = useCallback(() => {
    const el = stripRef.current;
    if (el) revealActive(el);
    measure();
  }, [measure]);

  useEffect(() => {
    const el = stripRef.current;
    if (!el) return;
    const observer = new ResizeObserver(keepActiveInView);
    observer.observe(el);
    window.addEventListener("resize", keepActiveInView);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", keepActiveInView);
    };
  }, [keepActiveInView]);

  useLayoutEffect(keepActiveInView, [shown.length, activeId, keepActiveInView]);

  const scrollBy = (direction: -1 | 1) => {
    const el = stripRef.current;
    if (!el) return;
    el.scrollBy({ left: direction * Math.max(120, el.clientWidth * 0.45), behavior: "smooth" });
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>, tab: Tab) => {
    if (e.button !== 0 || (e.target as Element).closest(".jq-tab__close")) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const next = { id: tab.id, pointerId: e.pointerId, startX: e.clientX, dragging: false };
    dragRef.current = next;
    setDrag(next);
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== e.pointerId) return;
    if (!current.dragging) {
      if (Math.abs(e.clientX - current.startX) < DRAG_START_PX) return;
      current.dragging = true;
      setDrag({ ...current });
    }
    const others = [...(stripRef.current?.querySelectorAll<HTMLElement>(".jq-tab") ?? [])].filter((el) => el.dataset.tabId !== current.id);
    const middles = others.map((el) => {
      const r = el.getBoundingClientRect();
      return r.left + r.width / 2;
    });
    store.reorderTabs(current.id, dropIndex(e.clientX, middles), effectivePane);
  };

  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (!current || current.pointerId !== e.pointerId) return;
    dragRef.current = null;
    setDrag(null);
    if (!current.dragging) void store.activateTab(current.id, effectivePane);
  };

  const onPointerCancel = () => {
    dragRef.current = null;
    setDrag(null);
  };

  const openMenu = (x: number, y: number, tab: Tab) => {
    void store.activateTab(tab.id, effectivePane).then(() => setMenu({ x, y, tab }));
  };

  const menuItems = (tab: Tab): ContextMenuItem[] => {
    const onlyTab = tabs.length <= 1;
    const anotherUnpinned = tabs.some((t) => t.id !== tab.id && !t.isPinned);
    const anyUnpinned = tabs.some((t) => !t.isPinned);
    const favourite = favoriteKeys.includes(pageKeyOf(tab.page));
    const named = typeof tab.page === "string";
    const items: ContextMenuItem[] = [
      { id: "close", label: translate("关闭"), disabled: !!tab.isPinned || onlyTab, onSelect: () => void store.closeTab(tab.id) },
      { id: "close-others", label: translate("关闭其他标签"), disabled: !anotherUnpinned, onSelect: () => void store.closeOtherTabs(tab.id) },
      { id: "close-all", label: translate("全部关闭"), disabled: !anyUnpinned, onSelect: () => void store.closeAllTabs() },
      { id: "sep-1", separator: true },
      {
        id: "split-h",
        label: translate("左右分屏"),
        disabled: !!split || tabs.length < 2,
        onSelect: () => void store.beginTabSplit(tab.id, "horizontal"),
      },
      {
        id: "split-v",
        label: translate("上下分屏"),
        disabled: !!split || tabs.length < 2,
        onSelect: () => void store.beginTabSplit(tab.id, "vertical"),
      },
    ];
    if (split) items.push({ id: "split-end", label: translate("退出分屏"), onSelect: () => void store.endTabSplit() });
    items.push(
      { id: "sep-2", separator: true },
      { id: "pin", label: translate(tab.isPinned ? "取消固定" : "固定"), onSelect: () => store.toggleTabPin(tab.id) },
      { id: "reload", label: translate("重新加载"), onSelect: () => void store.reloadTab(tab.id) },
      { id: "favorite", label: translate(favourite ? "取消收藏" : "收藏"), onSelect: () => store.toggleFavorite(tab.page) },
      { id: "sep-3", separator: true },
      {
        id: "new-window",
        label: translate("在新窗口打开"),
        onSelect: () =>
          void openPageInNewWindow(api, tab.page, named ? pageTitle(tab.page) : tab.title, (message) => void dialogs.alert(message, translate("在新窗口打开"))),
      },
    );
    return items;
  };

  return (
    <div className={"jq-tabbar" + (overflow.on ? " is-overflow" : "") + (split && split.focusedPane === effectivePane ? " is-focused" : "")} role="tablist">
      {overflow.on && (
        <button
          type="button"
          className="jq-tabbar__scroll-btn"
          title={translate("向左滚动")}
          aria-label={translate("向左滚动")}
          disabled={overflow.atStart}
          onClick={() => scrollBy(-1)}
        >
          <InterfaceIcon name="chevron-left" size={14} />
        </button>
      )}
      <div className="jq-tabbar__strip" ref={stripRef} onScroll={measure}>
        {shown.map((tab) => {
          const active = tab.id === activeId;
          const title = typeof tab.page === "string" ? pageTitle(tab.page) : tab.title;
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={active}
              data-tab-id={tab.id}
              title={title}
              className={
                "jq-tab" + (active ? " is-active" : "") + (tab.isPinned ? " is-pinned" : "") + (drag?.dragging && drag.id === tab.id ? " is-dragging" : "")
              }
              onPointerDown={(e) => onPointerDown(e, tab)}
              onPointerMove={onPointerMove}
              onPointerUp={onPointerUp}
              onPointerCancel={onPointerCancel}
              onMouseDown={(e) => {
                if (e.button === 1) e.preventDefault();
              }}
              onAuxClick={(e) => {
                if (e.button === 1) {
                  e.preventDefault();
                  void store.closeTab(tab.id);
                }
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                openMenu(e.clientX, e.clientY, tab);
              }}
            >
              {tab.isPinned && <InterfaceIcon name="pin" size={11} className="jq-tab__pin" />}
              <PageIcon page={tab.page} icons={icons} />
              <span className="jq-tab__title">{title}</span>
              {!tab.isPinned && tabs.length > 1 && (
                <button
                  type="button"
                  className="jq-tab__close"
                  title={translate("关闭")}
                  aria-label={translate("关闭")}
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={(e) => {
                    e.stopPropagation();
                    void store.closeTab(tab.id);
                  }}
                >
                  <InterfaceIcon name="x-mark" size={12} />
                </button>
              )}
            </div>
          );
        })}
      </div>
      {overflow.on && (
        <button
          type="button"
          className="jq-tabbar__scroll-btn"
          title={translate("向右滚动")}
          aria-label={translate("向右滚动")}
          disabled={overflow.atEnd}
          onClick={() => scrollBy(1)}
        >
          <InterfaceIcon name="chevron-right" size={14} />
        </button>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.tab)} onClose={() => setMenu(null)} />}
    </div>
  );
}
