// Inline and display math between dollar signs, found left to right over the whole text.
// A backslash passes over the character after it; "$$" opens display math, closed by the
// next "$$"; "$" opens inline math, closed by the next "$" not followed by another one on
// the same line. An opener without a closer is a plain character.
// The scan keeps no state across a line start other than "inside a span or not", so after
// an edit it restarts at a line start and stops where it is outside every old span again.
import type { ChangeSet, Text } from "@codemirror/state";
import { changedSpan } from "./changedSpan";

/** A stretch the scan consumed as math, blank or not. */
export interface MathSpan {
  from: number;
  to: number;
  display: boolean;
}

export interface MathRange extends MathSpan {
  tex: string;
}

export interface MathScan {
  spans: MathSpan[];
  /** Display openers that found no closer: a later "$$" anywhere would close them. */
  unclosed: number[];
}

const DOLLAR = 36;
const BACKSLASH = 92;
const NEWLINE = 10;

interface Window {
  text: string;
  base: number;
  /** The window reaches the end of the document. */
  complete: boolean;
}

const ranOut = Symbol("ran out");

/**
 * Scans `w` from its start. At every line start after `syncAfter` reached outside a span,
 * `synced` may stop the scan. Gives `ranOut` when the window ends before the answer does.
 */
function scanWindow(
  w: Window,
  syncAfter: number,
  synced: (pos: number) => boolean,
): { scan: MathScan; stoppedAt: number | null } | typeof ranOut {
  const { text, base, complete } = w;
  const len = text.length;
  const spans: MathSpan[] = [];
  const unclosed: number[] = [];
  // Where a display search failed: one from further on fails too once it is in step with it.
  let noCloserFrom = Infinity;
  let i = 0;
  while (i < len) {
    if (i > 0 && text.charCodeAt(i - 1) === NEWLINE && base + i > syncAfter && synced(base + i)) {
      return { scan: { spans, unclosed }, stoppedAt: base + i };
    }
    const c = text.charCodeAt(i);
    if (c === BACKSLASH) {
      i += 2;
      continue;
    }
    if (c !== DOLLAR) {
      i++;
      continue;
    }
    const display = text.charCodeAt(i + 1) === DOLLAR;
    const start = i + (display ? 2 : 1);
    let close = -1;
    let j = start;
    if (display) {
      while (j < len) {
        if (j > noCloserFrom && j > start && text.charCodeAt(j - 1) !== BACKSLASH) break;
        const d = text.charCodeAt(j);
        if (d === BACKSLASH) j += 2;
        else if (d === DOLLAR && text.charCodeAt(j + 1) === DOLLAR) {
          close = j;
          break;
        } else j++;
      }
    } else {
      while (j < len) {
        const d = text.charCodeAt(j);
        if (d === BACKSLASH) j += 2;
        else if (d === NEWLINE) break;
        else if (d === DOLLAR && text.charCodeAt(j + 1) !== DOLLAR) {
          close = j;
          break;
        } else j++;
      }
    }
    // A closer right at the window's end may be the first half of "$$".
    if (!complete && (j >= len || (close >= 0 && close + 1 >= len))) return ranOut;
    if (close < 0) {
      if (display) {
        unclosed.push(base + i);
        noCloserFrom = Math.min(noCloserFrom, start);
      }
      i++;
      continue;
    }
    const end = close + (display ? 2 : 1);
    spans.push({ from: base + i, to: base + end, display });
    i = end;
  }
  if (!complete) return ranOut;
  return { scan: { spans, unclosed }, stoppedAt: null };
}

/** The math spans of a whole text. */
export function scanMath(text: string): MathScan {
  const r = scanWindow({ text, base: 0, complete: true }, Infinity, () => false);
  return (r as { scan: MathScan }).scan;
}

/** A span's TeX: the text between its delimiters. */
export function spanTex(text: string, span: MathSpan, offset = 0): string {
  const d = span.display ? 2 : 1;
  return text.slice(span.from + d - offset, span.to - d - offset);
}

/**
 * The math ranges of a text: its spans whose TeX is not blank and that do not lie wholly
 * inside one code range (inline code, fenced or indented code).
 */
export function findMathRanges(text: string, codeRanges: readonly { from: number; to: number }[] = []): MathRange[] {
  const out: MathRange[] = [];
  for (const s of scanMath(text).spans) {
    const tex = spanTex(text, s);
    if (!tex.trim() || codeRanges.some((c) => c.from <= s.from && s.to <= c.to)) continue;
    out.push({ ...s, tex });
  }
  return out;
}

const strictlyInside = (spans: readonly MathSpan[], pos: number) => {
  // Spans are sorted and disjoint: binary search for the last one starting before pos.
  let lo = 0;
  let hi = spans.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (spans[mid].from < pos) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found >= 0 && spans[found].to > pos ? spans[found] : null;
};

/**
 * The scan of `doc` after `changes`, given the scan of the text before them; always equal
 * to `scanMath(doc.toString())`, but reads only from the line of the first change (or an
 * earlier opener it could close) until the scan agrees with the old one again.
 */
export function updateMathScan(before: MathScan, changes: ChangeSet, doc: Text): MathScan {
  if (changes.empty) return before;
  const { fromA, toB } = changedSpan(changes);
  // Restart at a line start the old scan passed outside any span, no later than the
  // first change or than an unclosed opener that text further on could now close.
  let start = fromA;
  if (before.unclosed.length && before.unclosed[0] < start) start = before.unclosed[0];
  for (;;) {
    const lineStart = doc.lineAt(start).from; // the text before fromA is unchanged
    const around = strictlyInside(before.spans, lineStart);
    start = around ? around.from : lineStart;
    if (!around) break;
  }
  const keptSpans = before.spans.filter((s) => s.to <= start);
  const keptUnclosed = before.unclosed.filter((u) => u < start);
  const moved = (s: MathSpan): MathSpan => ({ from: changes.mapPos(s.from, 1), to: changes.mapPos(s.to, 1), display: s.display });
  const oldSpans = before.spans.filter((s) => s.to > start).map(moved);
  const syncAfter = doc.lineAt(toB).to;
  const synced = (pos: number) => !strictlyInside(oldSpans, pos);
  for (let size = 8192; ; size *= 2) {
    const end = Math.min(doc.length, start + size);
    const r = scanWindow({ text: doc.sliceString(start, end), base: start, complete: end === doc.length }, syncAfter, synced);
    if (r === ranOut) continue;
    const { scan, stoppedAt } = r;
    const spans = keptSpans.concat(scan.spans);
    const unclosed = keptUnclosed.concat(scan.unclosed);
    if (stoppedAt !== null) {
      for (const s of oldSpans) if (s.from >= stoppedAt) spans.push(s);
      for (const u of before.unclosed) {
        const at = changes.mapPos(u, 1);
        if (u >= start && at >= stoppedAt) unclosed.push(at);
      }
    }
    return { spans, unclosed };
  }
}
