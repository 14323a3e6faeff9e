// Fenced code blocks found line by line, without the syntax tree, so every line pass of
// the preview can stay out of code even where the tree has not reached yet.
// The scan is a small state machine whose state at a line start is either "outside" or
// "in the block opened by fence F". Where a rescan after an edit is outside at a line the
// previous result was outside at too, everything below is the previous result, moved.
import type { ChangeSet, Text } from "@codemirror/state";
import { changedSpan } from "./changedSpan";

export interface FencedBlock {
  /** Start of the opening line. */
  from: number;
  /** End of the closing line, or of the document when the block is not closed. */
  to: number;
  closed: boolean;
  /** Kept as it was when the block only moved (set by the code-block pass). */
  exit?: boolean;
}

const openingLine = /^(\s*)(`{3,}|~{3,})[ \t]*([A-Za-z0-9_#+.-]*)\s*$/;

export interface OpeningLine {
  /** The leading white space and the fence. */
  prefix: string;
  fence: string;
  /** The language word, "" when there is none. */
  word: string;
}

export function readOpeningLine(text: string): OpeningLine | null {
  const m = openingLine.exec(text);
  return m ? { prefix: m[1] + m[2], fence: m[2], word: m[3] } : null;
}

/** Whether a line closes a block opened by `fence`: only the fence's character, at least as many. */
function closes(text: string, fence: string): boolean {
  const ch = fence.charCodeAt(0);
  // Most code lines start with something else: they need no trimmed copy.
  let i = 0;
  while (i < text.length && (text.charCodeAt(i) === 32 || text.charCodeAt(i) === 9)) i++;
  const first = text.charCodeAt(i);
  if (first !== ch && first > 32 && first < 128) return false;
  const t = text.trim();
  if (t.length < fence.length) return false;
  for (let k = 0; k < t.length; k++) if (t.charCodeAt(k) !== ch) return false;
  return true;
}

const mayOpen = (text: string) => text.includes("`") || text.includes("~");

/**
 * Scans from line `first` on. `synced(lineFrom)` is asked at every line start reached
 * outside a block; when it answers true the scan stops there and reports that line.
 * Lines come from the text's own line strings: nothing is copied per line.
 */
function scan(doc: Text, first: number, synced: (lineFrom: number, lineNo: number) => boolean): { blocks: FencedBlock[]; stoppedAt: number | null } {
  const blocks: FencedBlock[] = [];
  let fence: string | null = null;
  let openFrom = 0;
  let pos = doc.line(first).from;
  let n = first;
  for (const lines = doc.iterLines(first); !lines.next().done; n++) {
    const text = lines.value;
    const from = pos;
    pos += text.length + 1;
    if (fence === null) {
      if (synced(from, n)) return { blocks, stoppedAt: from };
      const open = mayOpen(text) ? readOpeningLine(text) : null;
      if (open) {
        fence = open.fence;
        openFrom = from;
      }
    } else if (closes(text, fence)) {
      blocks.push({ from: openFrom, to: pos - 1, closed: true });
      fence = null;
    }
  }
  if (fence !== null) blocks.push({ from: openFrom, to: doc.length, closed: false });
  return { blocks, stoppedAt: null };
}

/** All fenced blocks of a text, in order. */
export function findFencedBlocks(doc: Text): FencedBlock[] {
  return scan(doc, 1, () => false).blocks;
}

/**
 * The blocks of `doc` after `changes`, given the blocks of the text before them. Rescans
 * from the block (or line) of the first change until the scan agrees with the old result
 * again; always equal to `findFencedBlocks(doc)`.
 */
export function updateFencedBlocks(before: readonly FencedBlock[], changes: ChangeSet, doc: Text): FencedBlock[] {
  if (changes.empty) return before as FencedBlock[];
  const { fromA, toB } = changedSpan(changes);
  // The rescan starts outside any block: at the block holding the first change, if any.
  let startA = fromA;
  let keep = 0;
  for (; keep < before.length && before[keep].to < fromA; keep++);
  if (keep < before.length && before[keep].from <= fromA) startA = before[keep].from;
  const startLine = doc.lineAt(startA).number; // the text before fromA is unchanged
  // The old blocks from there on, moved: where the rescan is outside all of them again,
  // below the last change, the old scan was outside too and the rest is the old result.
  const old: FencedBlock[] = [];
  for (let i = keep; i < before.length; i++) {
    const b = before[i];
    old.push({ ...b, from: changes.mapPos(b.from, 1), to: b.closed ? changes.mapPos(b.to, 1) : doc.length });
  }
  const lastLine = doc.lineAt(toB).number;
  let next = 0;
  const synced = (lineFrom: number, lineNo: number) => {
    if (lineNo <= lastLine) return false;
    while (next < old.length && old[next].to < lineFrom) next++;
    return next >= old.length || old[next].from >= lineFrom;
  };
  const { blocks, stoppedAt } = scan(doc, startLine, synced);
  const out = before.slice(0, keep).concat(blocks);
  if (stoppedAt !== null) for (const b of old) if (b.from >= stoppedAt) out.push(b);
  return out;
}
