// Inline and display math between dollar signs, found left to right over the whole text.
// A backslash passes over the character after it; "$$" opens display math, closed by the
// next "$$"; "$" followed by a non-space opens inline math, closed on the same line by the
// next "$" that follows a non-space and is followed by neither a digit nor another "$", so
// prices ("$5 and $10") stay text. An opener without a closer is a plain character.
// The scan keeps no state across a line start other than "inside a span or not", so after
// an edit it restarts at a line start and stops where it is outside every old span again.
import { RangeSet, RangeValue, type ChangeSet, type Text } from "@codemirror/state";
import { changedSpan } from "./changedSpan";

/** A stretch the scan consumed as math, blank or not. */
interface MathSpan {
  from: number;
  to: number;
  display: boolean;
}

export interface MathRange extends MathSpan {
  tex: string;
}

interface MathScan {
  spans: MathSpan[];
  /** Display openers that found no closer: a later "$$" anywhere would close them. */
  unclosed: number[];
}

const DOLLAR = 36;
const BACKSLASH = 92;
const NEWLINE = 10;

// White space by the inline rule: what may not stand inside a formula's dollar signs.
const isSpace = (c: number) => c === 32 || c === 9 || c === NEWLINE || c === 13 || c === 12 || c === 11;
const isDigit = (c: number) => c >= 48 && c <= 57;

interface Window {
  text: string;
  base: number;
  /** The window reaches the end of the document. */
  complete: boolean;
}

const ranOut = Symbol("ran out");

/** The next of one character at or after `from`, remembered while the scan stays between
 *  where it looked from and what it found (a scan that steps back looks again). */
class Seek {
  private from = 1;
  private at = 0;
  constructor(
    private readonly text: string,
    private readonly ch: string,
  ) {}
  next(from: number): number {
    if (from < this.from || from > this.at) {
      const i = this.text.indexOf(this.ch, from);
      this.from = from;
      this.at = i < 0 ? this.text.length : i;
    }
    return this.at;
  }
}

/**
 * Scans `w` from its start. At every line start after `syncAfter` reached outside a span,
 * `synced` may stop the scan. Gives `ranOut` when the window ends before the answer does.
 * The scan jumps from one "$", backslash or (where it may stop) line break to the next,
 * as found by indexOf: it neither steps through nor copies the characters in between.
 */
