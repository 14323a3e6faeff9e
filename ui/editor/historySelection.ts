// The selection that undo and redo put back. CodeMirror's history keeps, with each step, the
// selections the user had after it; a step undone or redone before any of those was made
// (a callout made and at once undone) gets a selection guessed by mapping the one before the
// step through the change, which lands anywhere: beside the callout, on the line break under
// it, or with its ends crossed (from 96 to 5). A key then deletes a line break the user never
// selected and joins two blocks, or throws ("Invalid change range 96 to 5") and leaves the key
// to the browser. So:
// - undo and redo first record the selection as it stands, so the step brings back the one
//   the user saw after it;
// - a crossed range is still put back in order, by a selection step right after the
//   transaction that set it (history transactions pass no filter).
import { EditorSelection, Transaction, type TransactionSpec } from "@codemirror/state";
import type { EditorView, KeyBinding } from "@codemirror/view";
import { historyKeymap, redo, undo } from "@codemirror/commands";

/** The selection with each crossed range in order (its anchor and head kept), or null when
 *  every range is in order already. */
export function orderedSelection(selection: EditorSelection): EditorSelection | null {
  if (selection.ranges.every((r) => r.from <= r.to)) return null;
  return EditorSelection.create(
    selection.ranges.map((r) => (r.from <= r.to ? r : EditorSelection.range(r.anchor, r.head))),
    selection.mainIndex,
  );
}

/** The view's `dispatchTransactions`: the transactions, then the order put back when one of
 *  them crossed a range. The step is not an undo step of its own. */
export function dispatchInOrder(transactions: readonly Transaction[], view: EditorView): void {
  view.update(transactions);
  const ordered = orderedSelection(view.state.selection);
  if (!ordered) return;
  const fix: TransactionSpec = { selection: ordered, annotations: Transaction.addToHistory.of(false) };
  view.update([view.state.update(fix)]);
}

/** The selection as it stands, recorded with the last step of the history. */
function recordSelection(view: EditorView): void {
  view.dispatch({ selection: view.state.selection });
}

const undoRecorded = (view: EditorView) => (recordSelection(view), undo(view));
const redoRecorded = (view: EditorView) => (recordSelection(view), redo(view));

/** CodeMirror's history keys with undo and redo that record the selection first. */
export const recordingHistoryKeymap: readonly KeyBinding[] = historyKeymap.map((b) =>
  b.run === undo ? { ...b, run: undoRecorded } : b.run === redo ? { ...b, run: redoRecorded } : b,
);
