// The tree of notebooks and notes. Only the rows in and near the sidebar's visible part are in the
// page (a library of 10,000 notes would otherwise be 10,000 buttons); every row has one height.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { translate } from "../i18n/translate";
import { useAppState, useRenderCount, useServices, useStore } from "../app/context";
import { useEditorPrefs } from "../app/appearance";
import { pageKeyOf } from "../app/pageRef";
import { INTERFACE_ICON_STROKE, InterfaceIconTable } from "../components/InterfaceIcon";
import { SidebarRow } from "./SidebarRow";
import { TreeIcon } from "./TreeIcon";
import { TreeDrag } from "./treeDrag";
import { TreeSlots } from "./treeSlots";
import {
  dropTargetAt,
  rowKey,
  shownIndicator,
  targetAttributes,
  TreeFilter,
  TREE_TARGET_ATTRIBUTE,
  type DropAction,
  type DropState,
  type TreeDragItem,
  type TreeRow,
} from "./treeRules";

const TREE_FIRST_ROW_MARK = "jq-tree-first-row";
const INDENT = 16;

/** A row's height at an interface font size: 7 px above and below a line 3 px taller than the type
 *  (sidebar.css's compact row); 30 px at the default 13 px. The slots take it from the tree's
 *  `--jq-tree-row-height`, so the virtualiser and the drawing use one number. */
const treeRowHeight = (fontSize: number) => fontSize + 17;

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
  /** null: a spare element, hidden, kept for a later row. */
  row: TreeRow | null;
  top: number;
  selected: boolean;
  drop: DropState["position"] | null;
  dragging: boolean;
}

/** The same row drawn again (the rows are kept per notebook object, but a new listing makes new ones). */
function sameRow(a: TreeRow, b: TreeRow): boolean {
  if (a === b) return true;
  if (a.kind === "note") return b.kind === "note" && a.note === b.note && a.depth === b.depth && a.notebookPath === b.notebookPath;
  return b.kind === "notebook" && a.notebook === b.notebook && a.depth === b.depth && a.open === b.open && a.hasContent === b.hasContent && a.count === b.count;
}

const sameRowView = (a: RowViewProps, b: RowViewProps) =>
  (a.row === null || b.row === null ? a.row === b.row : sameRow(a.row, b.row)) &&
  a.top === b.top &&
  a.selected === b.selected &&
  a.drop === b.drop &&
  a.dragging === b.dragging;

// The interface's chevron as its drawing in the page (from a style sheet's image it would be a
// document of its own): one element, made once and shared by every row.
const Chevron = InterfaceIconTable["chevron-right"];
const CHEVRON = <Chevron strokeWidth={INTERFACE_ICON_STROKE} aria-hidden />;

// Both kinds have the same few elements, so a row reused for another kind changes classes, one
// style and text. A spare keeps what it last showed and where, hidden, out of reach of the pointer,
// the keyboard and screen readers; used again for that row, only its class and those flags change.
const TreeRowView = memo(function TreeRowView({ row: given, top: givenTop, selected, drop, dragging }: RowViewProps) {
  const last = useRef<{ row: TreeRow; top: number } | null>(null);
  if (given) last.current = { row: given, top: givenTop };
  if (!last.current) return null;
  const { row, top } = last.current;
  const spare = given === null;
  const note = row.kind === "note";
  const expander = row.kind === "notebook" && row.hasContent;
  const open = expander ? row.open : undefined;
  const chevronLabel = expander ? translate(open ? "收起" : "展开") : undefined;
  const classes =
    "jq-tree-slot is-" +
    row.kind +
    (note ? "" : !expander ? " is-leaf" : open ? " is-open" : "") +
    (spare ? " is-spare" : " jq-tree-row" + (drop ? " is-drop-" + drop : "") + (dragging ? " is-dragging" : ""));
  return (
    <SidebarRow
      compact
      selected={selected}
      extraClass={classes}
      indent={row.depth * INDENT}
      style={{ transform: `translateY(${top}px)` }}
      {...targetAttributes(dragItem(row))}
      {...(spare && { [TREE_TARGET_ATTRIBUTE]: undefined, "aria-hidden": true, tabIndex: -1 })}
      title={note ? row.note.title : row.notebook.name}
      count={note ? undefined : row.count}
      aria-expanded={open}
      icon={
        <>
          <span className="jq-tree-row__chevron" role={expander ? "button" : undefined} aria-label={chevronLabel} title={chevronLabel}>
            {CHEVRON}
          </span>
          {note ? <TreeIcon id={row.note.icon} fallback="document" /> : <TreeIcon id={row.notebook.icon} fallback="folder" />}
        </>
      }
    />
  );
}, sameRowView);

