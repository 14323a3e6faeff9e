// The tree of notebooks and notes. Only the rows in and near the sidebar's visible part are in the
// page (a library of 10,000 notes would otherwise be 10,000 buttons); every row has one height.
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from "react";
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
const ROW_INDEX = "data-tree-index";

export interface TreeRowEvents {
  /** A context-menu click on a row, at the pointer. */
  menu(row: TreeRow, x: number, y: number): void;
  /** A double click: the rename prompt. */
  rename(row: TreeRow): void;
}

function dragItem(row: TreeRow): TreeDragItem {
  if (row.kind === "notebook") return { kind: "notebook", path: row.notebook.id, title: row.notebook.name, parentPath: row.notebook.parentPath };
  return { kind: "note", path: row.note.id, title: row.note.title, notebookPath: row.notebookPath };
}

interface RowViewProps {
  row: TreeRow;
  index: number;
  top: number;
  selected: boolean;
  drop: DropState["position"] | null;
  dragging: boolean;
}

// Most rows show one of two drawings: a reused row keeps its icon untouched.
const RowIcon = memo(LibraryIcon);

// The chevron's clicks are the tree's own (see NotebookTree): a row carries no handlers.
const Chevron = memo(function Chevron({ open }: { open: boolean }) {
  const label = translate(open ? "收起" : "展开");
  return (
    <span className="jq-tree-row__chevron" role="button" aria-label={label} title={label}>
      <InterfaceIcon name={open ? "chevron-down" : "chevron-right"} size={10} />
    </span>
  );
});

/** The same row drawn again: every filter key builds new notebook rows, unchanged ones among them. */
function sameRow(a: TreeRow, b: TreeRow): boolean {
  if (a.kind === "note") return b.kind === "note" && a.note === b.note && a.depth === b.depth && a.notebookPath === b.notebookPath;
  return b.kind === "notebook" && a.notebook === b.notebook && a.depth === b.depth && a.open === b.open && a.hasContent === b.hasContent && a.count === b.count;
}

const sameRowView = (a: RowViewProps, b: RowViewProps) =>
  sameRow(a.row, b.row) && a.index === b.index && a.top === b.top && a.selected === b.selected && a.drop === b.drop && a.dragging === b.dragging;

const TreeRowView = memo(function TreeRowView({ row, index, top, selected, drop, dragging }: RowViewProps) {
  const dropClass = drop ? " is-drop-" + drop : "";
  const common = {
    compact: true,
    selected,
    extraClass: "jq-tree-row is-" + row.kind + dropClass + (dragging ? " is-dragging" : ""),
    indent: row.depth * INDENT,
    style: { transform: `translateY(${top}px)` },
    [ROW_INDEX]: index,
    ...dropTargetAttributes(dragItem(row)),
  };
  const [title, icon, fallback] = row.kind === "note" ? [row.note.title, row.note.icon, "document"] : [row.notebook.name, row.notebook.icon, "folder"];
  const open = row.kind === "notebook" && row.hasContent ? row.open : undefined;
  // The same children for both kinds, so a reused element keeps its icon when its row changes kind.
  return (
    <SidebarRow
      {...common}
      title={title}
      count={row.kind === "notebook" ? row.count : undefined}
      aria-expanded={open}
      icon={
        <>
          {row.kind === "notebook" && (open === undefined ? <span className="jq-tree-row__spacer" /> : <Chevron open={open} />)}
          <RowIcon id={icon} fallback={fallback} size={15} />
        </>
      }
    />
  );
}, sameRowView);

/** React keys for the drawn rows: a row's place in a pool at least as large as the window, so a
 *  row scrolled or filtered in takes over the element of one that left rather than a new one. */
function slotKey(index: number, drawn: number): string {
  let pool = 64;
  while (pool < drawn) pool *= 2;
  return "slot-" + (index % pool);
}

export function NotebookTree({ scrollRef, events }: { scrollRef: RefObject<HTMLDivElement | null>; events: TreeRowEvents }) {
  useRenderCount("NotebookTree");
  const store = useStore();
  const notebooks = useAppState((s) => s.notebooks);
  const expanded = useAppState((s) => s.expandedNotebooks);
  const filter = useAppState((s) => s.searchText);
  const selectedKey = useAppState((s) => pageKeyOf(s.selected));
  const rows = useMemo(() => visibleRows(notebooks, expanded, filter), [notebooks, expanded, filter]);
  const [dragState, setDragState] = useState<{ path: string; drop: DropState | null } | null>(null);

  const latest = useRef({ events, notebooks, rows });
  latest.current = { events, notebooks, rows };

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

  // One set of handlers for every row, on the tree: a row reused for another one keeps its element
  // and changes only what it shows. A press on a chevron neither drags nor renames; its click toggles.
  const rowEvents = useMemo(() => {
    const hit = (e: React.SyntheticEvent) => {
      const el = e.target instanceof Element ? e.target.closest(`[${ROW_INDEX}]`) : null;
      const row = el ? latest.current.rows[Number(el.getAttribute(ROW_INDEX))] : undefined;
      return row ? { row, onChevron: (e.target as Element).closest(".jq-tree-row__chevron") !== null } : null;
    };
    return {
      onClick: (e: React.MouseEvent) => {
        const h = hit(e);
        if (!h || drag.consumeClick()) return;
        const { row } = h;
        if (row.kind === "note") void store.select({ note: row.note.id });
        else if (h.onChevron) store.toggleNotebook(row.notebook.id);
        else {
          store.toggleNotebook(row.notebook.id);
          void store.select({ notebook: row.notebook.id });
        }
      },
      onDoubleClick: (e: React.MouseEvent) => {
        const h = hit(e);
        if (!h || h.onChevron) return;
        void store.select(h.row.kind === "note" ? { note: h.row.note.id } : { notebook: h.row.notebook.id });
        latest.current.events.rename(h.row);
      },
      onContextMenu: (e: React.MouseEvent) => {
        const h = hit(e);
        if (!h) return;
        e.preventDefault();
        latest.current.events.menu(h.row, e.clientX, e.clientY);
      },
      onPointerDown: (e: React.PointerEvent) => {
        const h = hit(e);
        if (h && !h.onChevron) drag.press(dragItem(h.row), e);
      },
    };
  }, [store, drag]);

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

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: rowHeight,
    // Reused elements make a scroll step cheap, so few rows are drawn ahead of it: every row
    // drawn is one more for each key typed in the filter.
    overscan: 4,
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
    <div ref={list} className="jq-tree" role="group" aria-label={translate("文档结构")} style={{ height: virtualizer.getTotalSize() }} {...rowEvents}>
      {items.map((v) => {
        const row = rows[v.index];
        const path = row.kind === "note" ? row.note.id : row.notebook.id;
        const drop = dragState?.drop?.path === path ? shownIndicator(row.kind, dragState.drop.position) : null;
        return (
          <TreeRowView
            key={slotKey(v.index, items.length)}
            row={row}
            index={v.index}
            top={v.start - margin}
            selected={row.key === selectedKey}
            drop={drop}
            dragging={dragState?.path === path}
          />
        );
      })}
    </div>
  );
}
