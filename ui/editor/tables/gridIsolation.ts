// The grids' cell editors live inside the note editor's content, so the note editor's DOM
// observer sees everything they do as its own:
// - a caret move in a cell as a selection change: it would reset its view once per key
//   typed in a cell (an update and a redraw of the whole note, for nothing, since a place
//   inside a widget is no place of its own);
// - every DOM change in a grid as a change to measure: it would read the height of every
//   line in view once per key typed in a cell.
// This keeps the note editor's observer from taking either; everything else it reads as
// before. A grid's height changes reach the note editor through the grid's own resize
// observer instead. It reaches into the view's DOM observer, so it does nothing when that
// is not there as expected.
import type { EditorView } from "@codemirror/view";

interface DomObserver {
  readSelectionRange(): boolean;
  pendingRecords(): MutationRecord[];
  flush(readSelection?: boolean): boolean;
  selectionChanged: boolean;
  delayedFlush: number;
  delayedAndroidKey: unknown;
}

const gridSelector = ".cm-lp-table-wrap";

/** Makes `view` ignore DOM selections inside its grids' cell editors and DOM changes inside
 *  its grids; returns the undo, or null while the view has no DOM observer yet. */
export function isolateGrids(view: EditorView): (() => void) | null {
  const observer = (view as unknown as { observer?: Partial<DomObserver> }).observer;
  if (!observer) return null;
  const { readSelectionRange: read, pendingRecords: pending, flush } = observer;
  if (typeof read !== "function" || typeof pending !== "function" || typeof flush !== "function") return () => {};
  const within = (node: Node | null, selector: string): boolean => {
    const el = node && (node.nodeType === 1 ? (node as Element) : node.parentElement);
    const found = el?.closest(selector);
    // A grid around this view (as around a cell's editor) is not one of its grids.
    return !!found && view.contentDOM.contains(found);
  };
  // Whether the flush under way found records in grids.
  let dropped = false;

  const readSelectionRange = function (this: DomObserver) {
    const root = view.root as Document;
    const at = (typeof root.getSelection === "function" ? root.getSelection() : document.getSelection())?.anchorNode ?? null;
    if (within(at, ".cm-lp-cell-editor")) return false;
    return read.call(this);
  };
  const pendingRecords = function (this: DomObserver) {
    const records = pending.call(this);
    let kept = 0;
    for (const record of records) if (!within(record.target, gridSelector)) records[kept++] = record;
    if (kept < records.length) {
      records.length = kept;
      dropped = true;
    }
    return records;
  };
  const flushOwn = function (this: DomObserver, readSelection = true) {
    dropped = false;
    if (this.delayedFlush < 0 && !this.delayedAndroidKey && !this.pendingRecords().length && dropped) {
      if (readSelection) this.readSelectionRange();
      // Only a grid changed: nothing of the note editor's own to read or to measure.
      if (!this.selectionChanged) return false;
    }
    return flush.call(this, readSelection);
  };
  Object.assign(observer, { readSelectionRange, pendingRecords, flush: flushOwn });
  return () => {
    if (observer.readSelectionRange === readSelectionRange) observer.readSelectionRange = read;
    if (observer.pendingRecords === pendingRecords) observer.pendingRecords = pending;
    if (observer.flush === flushOwn) observer.flush = flush;
  };
}

/** A grid's height changed: the note editor measures its content again (what it would have
 *  done for the grid's DOM changes it no longer watches). */
export function remeasureAfterGrid(view: EditorView): void {
  const state = (view as unknown as { viewState?: { setMustMeasure?: () => void } }).viewState;
  if (typeof state?.setMustMeasure === "function") state.setMustMeasure();
  view.requestMeasure();
}