export function NotebookTree({ scrollRef, events }: { scrollRef: RefObject<HTMLDivElement | null>; events: TreeRowEvents }) {
  useRenderCount("NotebookTree");
  const store = useStore();
  const notebooks = useAppState((s) => s.notebooks);
  const expanded = useAppState((s) => s.expandedNotebooks);
  const filter = useAppState((s) => s.searchText);
  const selectedKey = useAppState((s) => pageKeyOf(s.selected));
  const [treeFilter] = useState(() => new TreeFilter());
  const [slots] = useState(() => new TreeSlots());
  const rows = useMemo(() => treeFilter.rows(notebooks, expanded, filter), [treeFilter, notebooks, expanded, filter]);
  const [dragState, setDragState] = useState<{ path: string; drop: DropState | null } | null>(null);
  const rowHeight = treeRowHeight(useEditorPrefs(useServices().prefs).fontSize);

  // The rows shown at the last draw, by key: an event finds its row from the target attributes
  // of the element it reached (a spare carries none).
  const latest = useRef({ events, notebooks, shown: new Map<string, TreeRow>() });
  latest.current.events = events;
  latest.current.notebooks = notebooks;
  const rowAt = useMemo(
    () =>
      (node: EventTarget | null): { element: Element; row: TreeRow } | null => {
        const hit = dropTargetAt(node instanceof Element ? node : null);
        const row = hit && latest.current.shown.get(rowKey(hit.target.kind, hit.target.path));
        return hit && row ? { element: hit.element, row } : null;
      },
    [],
  );

  const drag = useMemo(
    () =>
      new TreeDrag({
        show: setDragState,
        tree: () => latest.current.notebooks,
        targetAt: dropTargetAt,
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
      const row = rowAt(e.target)?.row;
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
  }, [store, drag, rowAt]);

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
    estimateSize: () => rowHeight,
    // Reused elements make a scroll step cheap, so few rows are drawn ahead of it: every row
    // drawn is one more for each key typed in the filter.
    overscan: 4,
    scrollMargin: margin,
    initialRect: { width: 240, height: typeof window === "undefined" ? 800 : window.innerHeight },
  });

  // A new font size gives every row a new height, and moves the list below the taller headings.
  const drawnHeight = useRef(rowHeight);
  useLayoutEffect(() => {
    if (drawnHeight.current === rowHeight) return;
    drawnHeight.current = rowHeight;
    if (list.current) setMargin(list.current.offsetTop);
    virtualizer.measure();
  }, [rowHeight, virtualizer]);

  const firstRowMarked = useRef(false);
  useEffect(() => {
    if (firstRowMarked.current || rows.length === 0) return;
    firstRowMarked.current = true;
    // The start benchmark reads this: the first frame with a tree row in it.
    requestAnimationFrame(() => performance.mark(TREE_FIRST_ROW_MARK));
  }, [rows.length]);

  // The rows' elements are kept for the tree's life and given to rows by TreeSlots: a row the
  // filter moves keeps its element, and a filter that leaves fewer rows hides the other elements
  // instead of removing them (drawing a row anew costs many times more than moving one).
  const items = virtualizer.getVirtualItems();
  const placed = slots.place(items.map((v) => rows[v.index].key));
  const itemOf = new Map(items.map((v) => [rows[v.index].key, v]));
  const shown = placed.map((key) => {
    const v = key === null ? undefined : itemOf.get(key);
    return v ? { row: rows[v.index], start: v.start } : null;
  });
  latest.current.shown = new Map(shown.flatMap((s) => (s ? [[s.row.key, s.row] as const] : [])));
  const drawn = shown.map((s, place) => {
    if (!s) return <TreeRowView key={place} row={null} top={0} selected={false} drop={null} dragging={false} />;
    const { row } = s;
    const path = row.kind === "note" ? row.note.id : row.notebook.id;
    const drop = dragState?.drop?.path === path ? shownIndicator(row.kind, dragState.drop.position) : null;
    return <TreeRowView key={place} row={row} top={s.start - margin} selected={row.key === selectedKey} drop={drop} dragging={dragState?.path === path} />;
  });
  return (
    <div
      ref={list}
      className="jq-tree"
      role="group"
      aria-label={translate("文档结构")}
      style={{ height: virtualizer.getTotalSize(), "--jq-tree-row-height": `${rowHeight}px` } as CSSProperties}
      {...rowEvents}
    >
      {drawn}
    </div>
  );
}
