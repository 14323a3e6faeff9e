// The lines a block format changes. The title line (line 1, "# " and the title) is the
// note's name: a block format over it would make the page add a second title. A blank
// line inside a range of lines stays blank, so the blocks around it keep apart; a blank
// line alone is where a new block is started.
import type { EditorState } from "@codemirror/state";
import { lineRange } from "../format/lineFacts";
import { isTitleLine } from "../../syntax/lineShapes";

/** Line 1 when it is the title line, else 0. */
export function titleLineOf(state: EditorState): number {
  return isTitleLine(state.doc.line(1).text) ? 1 : 0;
}

/** The selection's line range without the title line; null when nothing is left. */
export function bodyLineRange(state: EditorState): [number, number] | null {
  const [first, last] = lineRange(state);
  const from = first === titleLineOf(state) ? first + 1 : first;
  return from <= last ? [from, last] : null;
}

/** Line numbers of the range a block format rewrites, in order. */
export function blockLines(state: EditorState): number[] {
  const range = bodyLineRange(state);
  if (!range) return [];
  const [first, last] = range;
  const out: number[] = [];
  for (let n = first; n <= last; n++) {
    if (first === last || state.doc.line(n).text.trim() !== "") out.push(n);
  }
  return out;
}
