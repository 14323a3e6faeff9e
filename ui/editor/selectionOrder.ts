// Every range of the editor's selection runs in document order: `from` at or before `to`.
// CodeMirror's history breaks that: the selection it puts back with an undo or redo is mapped
// through the change it reverts, and a range that change replaced whole comes out with its
// ends crossed (a callout made over lines, undone and redone, gives from 96 and to 5). Every
// command that deletes or replaces from … to then throws ("Invalid change range 96 to 5") and
// the key goes to the browser. History transactions pass no filter, so the crossed range is
// put back in order by a selection step right after the transaction that set it.
import { EditorSelection, Transaction, type TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";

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
