// Facts about lines that the formatting commands share: block prefixes, the line range
// and content selection of a selection, heading levels.
import type { EditorState, SelectionRange } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";

const blockPrefix = /^\s*(?:(?:>\s*)+(?:\[![^\]\n]+\][ \t]*)?)?(?:#{1,6}\s+|(?:[-+*]|\d+[.)])\s+(?:\[[ xX]\]\s*)?)?/;

/** Length of a line's block prefix: indentation, quote and callout markers, heading or list marker. */
export function lineBlockPrefix(text: string): number {
  return blockPrefix.exec(text)![0].length;
}

/** Strips every block prefix off a line text (quotes, callouts, headings, list markers). */
export function stripBlockPrefixes(text: string): string {
  for (;;) {
    text = text.replace(/^[ \t]*\\>(?=[ \t]*\[!note[:\]])/i, ">");
    const n = lineBlockPrefix(text);
    if (n === 0) return text;
    text = text.slice(n);
  }
}

export interface Span {
  from: number;
  to: number;
}

/** Line numbers from the selection's start line to its end line; an end at a line start leaves that line out. */
export function lineRange(state: EditorState, sel: Span = state.selection.main): [number, number] {
  const first = state.doc.lineAt(sel.from);
  let last = state.doc.lineAt(sel.to);
  if (sel.to > sel.from && sel.to === last.from && last.number > first.number) last = state.doc.line(last.number - 1);
  return [first.number, last.number];
}

/** The part of the selection that inline formats work on: never inside a line's block prefix. */
export function contentSelection(state: EditorState, sel: SelectionRange | Span = state.selection.main): Span {
  const startLine = state.doc.lineAt(sel.from);
  const endLine = state.doc.lineAt(sel.to);
  if (startLine.number !== endLine.number) return { from: sel.from, to: sel.to };
  const prefixEnd = startLine.from + lineBlockPrefix(startLine.text);
  if (sel.from === sel.to) return sel.from < prefixEnd ? { from: prefixEnd, to: prefixEnd } : { from: sel.from, to: sel.to };
  const from = Math.max(sel.from, prefixEnd);
  return { from, to: Math.max(sel.to, from) };
}

const containerPrefix = /^\s*(?:>[ \t]*)*(?:(?:[-+*]|\d+[.)])\s+(?:\[[ xX]\]\s*)?)?/;
const blockingNodes = new Set(["FencedCode", "CodeBlock", "Table", "HTMLBlock", "AlignmentBoundary"]);

/** Heading level of a line (0 for body text), or null when the line cannot carry one. */
export function headingLevel(state: EditorState, lineNo: number): number | null {
  const line = state.doc.line(lineNo);
  const at = line.from + containerPrefix.exec(line.text)![0].length;
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(at, 1); node; node = node.parent) {
    const m = /^(?:ATXHeading|SetextHeading)(\d)$/.exec(node.name);
    if (m) return Number(m[1]);
    if (blockingNodes.has(node.name)) return null;
  }
  return 0;
}

export function containerLength(text: string): number {
  return containerPrefix.exec(text)![0].length;
}

/** Whether a mark written at `pos` would land in code: anywhere on a code block's lines,
 *  fences included, or between the backticks of inline code. Code shows as written, so an
 *  inline format never writes its marks there. */
export function inCode(state: EditorState, pos: number): boolean {
  const tree = syntaxTree(state);
  for (const side of [-1, 1] as const) {
    for (let n: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(pos, side); n; n = n.parent) {
      if (n.name === "FencedCode" || n.name === "CodeBlock") return true;
      if (n.name === "InlineCode" && pos > n.from && pos < n.to) return true;
    }
  }
  return false;
}
