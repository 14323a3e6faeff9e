// Fenced code blocks found line by line, without the syntax tree, so every line pass of
// the preview can stay out of code even where the tree has not reached yet.
// The scan is a small state machine whose state at a line start is either "outside" or
// "in the block opened by fence F". Where a rescan after an edit is outside at a line the
// previous result was outside at too, everything below is the previous result, moved.
// A held line (syntax/heldFence.ts: bare tildes holding the cursor) opens no block; the
// callers take it from the tree, so the blocks are those of the parse.
import type { ChangeSet, Text } from "@codemirror/state";
import { FencedBlockMark, type FencedBlock, type FencedBlockSet } from "../preview/hooks";
import { changedSpan } from "./changedSpan";

// A block runs from the start of its opening line to the end of its closing line, or of the
// document when it is not closed.
export type { FencedBlock };

// The fence rules of the Markdown grammar: three or more backticks or tildes, and after
// backticks no further backtick on the line. The rest of the line is the info string,
// whatever it holds; its first word is the language word when it is one. A closing line is
// the fence's character at least as many times, then only spaces or tabs, indented less than
// four columns past the container's text. Of the containers the scan knows quotes: a block
// opened after quote marks takes lines with as many marks and ends, unclosed, at the first
// line with fewer. Lists it does not see: an opening line indented four or more columns is
// taken as a fence in a list item whose text starts there.
const fenceLine = /^([ \t]*)(`{3,}|~{3,})(.*)$/;
const languageWord = /^[A-Za-z0-9_#+.-]+$/;

/** Columns of leading spaces and tabs (a tab runs to the next multiple of four). */
function indentOf(text: string): { columns: number; length: number } {
  let columns = 0;
  let i = 0;
  for (; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    if (ch === 32) columns++;
    else if (ch === 9) columns += 4 - (columns % 4);
    else break;
  }
  return { columns, length: i };
}

/** Up to `most` quote marks at a line's start (each: up to three spaces, ">", one optional
 *  space): how many, and where the text after them starts. */
export function quoteMarks(text: string, most = Infinity): { depth: number; length: number } {
  let depth = 0;
  let length = 0;
  while (depth < most) {
    let i = length;
    while (i < text.length && i - length < 3 && text.charCodeAt(i) === 32) i++;
    if (text.charCodeAt(i) !== 62) break;
    i++;
    if (text.charCodeAt(i) === 32) i++;
    depth++;
    length = i;
  }
  return { depth, length };
}

export interface OpeningLine {
  /** The quote marks, the leading white space and the fence. */
  prefix: string;
  fence: string;
  /** The language word, "" when there is none. */
  word: string;
  /** The column the block's container text starts at, as far as the line tells. */
  base: number;
  /** The quote marks the block's lines start with. */
  depth: number;
}

export function readOpeningLine(text: string): OpeningLine | null {
  const quote = quoteMarks(text);
  const m = fenceLine.exec(quote.length ? text.slice(quote.length) : text);
  if (!m) return null;
  const [, lead, fence, rest] = m;
  if (fence[0] === "`" && rest.includes("`")) return null;
  const first = rest.trim().split(/[ \t]/)[0];
  const columns = indentOf(lead).columns;
  return {
    prefix: text.slice(0, quote.length) + lead + fence,
    fence,
    word: languageWord.test(first) ? first : "",
    base: columns < 4 ? 0 : columns,
    depth: quote.depth,
  };
}

/** Whether a line closes the block `open` opened, given the text after its quote marks. */
function closes(text: string, open: OpeningLine): boolean {
  const ch = open.fence.charCodeAt(0);
  const { columns, length: start } = indentOf(text);
  if (columns - open.base >= 4 || text.charCodeAt(start) !== ch) return false;
  let i = start;
  while (i < text.length && text.charCodeAt(i) === ch) i++;
  if (i - start < open.fence.length) return false;
  for (; i < text.length; i++) if (text.charCodeAt(i) !== 32 && text.charCodeAt(i) !== 9) return false;
  return true;
}

const mayOpen = (text: string) => text.includes("`") || text.includes("~");

/**
 * Scans from line `first` on. `synced(lineFrom)` is asked at every line start reached
 * outside a block; when it answers true the scan stops there and reports that line.
 * Lines come from the text's own line strings: nothing is copied per line.
 */
function scan(
  doc: Text,
  first: number,
  synced: (lineFrom: number, lineNo: number) => boolean,
  held: number | null,
): { blocks: FencedBlock[]; stoppedAt: number | null } {
  const blocks: FencedBlock[] = [];
  let fence: OpeningLine | null = null;
  let openFrom = 0;
  let pos = doc.line(first).from;
  let n = first;
  for (const lines = doc.iterLines(first); !lines.next().done; n++) {
    const text = lines.value;
    const from = pos;
    pos += text.length + 1;
    if (fence !== null) {
      const quote = fence.depth ? quoteMarks(text, fence.depth) : null;
      if (!quote || quote.depth === fence.depth) {
        if (closes(quote ? text.slice(quote.length) : text, fence)) {
          blocks.push({ from: openFrom, to: pos - 1, closed: true });
          fence = null;
        }
        continue;
      }
      // The quote ends, and the block with it.
      blocks.push({ from: openFrom, to: from - 1, closed: false });
      fence = null;
    }
    if (synced(from, n)) return { blocks, stoppedAt: from };
    const open = from !== held && mayOpen(text) ? readOpeningLine(text) : null;
    if (open) {
      fence = open;
      openFrom = from;
    }
  }
  if (fence !== null) blocks.push({ from: openFrom, to: doc.length, closed: false });
  return { blocks, stoppedAt: null };
}

/** All fenced blocks of a text, in order; `held` is the start of the held line, if any. */
export function findFencedBlocks(doc: Text, held: number | null = null): FencedBlock[] {
  return scan(doc, 1, () => false, held).blocks;
}

/**
 * The blocks of `doc` after `changes`, given the blocks of the text before them. Rescans
 * from the block (or line) of the first change until the scan agrees with the old result
 * again; always holds `findFencedBlocks(doc, held)`. `heldBefore` is the held line of the old
 * result, moved into the new text: where it differs from `held`, both lines count as changed.
 * Blocks found again carry no exit rule; the rest keep theirs. `rescanned` is where the
 * blocks were found again, in the new text.
 */
export function updateFencedBlocks(
  before: FencedBlockSet,
  changes: ChangeSet,
  doc: Text,
  held: number | null = null,
  heldBefore: number | null = held,
): { blocks: FencedBlockSet; rescanned: { from: number; to: number } | null } {
  const reread = held === heldBefore ? [] : [held, heldBefore].filter((at): at is number => at !== null);
  if (changes.empty && !reread.length) return { blocks: before, rescanned: null };
  // The old blocks, moved: where the rescan is outside all of them again, below the last
  // change, the old scan was outside too and the rest is the old result.
  const moved = before.map(changes);
  // The rescan starts outside any block: at the block holding the first change, if any.
  let start = doc.length;
  let last = 0;
  if (!changes.empty) {
    const { fromA, toB } = changedSpan(changes);
    let startA = fromA;
    // A quoted block ends before the first line without its marks: a change on that line can
    // extend it. The text before fromA is unchanged, so is the start of its line.
    const lineA = doc.lineAt(fromA).from;
    before.between(Math.max(0, lineA - 1), fromA, (from) => void (startA = Math.min(startA, from)));
    start = doc.lineAt(startA).from; // the text before fromA is unchanged
    last = toB;
  }
  for (const at of reread) {
    let from = at;
    moved.between(at, at, (f) => void (from = Math.min(from, f)));
    start = Math.min(start, doc.lineAt(from).from);
    last = Math.max(last, doc.lineAt(at).to);
  }
  const startLine = doc.lineAt(start).number;
  const lastLine = doc.lineAt(last).number;
  const old = moved.iter(start);
  const synced = (lineFrom: number, lineNo: number) => {
    if (lineNo <= lastLine) return false;
    while (old.value && old.to < lineFrom) old.next();
    return !old.value || old.from >= lineFrom;
  };
  const { blocks, stoppedAt } = scan(doc, startLine, synced, held);
  const stop = stoppedAt ?? doc.length + 1;
  const updated = moved.update({
    filter: (from) => from < start || from >= stop,
    filterFrom: start,
    filterTo: Math.min(stop, doc.length),
    add: blocks.map(FencedBlockMark.of),
  });
  return { blocks: updated, rescanned: { from: start, to: Math.min(stop, doc.length) } };
}
