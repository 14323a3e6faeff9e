// The lines a block format changes. The title line (line 1, "# " and the title) is the
// note's name: a block format over it would make the page add a second title. A blank
// line inside a range of lines stays blank, so the blocks around it keep apart; a blank
// line alone is where a new block is started. A code block is whole or untouched: a range
// that ends or starts inside one takes in all of it, so no fence is left on its own, and the
// list and heading formats leave code lines as they are.
import type { EditorState } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { lineRange } from "../format/lineFacts";
import { isTitleLine } from "../../syntax/lineShapes";

/** Line 1 when it is the title line, else 0. */
export function titleLineOf(state: EditorState): number {
  return isTitleLine(state.doc.line(1).text) ? 1 : 0;
}

/** The line spans of the code blocks (fenced or indented) that touch lines first … last. */
function codeBlockLines(state: EditorState, first: number, last: number): [number, number][] {
  const out: [number, number][] = [];
  const doc = state.doc;
  syntaxTree(state).iterate({
    from: doc.line(first).from,
    to: doc.line(last).to,
    enter(node) {
      if (node.name !== "FencedCode" && node.name !== "CodeBlock") return;
      out.push([doc.lineAt(node.from).number, doc.lineAt(Math.max(node.from, node.to - 1)).number]);
      return false;
    },
  });
  return out;
}

/** The selection's line range without the title line, grown over the code blocks it
 *  touches; null when nothing is left. */
export function bodyLineRange(state: EditorState): [number, number] | null {
  let [first, last] = lineRange(state);
  if (first === titleLineOf(state)) first++;
  if (first > last) return null;
  for (const [a, b] of codeBlockLines(state, first, last)) {
    first = Math.min(first, a);
    last = Math.max(last, b);
  }
  return [first, last];
}

/** Whether each line of first … last lies in a code block. */
export function codeLineSet(state: EditorState, first: number, last: number): Set<number> {
  const out = new Set<number>();
  for (const [a, b] of codeBlockLines(state, first, last)) for (let n = a; n <= b; n++) out.add(n);
  return out;
}

/** Line numbers of the range a block format rewrites, in order; `skipCode` leaves out the
 *  lines of code blocks (a list or heading format), else they all count, blank ones too. */
export function blockLines(state: EditorState, skipCode = false): number[] {
  const range = bodyLineRange(state);
  if (!range) return [];
  const [first, last] = range;
  const code = codeLineSet(state, first, last);
  const out: number[] = [];
  for (let n = first; n <= last; n++) {
    // A blank line inside a code block is code: quoting the block quotes it too.
    if (code.has(n) ? !skipCode : first === last || state.doc.line(n).text.trim() !== "") out.push(n);
  }
  return out;
}
