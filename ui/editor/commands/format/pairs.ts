// Finding inline formats around a selection: marker pairs in the text, tag pairs, and
// emphasis nodes of the syntax tree. All positions are document positions.
import type { EditorState } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { IterMode, type SyntaxNode } from "@lezer/common";
import { isEscaped, scanTagPairs } from "../../preview/scan";
import { stripInlineFormatting } from "./strip";
import type { Span } from "./lineFacts";

export interface Pair {
  openFrom: number;
  openTo: number;
  closeFrom: number;
  closeTo: number;
  openText?: string;
}

const contentOf = (p: Pair): Span => ({ from: p.openTo, to: p.closeFrom });
const lengthOf = (p: Pair) => p.closeTo - p.openFrom;

/** The selection carries the pair's format: it lies between the markers (a cursor may touch
 *  them), or it is a range that takes in markers of the pair and nothing outside it. A range
 *  over a whole span, markers and all, is what a first run leaves selected, so a second run
 *  finds the format there and takes it off instead of putting it on again around it. */
export function encloses(p: Pair, sel: Span): boolean {
  if (sel.from >= p.openTo && sel.to <= p.closeFrom) return true;
  return sel.from < sel.to && sel.from >= p.openFrom && sel.to <= p.closeTo;
}
const contains = encloses;

/** The selection is not empty and, formatting aside, takes in the pair's whole content. */
export function coversContent(state: EditorState, p: Pair, sel: Span): boolean {
  if (sel.from === sel.to) return false;
  const from = Math.max(sel.from, p.openTo);
  const to = Math.min(sel.to, p.closeFrom);
  if (to < from) return false;
  return stripInlineFormatting(state.sliceDoc(from, to)) === stripInlineFormatting(state.sliceDoc(p.openTo, p.closeFrom));
}

function markerOk(text: string, at: number, marker: string): boolean {
  if (isEscaped(text, at)) return false;
  if (marker.length === 1) {
    const c = marker;
    if (text[at - 1] === c || text[at + 1] === c) return false;
  }
  return true;
}

/** The first pair of marker M on the selection's line that encloses it. */
export function markerPairOnLine(state: EditorState, marker: string, sel: Span): Pair | null {
  const line = state.doc.lineAt(sel.from);
  if (sel.to > line.to) return null;
  const text = line.text;
  const len = marker.length;
  let pos = 0;
  for (;;) {
    let i = text.indexOf(marker, pos);
    while (i >= 0 && !markerOk(text, i, marker)) i = text.indexOf(marker, i + 1);
    if (i < 0) return null;
    let j = text.indexOf(marker, i + len);
    while (j >= 0 && !markerOk(text, j, marker)) j = text.indexOf(marker, j + 1);
    if (j < 0) return null;
    const p = { openFrom: line.from + i, openTo: line.from + i + len, closeFrom: line.from + j, closeTo: line.from + j + len };
    if (encloses(p, sel)) return p;
    pos = j + len;
  }
}

/** "==" (or "~~") pairs of every line that the span touches, empty ones included. */
export function runPairs(state: EditorState, marker: string, span: Span): Pair[] {
  const out: Pair[] = [];
  for (let n = state.doc.lineAt(span.from).number, last = state.doc.lineAt(span.to).number; n <= last; n++) {
    const line = state.doc.line(n);
    let open = -1;
    for (let i = line.text.indexOf(marker); i >= 0; i = line.text.indexOf(marker, i + marker.length)) {
      if (isEscaped(line.text, i)) continue;
      if (open < 0) open = i;
      else {
        out.push({ openFrom: line.from + open, openTo: line.from + open + 2, closeFrom: line.from + i, closeTo: line.from + i + 2 });
        open = -1;
      }
    }
  }
  return out;
}

/** Tag pairs of one name on every line that the span touches. */
export function tagPairs(state: EditorState, name: string, span: Span): Pair[] {
  const out: Pair[] = [];
  for (let n = state.doc.lineAt(span.from).number, last = state.doc.lineAt(span.to).number; n <= last; n++) {
    const line = state.doc.line(n);
    if (!line.text.toLowerCase().includes("<" + name)) continue;
    for (const p of scanTagPairs(line.text, name)) {
      out.push({
        openFrom: line.from + p.openFrom,
        openTo: line.from + p.openTo,
        closeFrom: line.from + p.closeFrom,
        closeTo: line.from + p.closeTo,
        openText: p.openText,
      });
    }
  }
  return out;
}

/** The shortest pair that contains the selection; the first found among equals. */
export function shortestContaining(pairs: readonly Pair[], sel: Span): Pair | null {
  let best: Pair | null = null;
  for (const p of pairs) if (contains(p, sel) && (!best || lengthOf(p) < lengthOf(best))) best = p;
  return best;
}

function nodePair(node: SyntaxNode): Pair | null {
  const first = node.firstChild;
  const last = node.lastChild;
  if (!first || !last || first === last || first.from === last.from) return null;
  if (first.name !== "EmphasisMark" || last.name !== "EmphasisMark") return null;
  return { openFrom: first.from, openTo: first.to, closeFrom: last.from, closeTo: last.to };
}

/** Pairs of every emphasis node of a name around the span's lines. */
export function syntaxPairs(state: EditorState, name: string, span: Span): Pair[] {
  const out: Pair[] = [];
  const from = state.doc.lineAt(span.from).from;
  const to = state.doc.lineAt(span.to).to;
  syntaxTree(state).iterate({
    from,
    to,
    mode: IterMode.IgnoreMounts,
    enter(ref) {
      if (ref.name !== name) return;
      const p = nodePair(ref.node);
      if (p) out.push(p);
    },
  });
  return out;
}

/** The shortest node of a name that covers the selection. */
export function enclosingNode(state: EditorState, name: string, sel: Span): SyntaxNode | null {
  const tree = syntaxTree(state);
  const starts = sel.from === sel.to ? [sel.from] : [sel.from, Math.max(sel.from, sel.to - 1)];
  let best: SyntaxNode | null = null;
  for (const pos of starts) {
    for (const side of [-1, 1] as const) {
      for (let n: SyntaxNode | null = tree.resolveInner(pos, side); n; n = n.parent) {
        if (n.name === name && n.from <= sel.from && n.to >= sel.to) {
          if (!best || n.to - n.from < best.to - best.from) best = n;
          break;
        }
      }
    }
  }
  return best;
}

export function enclosingSyntaxPair(state: EditorState, name: string, sel: Span): Pair | null {
  const node = enclosingNode(state, name, sel);
  return node ? nodePair(node) : null;
}

export { contentOf };
