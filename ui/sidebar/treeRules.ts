// The tree's pure rules: which rows the filter keeps, where a drop lands and whether it may, and
// the orders that the menus send. The tree of the store is never changed here.
import type { NoteSummary, NotebookNode } from "../records/backend";
import { findNotebook } from "../app/AppStore";

// ---- rows and the filter ----------------------------------------------------------------------

export type TreeRow =
  | { kind: "notebook"; key: string; depth: number; notebook: NotebookNode; open: boolean; hasContent: boolean; count: number }
  | { kind: "note"; key: string; depth: number; note: NoteSummary; notebookPath: string };

const counts = new WeakMap<NotebookNode, number>();
/** Notes in a notebook and in every notebook below it, whatever the filter. */
export function noteCount(nb: NotebookNode): number {
  let n = counts.get(nb);
  if (n === undefined) {
    n = nb.notes.length;
    for (const child of nb.children) n += noteCount(child);
    counts.set(nb, n);
  }
  return n;
}

const fold = (text: string) => text.toLowerCase();

/** The trimmed, lower-cased filter text; empty keeps everything. */
const filterQuery = (text: string) => fold(text.trim());

// Every key of the filter walks the whole tree again, so what a notebook's rows need is made once
// per notebook object and kept: its names folded for the filter and the rows of its notes. The
// store's merge of a new listing keeps the objects that did not change and gives a notebook whose
// notes changed a new object. Keyed by notebook rather than by note, the cache stays small enough
// not to slow the collector. Each part is made when first needed: the folded names by the filter,
// the note rows when the notebook is open (at 100,000 notes, most notebooks never are).
type NoteRow = Extract<TreeRow, { kind: "note" }>;
type NotebookRow = Extract<TreeRow, { kind: "notebook" }>;
interface NotebookCache {
  depth: number;
  name?: string;
  titles?: string[];
  noteRows?: NoteRow[];
  /** The notebook's own row, open and closed, made when first drawn. */
  open?: NotebookRow;
  closed?: NotebookRow;
}
/** A row's key: its kind and its note's or notebook's path, as drop targets name them too. */
export const rowKey = (kind: "note" | "notebook", path: string) => kind + ":" + path;

const notebookCache = new WeakMap<NotebookNode, NotebookCache>();
function cached(nb: NotebookNode, depth: number): NotebookCache {
  let c = notebookCache.get(nb);
  if (c === undefined || c.depth !== depth) {
    c = { depth };
    notebookCache.set(nb, c);
  }
  return c;
}
const foldedName = (nb: NotebookNode, c: NotebookCache) => (c.name ??= fold(nb.name));
const foldedTitles = (nb: NotebookNode, c: NotebookCache) => (c.titles ??= nb.notes.map((n) => fold(n.title)));
const noteRowsOf = (nb: NotebookNode, c: NotebookCache) =>
  (c.noteRows ??= nb.notes.map((note) => ({ kind: "note", key: rowKey("note", note.id), depth: c.depth + 1, note, notebookPath: nb.id })));

const notebookRow = (nb: NotebookNode, depth: number, open: boolean): NotebookRow => ({
  kind: "notebook",
  key: rowKey("notebook", nb.id),
  depth,
  notebook: nb,
  open,
  hasContent: nb.children.length > 0 || nb.notes.length > 0,
  count: noteCount(nb),
});

/** What the filter keeps of one notebook on its own: whether its name matches, and which of its
 *  notes do (indices into its cached rows). */
interface OwnMatch {
  name: boolean;
  notes: readonly number[];
}
const NO_MATCH: OwnMatch = { name: false, notes: [] };
const matchesOwn = (m: OwnMatch) => m.name || m.notes.length > 0;

/** One query's rows, and the matches of every notebook its walk looked at (none for no filter). */
interface FilterStep {
  q: string;
  own: Map<NotebookNode, OwnMatch> | null;
  rows: TreeRow[];
}

/** The rows for the folded query `q`. Every title that contains `q` also contains a shorter query
 *  inside it, so `narrowing`, the step of such a query on the same tree, limits what is compared
 *  to what matched there: a notebook that kept nothing keeps nothing now. */
