// Fenced code blocks found line by line, without the syntax tree, so every line pass of
// the preview can stay out of code even where the tree has not reached yet.
// The scan is a small state machine whose state at a line start is either "outside" or
// "in the block opened by fence F". Where a rescan after an edit is outside at a line the
// previous result was outside at too, everything below is the previous result, moved.
// A held line (syntax/heldFence.ts: bare tildes holding the cursor) opens no block; the
// callers take it from the tree, so the blocks are those of the parse. Of the containers the
// scan knows quotes: a block opened after quote marks takes lines with as many marks and
// ends, unclosed, at the first line with fewer.
import type { ChangeSet, Text } from "@codemirror/state";
import { FencedBlockMark, type FencedBlock, type FencedBlockSet } from "../preview/hooks";
import { changedSpan } from "./changedSpan";
import { closesFence, quoteMarks, readOpeningLine, type OpeningLine } from "./fenceLines";

// A block runs from the start of its opening line to the end of its closing line, or of the
// document when it is not closed.
export type { FencedBlock };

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
        if (closesFence(quote ? text.slice(quote.length) : text, fence)) {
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