function scanWindow(w: Window, syncAfter: number, synced: (pos: number) => boolean): { scan: MathScan; stoppedAt: number | null } | typeof ranOut {
  const { text, base, complete } = w;
  const len = text.length;
  const spans: MathSpan[] = [];
  const unclosed: number[] = [];
  const dollar = new Seek(text, "$");
  const slash = new Seek(text, "\\");
  const newline = new Seek(text, "\n");
  // Line starts matter only where the scan may stop.
  const firstStop = Math.max(0, syncAfter - base);
  // Where a display search failed: one from further on fails too once it is in step with it.
  let noCloserFrom = Infinity;
  let i = 0;
  while (i < len) {
    if (i > 0 && text.charCodeAt(i - 1) === NEWLINE && base + i > syncAfter && synced(base + i)) {
      return { scan: { spans, unclosed }, stoppedAt: base + i };
    }
    const d = dollar.next(i);
    const b = slash.next(i);
    const nl = firstStop < len ? newline.next(Math.max(i, firstStop)) : len;
    const k = Math.min(d, b, nl);
    if (k >= len) break;
    if (k === nl) {
      i = k + 1;
      continue;
    }
    if (k === b) {
      i = k + 2;
      continue;
    }
    i = k;
    if (i + 1 >= len && !complete) return ranOut;
    const display = text.charCodeAt(i + 1) === DOLLAR;
    if (!display && (i + 1 >= len || isSpace(text.charCodeAt(i + 1)))) {
      i++;
      continue;
    }
    const start = i + (display ? 2 : 1);
    let close = -1;
    let j = start;
    if (display) {
      while (j < len) {
        if (j > noCloserFrom && j > start && text.charCodeAt(j - 1) !== BACKSLASH) break;
        const next = Math.min(dollar.next(j), slash.next(j));
        // Every position up to `next` is an ordinary character after an ordinary one: the
        // first of them past the failed search's start is where a step-by-step scan stops.
        const past = Math.max(j + 1, noCloserFrom + 1);
        if (past <= Math.min(next, len - 1)) {
          j = past;
          break;
        }
        if (next >= len) {
          j = len;
          break;
        }
        j = next;
        if (text.charCodeAt(j) === BACKSLASH) j += 2;
        else if (text.charCodeAt(j + 1) === DOLLAR) {
          close = j;
          break;
        } else j++;
      }
    } else {
      while (j < len) {
        const next = Math.min(dollar.next(j), slash.next(j), newline.next(j));
        if (next >= len) {
          j = len;
          break;
        }
        j = next;
        const c = text.charCodeAt(j);
        // An escaped line break ends the line all the same: inline math never spans two.
        if (c === BACKSLASH && text.charCodeAt(j + 1) !== NEWLINE) j += 2;
        else if (c === NEWLINE || c === BACKSLASH) break;
        else if (text.charCodeAt(j + 1) === DOLLAR) j++;
        else if (j + 1 >= len && !complete) return ranOut;
        else if (!isSpace(text.charCodeAt(j - 1)) && !isDigit(text.charCodeAt(j + 1))) {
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
function spanTex(text: string, span: MathSpan, offset = 0): string {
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

/** A span in the editor's index; the index moves with edits without copying every span. */
export class MathSpanMark extends RangeValue {
  constructor(readonly display: boolean) {
    super();
  }
  eq(other: MathSpanMark) {
    return other.display === this.display;
  }
  static inline = new MathSpanMark(false);
  static display = new MathSpanMark(true);
}

export interface MathIndex {
  spans: RangeSet<MathSpanMark>;
  unclosed: number[];
}

const markOf = (s: MathSpan) => (s.display ? MathSpanMark.display : MathSpanMark.inline).range(s.from, s.to);

export function indexMathScan(scan: MathScan): MathIndex {
  return { spans: RangeSet.of(scan.spans.map(markOf)), unclosed: scan.unclosed };
}

export function listMathIndex(index: MathIndex): MathScan {
  const spans: MathSpan[] = [];
  for (let c = index.spans.iter(); c.value; c.next()) spans.push({ from: c.from, to: c.to, display: c.value.display });
  return { spans, unclosed: index.unclosed };
}

function strictlyInside(spans: RangeSet<MathSpanMark>, pos: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  spans.between(pos, pos, (from, to) => {
    if (from < pos && to > pos) {
      found = { from, to };
      return false;
    }
  });
  return found;
}

/**
 * The index of `doc` after `changes`, given the index of the text before them; always
 * holds `scanMath(doc.toString())`, but reads only from the line of the first change (or an
 * earlier opener it could close) until the scan agrees with the old one again.
 */
export function updateMathIndex(before: MathIndex, changes: ChangeSet, doc: Text): MathIndex {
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
  const moved = before.spans.map(changes);
  const syncAfter = doc.lineAt(toB).to;
  const synced = (pos: number) => !strictlyInside(moved, pos);
  for (let size = 8192; ; size *= 2) {
    const end = Math.min(doc.length, start + size);
    const r = scanWindow({ text: doc.sliceString(start, end), base: start, complete: end === doc.length }, syncAfter, synced);
    if (r === ranOut) continue;
    const { scan, stoppedAt } = r;
    const stop = stoppedAt ?? doc.length + 1;
    // The old spans from `start` to the stop are the ones scanned again.
    const spans = moved.update({
      filter: (from) => from < start || from >= stop,
      filterFrom: start,
      filterTo: Math.min(stop, doc.length),
      add: scan.spans.map(markOf),
    });
    const unclosed = before.unclosed.filter((u) => u < start).concat(scan.unclosed);
    if (stoppedAt !== null) {
      for (const u of before.unclosed) {
        const at = changes.mapPos(u, 1);
        if (u >= start && at >= stoppedAt) unclosed.push(at);
      }
    }
    return { spans, unclosed };
  }
}