function filterStep(notebooks: readonly NotebookNode[], expanded: ReadonlySet<string>, q: string, narrowing: FilterStep | null): FilterStep {
  const own = q === "" ? null : new Map<NotebookNode, OwnMatch>();
  const before = narrowing?.own ?? null;
  const match = (nb: NotebookNode, depth: number): OwnMatch => {
    let m = own!.get(nb);
    if (m === undefined) {
      const c = cached(nb, depth);
      // The previous walk looked at every notebook this one can reach; should it have missed
      // one, the notebook is matched in full.
      const prev = before?.get(nb);
      if (prev && !matchesOwn(prev)) m = NO_MATCH;
      else {
        const name = (prev ? prev.name : true) && foldedName(nb, c).includes(q);
        const titles = foldedTitles(nb, c);
        const notes: number[] = [];
        const check = (i: number) => {
          if (titles[i].includes(q)) notes.push(i);
        };
        if (prev) prev.notes.forEach(check);
        else for (let i = 0; i < titles.length; i++) check(i);
        m = name || notes.length > 0 ? { name, notes } : NO_MATCH;
      }
      own!.set(nb, m);
    }
    return m;
  };
  const rows: TreeRow[] = [];
  const walk = (list: readonly NotebookNode[], depth: number) => {
    for (const nb of list) {
      const m = own ? match(nb, depth) : null;
      if (m && !matchesOwn(m) && !nb.children.some((c) => matchesOwn(match(c, depth + 1)))) continue;
      const open = m !== null || expanded.has(nb.id);
      const c = cached(nb, depth);
      rows.push(open ? (c.open ??= notebookRow(nb, depth, true)) : (c.closed ??= notebookRow(nb, depth, false)));
      if (!open) continue;
      const noteRows = noteRowsOf(nb, c);
      if (m) for (const i of m.notes) rows.push(noteRows[i]);
      else for (const row of noteRows) rows.push(row);
      walk(nb.children, depth + 1);
    }
  };
  walk(notebooks, 0);
  return { q, own, rows };
}

/** The rows drawn, depth first: a notebook, then (when open) its visible notes, then its children.
 *  A notebook stays when its name, one of its notes, or a direct child (by name or note) matches. */
export function visibleRows(notebooks: readonly NotebookNode[], expanded: ReadonlySet<string>, filterText: string): TreeRow[] {
  return filterStep(notebooks, expanded, filterQuery(filterText), null).rows;
}

const KEPT_STEPS = 16;

/** `visibleRows` for one tree view as its filter is typed: a key that adds to the text narrows the
 *  previous rows instead of walking every title again, and the steps typed on the way are kept
 *  (while the tree stays the same), so a backspace finds its rows ready. */
export class TreeFilter {
  private notebooks: readonly NotebookNode[] | null = null;
  private expanded: ReadonlySet<string> | null = null;
  // Each step's query contains the one below it.
  private steps: FilterStep[] = [];

  rows(notebooks: readonly NotebookNode[], expanded: ReadonlySet<string>, filterText: string): TreeRow[] {
    const q = filterQuery(filterText);
    if (notebooks !== this.notebooks || expanded !== this.expanded) {
      this.notebooks = notebooks;
      this.expanded = expanded;
      this.steps = [];
    }
    while (this.steps.length > 0 && !q.includes(this.steps[this.steps.length - 1].q)) this.steps.pop();
    const top = this.steps.length > 0 ? this.steps[this.steps.length - 1] : null;
    if (top?.q === q) return top.rows;
    const step = filterStep(notebooks, expanded, q, top);
    if (this.steps.length >= KEPT_STEPS) this.steps.shift();
    this.steps.push(step);
    return step.rows;
  }
}

// ---- drag and drop ----------------------------------------------------------------------------

export type TreeDragItem =
  { kind: "notebook"; path: string; title: string; parentPath: string | null } | { kind: "note"; path: string; title: string; notebookPath: string };

export type TreeDropTarget =
  { kind: "notebook"; path: string; title: string; parentPath: string | null } | { kind: "note"; path: string; title: string; notebookPath: string };

export type DropPosition = "before" | "after" | "into";

/** The attributes every tree row carries: what a drop on it reads, and how events find its row. */
export const TREE_TARGET_ATTRIBUTE = "data-jq-tree-target";
const KIND = "data-tree-kind";
const PATH = "data-tree-path";
const TITLE = "data-tree-title";
const NOTEBOOK_PATH = "data-tree-notebook-path";
const PARENT_PATH = "data-tree-parent-path";

/** A row's target attributes (a top-level notebook has no parent path, a notebook no notebook path). */
export function targetAttributes(target: TreeDropTarget): Record<string, string | undefined> {
  return {
    [TREE_TARGET_ATTRIBUTE]: "true",
    [KIND]: target.kind,
    [PATH]: target.path,
    [TITLE]: target.title,
    [NOTEBOOK_PATH]: target.kind === "note" ? target.notebookPath : undefined,
    [PARENT_PATH]: target.kind === "notebook" ? (target.parentPath ?? undefined) : undefined,
  };
}

/** The target of the row at a node of the page: its closest element marked as a tree target. A row
 *  without a path or a title, a note row without a notebook path or a row of another kind is none. */
