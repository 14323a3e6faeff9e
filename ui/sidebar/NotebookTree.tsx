// The tree of notebooks and notes. Only the rows in and near the sidebar's visible part are in the
// page (a library of 10,000 notes would otherwise be 10,000 buttons); every row has one height.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { translate } from "../i18n/translate";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { LibraryIcon } from "../components/LibraryIcon";
import { useAppState, useRenderCount, useStore } from "../app/context";
import { pageKeyOf } from "../app/pageRef";
import { SidebarRow } from "./SidebarRow";
import { TreeDrag } from "./treeDrag";
import { dropTargetAttributes, shownIndicator, visibleRows, type DropAction, type DropState, type TreeDragItem, type TreeRow } from "./treeRules";

export const TREE_ROW_HEIGHT = 30;
export const TREE_FIRST_ROW_MARK = "jq-tree-first-row";
const INDENT = 16;
const rowHeight = () => TREE_ROW_HEIGHT;

export interface TreeRowEvents {
  /** A context-menu click on a row, at the pointer. */
  menu(row: TreeRow, x: number, y: number): void;
  /** A double click: the rename prompt. */
  rename(row: TreeRow): void;
}

interface RowHandlers extends TreeRowEvents {
  click(row: TreeRow): void;
  toggle(path: string): void;
  press(row: TreeRow, e: React.PointerEvent): void;
}

function dragItem(row: TreeRow): TreeDragItem {
  if (row.kind === "notebook") return { kind: "notebook", path: row.notebook.id, title: row.notebook.name, parentPath: row.notebook.parentPath };
  return { kind: "note", path: row.note.id, title: row.note.title, notebookPath: row.notebookPath };
}

interface RowViewProps {
  row: TreeRow;
  top: number;
  selected: boolean;
  drop: DropState["position"] | null;
  dragging: boolean;
  handlers: RowHandlers;
}

const TreeRowView = memo(function TreeRowView({ row, top, selected, drop, dragging, handlers }: RowViewProps) {
  const item = dragItem(row);
  const dropClass = drop ? " is-drop-" + drop : "";
  const common = {
    compact: true,
    selected,
    extraClass: "jq-tree-row is-" + row.kind + dropClass + (dragging ? " is-dragging" : ""),
    indent: row.depth * INDENT,
    style: { transform: `translateY(${top}px)` },
    onClick: () => handlers.click(row),
    onDoubleClick: () => handlers.rename(row),
    onContextMenu: (e: React.MouseEvent) => {
      e.preventDefault();
      handlers.menu(row, e.clientX, e.clientY);
    },
    onPointerDown: (e: React.PointerEvent) => handlers.press(row, e),
    ...dropTargetAttributes(item),
  };
  if (row.kind === "note") {
    return <SidebarRow {...common} title={row.note.title} icon={<LibraryIcon id={row.note.icon} size={15} />} />;
  }
  const nb = row.notebook;
  const chevron = row.hasContent ? (
    <span
      className="jq-tree-row__chevron"
      role="button"
      aria-label={translate(row.open ? "收起" : "展开")}
      title={translate(row.open ? "收起" : "展开")}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        handlers.toggle(nb.id);
      }}
    >
      <InterfaceIcon name={row.open ? "chevron-down" : "chevron-right"} size={10} />
    </span>
  ) : (
    <span className="jq-tree-row__spacer" />
  );
  return (
    <SidebarRow
      {...common}
      title={nb.name}
      count={row.count}
      aria-expanded={row.hasContent ? row.open : undefined}
      icon={
        <>
          {chevron}
          <LibraryIcon id={nb.icon} fallback="folder" size={15} />
        </>
      }
    />
  );
});

export function NotebookTree({ scrollRef, events }: { scrollRef: RefObject<HTMLDivElement | null>; events: TreeRowEvents }) {
  useRenderCount("NotebookTree");
  const store = useStore();
  const notebooks = useAppState((s) => s.notebooks);
  const expanded = useAppState((s) => s.expandedNotebooks);
  const filter = useAppState((s) => s.searchText);
  const selectedKey = useAppState((s) => pageKeyOf(s.selected));
  const rows = useMemo(() => visibleRows(notebooks, expanded, filter), [notebooks, expanded, filter]);
  const [dragState, setDragState] = useState<{ path: string; drop: DropState | null } | null>(null);

  const latest = useRef({ events, notebooks });
  latest.current = { events, notebooks };

  const drag = useMemo(
    () =>
      new TreeDrag({
        show: setDragState,
        tree: () => latest.current.notebooks,
        drop: (action: DropAction) => {
          const done =
            action.kind === "note"
              ? store.moveNoteToNotebook(action.path, action.notebookPath, action.beforePath)
              : store.moveNotebookToParent(action.path, action.parentPath, action.beforePath);
          done.catch(() => {}); // the store shows the failure
        },
      }),
    [store],
  );
  useEffect(() => () => drag.dispose(), [drag]);

  const handlers = useMemo<RowHandlers>(
    () => ({
      click: (row) => {
        if (drag.consumeClick()) return;
        if (row.kind === "note") void store.select({ note: row.note.id });
        else {
          store.toggleNotebook(row.notebook.id);
          void store.select({ notebook: row.notebook.id });
        }
      },
      toggle: (path) => {
        if (!drag.consumeClick()) store.toggleNotebook(path);
      },
      press: (row, e) => drag.press(dragItem(row), e),
      menu: (row, x, y) => latest.current.events.menu(row, x, y),
      rename: (row) => {
        void store.select(row.kind === "note" ? { note: row.note.id } : { notebook: row.notebook.id });
        latest.current.events.rename(row);
      },
    }),
    [store, drag],
  );

  // Where the list starts inside the scrolling area, below the headings above it. Read when the
  // layout is done anyway (a resize observer), never in a draw, which would force a layout.
  const list = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);
  useEffect(() => {
    const el = list.current;
    const parent = el?.parentElement;
    if (!el || !parent || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setMargin(el.offsetTop));
    observer.observe(parent);
    return () => observer.disconnect();
  }, []);

  const itemKey = useCallback((i: number) => rows[i].key, [rows]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: rowHeight,
    getItemKey: itemKey,
    overscan: 12,
    scrollMargin: margin,
    initialRect: { width: 240, height: typeof window === "undefined" ? 800 : window.innerHeight },
  });

  const firstRowMarked = useRef(false);
  useEffect(() => {
    if (firstRowMarked.current || rows.length === 0) return;
    firstRowMarked.current = true;
    // The start benchmark reads this: the first frame with a tree row in it.
    requestAnimationFrame(() => performance.mark(TREE_FIRST_ROW_MARK));
  }, [rows.length]);

  const items = virtualizer.getVirtualItems();
  return (
    <div ref={list} className="jq-tree" role="group" aria-label={translate("文档结构")} style={{ height: virtualizer.getTotalSize() }}>
      {items.map((v) => {
        const row = rows[v.index];
        const path = row.kind === "note" ? row.note.id : row.notebook.id;
        const drop = dragState?.drop?.path === path ? shownIndicator(row.kind, dragState.drop.position) : null;
        return (
          <TreeRowView
            key={row.key}
            row={row}
            top={v.start - margin}
            selected={row.key === selectedKey}
            drop={drop}
            dragging={dragState?.path === path}
            handlers={handlers}
          />
        );
      })}
    </div>
  );
}
