// The note's text around a table's grid. The grid covers whole lines, so its first and last
// positions lie in a row's text: a caret there is drawn beside the grid but a key would write
// into the table. And in the grammar a table takes in the line right under its last row, so a
// letter typed on the blank line below would become a row. Three rules keep the table and its
// neighbours apart:
// - a caret that lands on a grid's edge (a click beside it, an arrow key, a jump) goes to the
//   line above or below it, where it is drawn, and the keys act there;
// - an edit on the line right under a table, or one that joins a line to its last row, that
//   leaves text there gets a line break before that text, so the text stays what it was
//   (rows are added in the grid, which would cover a row typed under it after its first key);
// - Delete at the end of the line right above a table does nothing, so the first row never
//   joins that line.
// A composition on the line under a table gets its line break when it starts, before the input
// method writes.
import { EditorSelection, EditorState, Prec, type Extension, type Transaction, type TransactionSpec } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode } from "@lezer/common";
import { tableRange } from "./preview";

interface Span {
  from: number;
  /** The end of the last row. */
  rowsEnd: number;
  /** The end of the grid: its comment line's end when one belongs to it. */
  to: number;
}

/** The top-level tables whose grids, or the lines right under them, touch [from, to]. */
function tablesNear(state: EditorState, from: number, to: number): Span[] {
  const out: Span[] = [];
  const top = syntaxTree(state).topNode;
  for (let n: SyntaxNode | null = top.childBefore(from) ?? top.firstChild; n && n.from <= to + 1; n = n.nextSibling) {
    if (n.name !== "Table") continue;
    const r = tableRange({ state }, n);
    if (!r) continue;
    // The line under the grid counts: a key anywhere on it may make it a row.
    const under = r.to < state.doc.length ? state.doc.lineAt(r.to + 1).to : r.to;
    if (under >= from - 1) out.push({ from: r.from, rowsEnd: r.tableEnd, to: r.to });
  }
  return out;
}

function caretBesideGrid(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (!tr.selection || tr.isUserEvent("input.type.compose")) return tr;
  const sel = tr.selection.main;
  if (!sel.empty || tr.selection.ranges.length > 1) return tr;
  const state = tr.state;
  const head = sel.head;
  // Only the edges: a caret inside the grid's text is one that a command put into a cell.
  const grid = tablesNear(state, head, head).find((t) => head === t.from || head === t.to);
  if (!grid) return tr;
  const before = tr.changes.mapPos(tr.startState.selection.main.head);
  const pointer = tr.isUserEvent("select.pointer");
  const down = !pointer && before < grid.from ? true : !pointer && before > grid.to ? false : head === grid.to;
  const doc = state.doc;
  if (!down && grid.from > 0) return [tr, { selection: EditorSelection.cursor(grid.from - 1), sequential: true }];
  if (grid.to < doc.length) return [tr, { selection: EditorSelection.cursor(grid.to + 1), sequential: true }];
  // The grid ends the note: the line under it is made.
  return [tr, { changes: { from: doc.length, insert: "\n" }, selection: EditorSelection.cursor(doc.length + 1), sequential: true }];
}

function keepLineUnderTable(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  // The grid's own writes ("input.table") put its comment line right under the last row.
  const skip = ["undo", "redo", "input.type.compose", "input.table"];
  if (!tr.docChanged || skip.some((event) => tr.isUserEvent(event))) return tr;
  const breaks: number[] = [];
  tr.changes.iterChangedRanges((fromA, toA) => {
    for (const t of tablesNear(tr.startState, fromA, toA)) {
      if (fromA < t.rowsEnd || t.to !== t.rowsEnd) continue;
      // Read from the text, not the tree: the parse of the new state may not have reached
      // the line yet. The line under the last row holds no text after the edit: a letter
      // there is a row, a "---" a Setext underline, and even a quote or heading marker is
      // one Backspace away from being taken in.
      const end = tr.changes.mapPos(t.rowsEnd, -1);
      const doc = tr.newDoc;
      const joined = end < doc.lineAt(end).to;
      const under = !joined && end < doc.length ? doc.lineAt(end + 1) : null;
      if (joined || (under && under.text.trim() !== "")) breaks.push(end);
    }
  });
  if (!breaks.length) return tr;
  return [tr, { changes: [...new Set(breaks)].map((at) => ({ from: at, insert: "\n" })), sequential: true }];
}

/** The line break that a typed key gets on the line right under a table (keepLineUnderTable),
 *  given before a composition starts there: its first letter would make the line a row, which
 *  the grid then covers, and no rule may change the text while the input method holds it. */
function composeApartFromTable(view: EditorView): boolean {
  const { state } = view;
  const sel = state.selection.main;
  if (state.readOnly || !sel.empty) return false;
  const line = state.doc.lineAt(sel.head);
  const table = tablesNear(state, line.from, line.from).find((t) => t.to === t.rowsEnd && line.from === t.rowsEnd + 1);
  if (table) view.dispatch({ changes: { from: table.rowsEnd, insert: "\n" }, userEvent: "input.type" });
  return false;
}

function deleteAboveTable(view: EditorView): boolean {
  const { state } = view;
  const sel = state.selection.main;
  if (!sel.empty) return false;
  const line = state.doc.lineAt(sel.head);
  if (sel.head !== line.to || line.to >= state.doc.length) return false;
  return tablesNear(state, line.to + 1, line.to + 1).some((t) => t.from === line.to + 1);
}

export function tableEdges(): Extension {
  return [
    // Filters run from the last given to the first: the caret rule sees the kept line.
    EditorState.transactionFilter.of(caretBesideGrid),
    EditorState.transactionFilter.of(keepLineUnderTable),
    Prec.high(keymap.of([{ key: "Delete", run: deleteAboveTable }])),
    EditorView.domEventHandlers({ compositionstart: (_event, view) => composeApartFromTable(view) }),
  ];
}