export function dropTargetAt(node: Element | null): { element: Element; target: TreeDropTarget } | null {
  const element = node?.closest(`[${TREE_TARGET_ATTRIBUTE}]`);
  if (!element || element.getAttribute(TREE_TARGET_ATTRIBUTE) !== "true") return null;
  const kind = element.getAttribute(KIND);
  const path = element.getAttribute(PATH);
  const title = element.getAttribute(TITLE);
  if (!path || !title) return null;
  if (kind === "notebook") return { element, target: { kind, path, title, parentPath: element.getAttribute(PARENT_PATH) } };
  const notebookPath = element.getAttribute(NOTEBOOK_PATH);
  if (kind === "note" && notebookPath) return { element, target: { kind, path, title, notebookPath } };
  return null;
}

export interface DropState {
  path: string;
  position: DropPosition;
}

/** The zone of a row at height y: the top 16 % is before, the bottom 16 % after, the rest into. */
export function dropPosition(y: number, top: number, height: number): DropPosition {
  const offset = y - top;
  if (offset < 0.16 * height) return "before";
  if (offset > 0.84 * height) return "after";
  return "into";
}

const isSameOrBelow = (path: string, ancestor: string) => path === ancestor || path.startsWith(ancestor + "/");

export function isValidDrop(item: TreeDragItem, target: TreeDropTarget, position: DropPosition): boolean {
  if (target.path === item.path) return false;
  if (item.kind === "note") return true;
  if (target.kind !== "notebook") return false;
  if (isSameOrBelow(target.path, item.path)) return false;
  return !(position === "into" && target.path === item.parentPath);
}

/** A note row marks only its edges; its middle is a valid drop that shows nothing. */
export function shownIndicator(kind: TreeDropTarget["kind"], position: DropPosition): DropPosition | null {
  return kind === "note" && position === "into" ? null : position;
}

export type DropAction =
  | { kind: "notebook"; path: string; parentPath: string | null; beforePath: string | null }
  | { kind: "note"; path: string; notebookPath: string; beforePath: string | null };

/** The first sibling after `path` that is not `skip`, or null at the end. */
function nextSibling(siblings: readonly { id: string }[], path: string, skip: string): string | null {
  const at = siblings.findIndex((s) => s.id === path);
  if (at < 0) return null;
  return siblings.slice(at + 1).find((s) => s.id !== skip)?.id ?? null;
}

export function notebookSiblings(notebooks: readonly NotebookNode[], parentPath: string | null): readonly NotebookNode[] {
  return parentPath === null ? notebooks : (findNotebook(notebooks, parentPath)?.children ?? []);
}

/** What a valid drop does, worked out on the unfiltered tree. */
export function dropAction(item: TreeDragItem, target: TreeDropTarget, position: DropPosition, notebooks: readonly NotebookNode[]): DropAction {
  if (item.kind === "notebook") {
    // Only notebook rows are valid targets for a notebook.
    const parentPath = target.kind === "notebook" ? target.parentPath : null;
    if (position === "into") return { kind: "notebook", path: item.path, parentPath: target.path, beforePath: null };
    if (position === "before") return { kind: "notebook", path: item.path, parentPath, beforePath: target.path };
    return { kind: "notebook", path: item.path, parentPath, beforePath: nextSibling(notebookSiblings(notebooks, parentPath), target.path, item.path) };
  }
  if (target.kind === "notebook") return { kind: "note", path: item.path, notebookPath: target.path, beforePath: null };
  if (position === "before") return { kind: "note", path: item.path, notebookPath: target.notebookPath, beforePath: target.path };
  const notes = findNotebook(notebooks, target.notebookPath)?.notes ?? [];
  return { kind: "note", path: item.path, notebookPath: target.notebookPath, beforePath: nextSibling(notes, target.path, item.path) };
}

// ---- menus and the move dialog ----------------------------------------------------------------

export const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/** The folder names of the siblings with one moved by `delta` places; null when it would leave the list. */
export function shiftedOrder(siblings: readonly NotebookNode[], path: string, delta: -1 | 1): string[] | null {
  const at = siblings.findIndex((s) => s.id === path);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= siblings.length) return null;
  const names = siblings.map((s) => lastSegment(s.id));
  const [moved] = names.splice(at, 1);
  names.splice(to, 0, moved);
  return names;
}

interface NotebookChoice {
  path: string;
  name: string;
  icon: string;
  depth: number;
}

/** Every notebook depth first, leaving out the excluded ones and all below them. */
export function notebookChoices(notebooks: readonly NotebookNode[], exclude: readonly string[] = []): NotebookChoice[] {
  const out: NotebookChoice[] = [];
  const walk = (list: readonly NotebookNode[], depth: number) => {
    for (const nb of list) {
      if (exclude.some((p) => isSameOrBelow(nb.id, p))) continue;
      out.push({ path: nb.id, name: nb.name, icon: nb.icon, depth });
      walk(nb.children, depth + 1);
    }
  };
  walk(notebooks, 0);
  return out;
}
