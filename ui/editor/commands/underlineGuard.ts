// A deletion never makes a line the underline of the paragraph above it: taking out the blank
// line between "text" and a rule "---" (or a line "===") would turn the paragraph into a
// heading and the rule into its marks, changing both blocks with one key. Such a deletion
// does nothing, and the text stays as it was; deleting the rule line itself still works.
import type { EditorState, Transaction, TransactionSpec } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";

/** Whether a Setext heading touches the lines around `pos`. */
function setextNear(state: EditorState, pos: number): boolean {
  const doc = state.doc;
  const line = doc.lineAt(pos);
  const from = doc.line(Math.max(1, line.number - 1)).from;
  const to = doc.line(Math.min(doc.lines, line.number + 1)).to;
  let found = false;
  syntaxTree(state).iterate({
    from,
    to,
    enter: (n) => {
      if (n.name === "SetextHeading1" || n.name === "SetextHeading2") found = true;
      return !found;
    },
  });
  return found;
}

export function keepUnderlinesApart(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (!tr.docChanged || !tr.isUserEvent("delete")) return tr;
  // Only a deletion that brings two lines together can make an underline.
  let joins = false;
  tr.changes.iterChanges((fromA, toA) => {
    if (tr.startState.doc.sliceString(fromA, toA).includes("\n")) joins = true;
  });
  if (!joins) return tr;
  let made = false;
  tr.changes.iterChanges((fromA, toA, fromB) => {
    if (!made && setextNear(tr.state, fromB) && !setextNear(tr.startState, fromA) && !setextNear(tr.startState, toA)) made = true;
  });
  return made ? [] : tr;
}
