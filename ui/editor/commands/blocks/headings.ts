// "heading": every line of the selection (the title and blank lines aside) becomes a heading
// of the level (0: body text).
import type { ChangeSpec, EditorState, TransactionSpec } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { containerLength, headingLevel } from "../format/lineFacts";
import { blockLines } from "./blockLines";

export function headingEdit(state: EditorState, level: number): TransactionSpec | null {
  const doc = state.doc;
  const changes: ChangeSpec[] = [];
  const underlines = new Set<number>();
  const marker = level > 0 ? "#".repeat(level) + " " : "";
  for (const n of blockLines(state, true)) {
    if (underlines.has(n)) continue;
    const current = headingLevel(state, n);
    if (current === null) continue;
    const line = doc.line(n);
    const container = containerLength(line.text);
    const at = line.from + container;
    const node = syntaxTree(state).resolveInner(at, 1);
    let setext: { from: number; to: number } | null = null;
    for (let x: typeof node | null = node; x; x = x.parent) {
      if (/^SetextHeading/.test(x.name)) setext = x;
    }
    if (setext) {
      const under = doc.lineAt(setext.to);
      if (under.number === n) continue; // the underline itself gets no marker
      if (!underlines.has(under.number)) {
        underlines.add(under.number);
        changes.push({ from: doc.line(under.number - 1).to, to: under.to });
      }
    }
    const rest = line.text.slice(container);
    const atx = /^#{1,6}(?:[ \t]+|$)/.exec(rest);
    const old = atx ? atx[0] : "";
    if (old !== marker) changes.push({ from: at, to: at + old.length, insert: marker });
    if (atx) {
      const closing = /[ \t]+#+[ \t]*$/.exec(rest.slice(old.length));
      if (closing) changes.push({ from: at + old.length + closing.index, to: line.to });
    }
  }
  if (!changes.length) return null;
  const set = state.changes(changes);
  if (set.empty) return null;
  return { changes: set, selection: state.selection.map(set, 1) };
}
