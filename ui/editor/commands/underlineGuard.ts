// An edit never makes a line the underline of the paragraph above it: taking out the blank
// line between "text" and a rule "---" (or a line "==="), or typing on the blank line above
// the rule, would turn the paragraph into a heading and the rule into its marks, changing two
// blocks with one key. Such a deletion does nothing; text typed above the rule gets a line
// break after it, so it stays a paragraph and the rule a rule. A user who types an underline
// under a line makes the heading: that edit is on the underline itself.
import type { EditorState, Text, Transaction, TransactionSpec } from "@codemirror/state";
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

/** A line a paragraph above would take as its underline. */
const underline = /^ {0,3}(?:=+|-+)[ \t]*$/;

/** The end of the line at `pos` when the line under it is an underline the edit did not touch. */
function lineAboveUnderline(doc: Text, pos: number, editTo: number): number | null {
  const line = doc.lineAt(pos);
  if (line.number >= doc.lines || line.text.trim() === "") return null;
  const next = doc.line(line.number + 1);
  return next.from > editTo && underline.test(next.text) ? line.to : null;
}

export function keepUnderlinesApart(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (!tr.docChanged) return tr;
  const deleting = tr.isUserEvent("delete");
  if (!deleting && !(tr.isUserEvent("input") && !tr.isUserEvent("input.type.compose"))) return tr;
  const made: { fromA: number; toA: number; fromB: number; toB: number }[] = [];
  tr.changes.iterChanges((fromA, toA, fromB, toB) => {
    if (setextNear(tr.state, fromB) && !setextNear(tr.startState, fromA) && !setextNear(tr.startState, toA)) made.push({ fromA, toA, fromB, toB });
  });
  if (!made.length) return tr;
  if (deleting) return [];
  const breaks = made.map((m) => lineAboveUnderline(tr.newDoc, m.toB, m.toB)).filter((at): at is number => at !== null);
  if (!breaks.length) return tr;
  return [tr, { changes: [...new Set(breaks)].map((at) => ({ from: at, insert: "\n" })), sequential: true }];
}
