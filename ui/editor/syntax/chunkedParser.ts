// A Markdown parser for long notes that reparses only the region an edit touched.
//
// The document is cut into chunks at lines where no Markdown block can be open: a line
// that starts in column 0 with something other than a list marker, right after a blank
// line, where the chunk before ends with no node covering that blank line. Each chunk is
// parsed on its own by the wrapped parser, and the document tree is the chunk trees side
// by side (as anonymous nodes in anonymous groups, so cursors and node navigation see one
// flat document).
// An edit then reparses the chunks it changed and reuses every other chunk tree as is,
// instead of rebuilding and rescanning the whole tree as the stock incremental parse does.
// The chunks stand in groups, and a group the edit left alone is taken over whole, at its new
// place: a key typed in a long note handles the chunks of one group, not every chunk after it.
// The edited blocks get a chunk of their own, so the next key typed there reparses only
// them; and the chunk cut short where the editor stops parsing a long note is reused by the
// next parse told to stop at the same place.
//
// Why such a cut changes nothing: after a blank line, a column-0 line closes paragraphs,
// quotes, tables and indented code, cannot continue a list item (its content is indented)
// and, not being a list marker, cannot add an item to a loose list. What could still
// run on (an unclosed fence, an unfinished HTML or comment block) covers the blank line
// in the chunk's own parse, and then the chunk is made longer until it ends cleanly.
import { NodeType, Parser, Tree, type Input, type PartialParse, type TreeFragment } from "@lezer/common";
import { reparseTableRow } from "./tableRows";

/** Smallest chunk the parser cuts when it is free to choose. */
const MIN_CHUNK = 512;
/** Fewest chunks in a group of a document tree's chunks. */
const MIN_GROUP = 32;

/** A chunk's place comes from the group or the parse that holds it, so the same chunk serves
 *  every later tree, wherever an edit before it moved it. */
interface Chunk {
  tree: Tree;
  /** Ends with a blank line that no node covers, so what follows may start a chunk. */
  clean: boolean;
  /** Parsed to its end (not cut short by stopAt). */
  complete: boolean;
  /** Of a chunk cut short: where its parse was told to stop, from its start. */
  stop?: number;
}

/** Chunks side by side, with their starts from the group's start. `tree` is the group's node
 *  in the document tree (null when the document tree holds the chunks themselves). */
interface Group {
  tree: Tree | null;
  chunks: Chunk[];
  positions: number[];
  length: number;
  /** Every chunk is complete, clean and not empty, so the group can be taken over whole. */
  whole: boolean;
}

/** A chunk or a group at its place in the text being parsed. */
type Piece = { from: number; chunk: Chunk; group?: undefined } | { from: number; group: Group; chunk?: undefined };

const pieceEnd = (p: Piece) => p.from + (p.group ? p.group.length : p.chunk.tree.length);

/** The groups of a document tree made here, where each starts, and the chunks before each. */
class Layout {
  readonly counts: number[] = [];
  readonly length: number;
  constructor(
    readonly groups: readonly Group[],
    readonly starts: readonly number[],
  ) {
    let count = 0;
    for (const g of groups) {
      this.counts.push(count);
      count += g.chunks.length;
    }
    this.length = count;
  }
  /** The group that holds the i-th chunk. */
  groupOf(i: number): number {
    return lowerBound(this.groups.length, (g) => this.counts[g] > i) - 1;
  }
  fromOf(i: number): number {
    const g = this.groupOf(i);
    return this.starts[g] + this.groups[g].positions[i - this.counts[g]];
  }
  chunk(i: number): Chunk {
    const g = this.groupOf(i);
    return this.groups[g].chunks[i - this.counts[g]];
  }
}

/** The chunks of every document tree this parser made, in their groups, in document order. */
const layoutOf = new WeakMap<Tree, Layout>();

/** The chunk trees of a document tree made here that overlap [from, to), with their
 *  start positions; null for any other tree. Walking one chunk instead of the whole
 *  document keeps work on the visible part of a long note local to it. */
export function chunksIn(tree: Tree, from: number, to: number): { from: number; tree: Tree }[] | null {
  const layout = layoutOf.get(tree);
  if (!layout) return null;
  const { groups, starts } = layout;
  const out: { from: number; tree: Tree }[] = [];
  for (let g = lowerBound(groups.length, (k) => starts[k] + groups[k].length > from); g < groups.length && starts[g] < to; g++) {
    const { chunks, positions } = groups[g];
    for (let i = 0; i < chunks.length; i++) {
      const at = starts[g] + positions[i];
      if (at >= to) break;
      if (at + chunks[i].tree.length > from) out.push({ from: at, tree: chunks[i].tree });
    }
  }
  return out;
}

/** The chunk groups of a document tree made here, in document order, with where each starts;
 *  null for any other tree. A group that an edit left alone is the same object (`key`) in the
 *  next tree, with the same text at its new place, so what is read from its chunks can be kept
 *  by it: a key typed in a long note then reads one group again, not every chunk. */
export function chunkGroups(tree: Tree): { key: object; from: number; chunks(): { from: number; tree: Tree }[] }[] | null {
  const layout = layoutOf.get(tree);
  if (!layout) return null;
  return layout.groups.map((group, g) => {
    const from = layout.starts[g];
    return { key: group, from, chunks: () => group.chunks.map((c, i) => ({ from: from + group.positions[i], tree: c.tree })) };
  });
}

/** How much of a line decides whether it may open a chunk (a list marker fits in it). */
const OPENER_LENGTH = 16;
const listMarker = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const blankThenLine = /\n[ \t]*\n(?=\S)/g;

export class ChunkedParser extends Parser {
  constructor(
    private readonly inner: Parser,
    private readonly minChunk = MIN_CHUNK,
  ) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const whole = ranges.length === 1 && ranges[0].from === 0 && ranges[0].to === input.length;
    if (!whole || input.length < 2 * this.minChunk) {
      // The wrapped parser's own reuse expects its own tree shape.
      return this.inner.createParse(
        input,
        fragments.filter((f) => !layoutOf.has(f.tree)),
        ranges,
      );
    }
    return new ChunkedParse(this.inner, input, fragments, this.minChunk);
  }
}

interface Reusable {
  from: number;
  to: number;
  chunk: Chunk;
  /** The text just after the chunk is unchanged too, so the line there still opens a chunk. */
  nextKept: boolean;
}

/** Old chunks whose text the fragments keep unchanged, in new-document positions and in order,
 *  read where asked: a long note has over a thousand chunks and a key reuses nearly all of
 *  them, so listing them all on every key would cost more than the parse of the edit. */
class ReusableChunks {
  /** Per fragment of a tree made here: its chunks [first, end) lie inside it. */
  private readonly spans: { fragment: TreeFragment; layout: Layout; first: number; end: number; start: number }[] = [];
  readonly length: number;
  private span = 0;

  constructor(fragments: readonly TreeFragment[]) {
    let count = 0;
    const kept = fragments.filter((f) => layoutOf.has(f.tree)).sort((a, b) => a.from - b.from);
    for (const fragment of kept) {
      const layout = layoutOf.get(fragment.tree)!;
      const { offset } = fragment;
      // The first chunk that starts in the fragment, and the first after it that ends past it.
      const first = lowerBound(layout.length, (i) => layout.fromOf(i) - offset >= fragment.from);
      const end = lowerBound(layout.length, (i) => layout.fromOf(i) - offset + layout.chunk(i).tree.length > fragment.to);
      if (end <= first) continue;
      this.spans.push({ fragment, layout, first, end, start: count });
      count += end - first;
    }
    this.length = count;
  }

  /** The k-th reusable chunk. */
  at(k: number): Reusable {
    const { fragment, layout, first, start } = this.spanOf(k);
    const chunk = layout.chunk(first + k - start);
    const from = layout.fromOf(first + k - start) - fragment.offset;
    const to = from + chunk.tree.length;
    return { from, to, chunk, nextKept: to + OPENER_LENGTH <= fragment.to };
  }

  /** Hands `out` the reusable chunks from the k-th on, at their new place, while each starts
   *  where the one before ended (at `pos` first) and before `stop`, lies in the same fragment
   *  with unchanged text after it, and is complete and clean: chunks that a key far away left
   *  alone go in at once, a group of them as the group. Returns how many it took. */
  takeRun(k: number, pos: number, stop: number | null, out: Piece[]): number {
    if (k >= this.length) return 0;
    const { fragment, layout, first, end, start } = this.spanOf(k);
    const offset = fragment.offset;
    let taken = 0;
    for (let i = first + k - start; i < end;) {
      const g = layout.groupOf(i);
      const group = layout.groups[g];
      const j = i - layout.counts[g];
      const from = layout.starts[g] + group.positions[j] - offset;
      if (from !== pos) break;
      const count = group.chunks.length;
      if (j === 0 && group.tree && group.whole && i + count <= end) {
        const to = from + group.length;
        const lastFrom = from + group.positions[count - 1];
        if ((stop === null || lastFrom < stop) && to + OPENER_LENGTH <= fragment.to) {
          out.push({ from, group });
          pos = to;
          i += count;
          taken += count;
          continue;
        }
      }
      const chunk = group.chunks[j];
      const to = from + chunk.tree.length;
      if (to <= from || (stop !== null && from >= stop) || !chunk.complete || !chunk.clean) break;
      if (to + OPENER_LENGTH > fragment.to) break;
      out.push({ from, chunk });
      pos = to;
      i++;
      taken++;
    }
    return taken;
  }

  /** Where the k-th reusable chunk starts. */
  fromAt(k: number): number {
    const { fragment, layout, first, start } = this.spanOf(k);
    return layout.fromOf(first + k - start) - fragment.offset;
  }

  /** The fragment's span that holds the k-th chunk; asked for mostly in order. */
  private spanOf(k: number) {
    const spans = this.spans;
    const s = this.span;
    if (spans[s].start <= k && (s + 1 === spans.length || k < spans[s + 1].start)) return spans[s];
    this.span = lowerBound(spans.length, (j) => spans[j].start > k) - 1;
    return spans[this.span];
  }
}

/** The first index in [0, n) where `past` holds (it holds from there on), or n. */
function lowerBound(n: number, past: (i: number) => boolean): number {
  let lo = 0;
  for (let hi = n; lo < hi;) {
    const mid = (lo + hi) >> 1;
    if (past(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

class ChunkedParse implements PartialParse {
  stoppedAt: number | null = null;
  private pos = 0;
  private readonly done: Piece[] = [];
  private readonly reusable: ReusableChunks;
  /** The stretches between the old chunk trees' fragments: the text that was edited. */
  private readonly edited: [number, number][];
  /** The fragments of trees made here, in order. */
  private readonly kept: readonly TreeFragment[];
  private next = 0;
  private current: { parse: PartialParse; from: number; to: number } | null = null;
  private docType: NodeType | null = null;

  constructor(
    private readonly inner: Parser,
    private readonly input: Input,
    fragments: readonly TreeFragment[],
    private readonly minChunk: number,
  ) {
    this.reusable = new ReusableChunks(fragments);
    this.kept = fragments.filter((f) => layoutOf.has(f.tree)).sort((a, b) => a.from - b.from);
    this.edited = editedRanges(this.kept);
    for (const f of fragments) if (layoutOf.has(f.tree)) this.docType = f.tree.type;
  }

  get parsedPos(): number {
    return this.current ? Math.max(this.current.from, this.current.parse.parsedPos) : this.pos;
  }

  stopAt(pos: number): void {
    if (this.stoppedAt !== null && pos >= this.stoppedAt) return;
    this.stoppedAt = pos;
    const current = this.current?.parse;
    if (current && (current.stoppedAt === null || pos < current.stoppedAt)) current.stopAt(pos);
  }

  advance(): Tree | null {
    if (this.current) {
      const { parse, from, to } = this.current;
      const tree = parse.advance();
      if (!tree) return null;
      this.current = null;
      this.docType ??= tree.type;
      const complete = tree.length >= to - from;
      if (!complete) {
        const stop = Math.max(from, this.stoppedAt ?? from) - from;
        this.done.push({ from, chunk: { tree: anonymous(tree), clean: false, complete, stop } });
        this.pos = from + tree.length;
        return this.finish();
      }
      const clean = to < this.input.length && this.endsCleanly(from, to, tree);
      if (to < this.input.length && !clean) {
        // Something runs on past the cut: try again with at least twice the text.
        this.start(from, this.chunkEnd(from, from + 2 * (to - from), to));
        return null;
      }
      this.done.push(...this.split(from, { tree: anonymous(tree), clean, complete }, tree));
      this.pos = to;
    }
    for (;;) {
      if (this.pos >= this.input.length || (this.stoppedAt !== null && this.pos >= this.stoppedAt)) return this.finish();
      const old = this.reusableAt(this.pos);
      if (old && old.to > this.pos) {
        // From this chunk on, what a run takes (a group whole where it can) is reusable too.
        const taken = this.reusable.takeRun(this.next, this.pos, this.stoppedAt, this.done);
        if (taken) this.next += taken;
        else this.done.push({ from: old.from, chunk: old.chunk });
        this.pos = pieceEnd(this.done[this.done.length - 1]);
        continue;
      }
      const patched = this.tableRowEdit(this.pos);
      if (!patched) break;
      this.done.push(patched);
      this.pos = pieceEnd(patched);
    }
    this.start(this.pos, this.firstEnd(this.pos));
    return null;
  }

  /** The old chunk at `pos` after an edit inside one row of its table, without parsing
   *  the whole table again; null for any other edit. */
  private tableRowEdit(pos: number): Piece | null {
    const k = this.kept.findIndex((f) => f.from <= pos && pos < f.to);
    const [before, after] = [this.kept[k], this.kept[k + 1]];
    if (k < 0 || !after || before.tree !== after.tree) return null;
    const layout = layoutOf.get(before.tree)!;
    const oldFrom = pos + before.offset;
    const i = lowerBound(layout.length, (n) => layout.fromOf(n) >= oldFrom);
    if (i >= layout.length || layout.fromOf(i) !== oldFrom) return null;
    const chunk = layout.chunk(i);
    if (!chunk.complete) return null;
    // The edit lies inside the chunk, and the chunk's text after it is unchanged.
    const oldEnd = oldFrom + chunk.tree.length;
    if (oldEnd < after.from + after.offset || oldEnd > after.to + after.offset) return null;
    const newEnd = oldEnd - after.offset;
    if (this.stoppedAt !== null && this.stoppedAt < newEnd) return null;
    const tree = reparseTableRow(this.inner, this.input, chunk.tree, pos, before.to - pos, after.from + after.offset - oldFrom, after.from - pos);
    return tree && { from: pos, chunk: { tree, clean: chunk.clean, complete: true } };
  }

  /** Where a new chunk from `from` ends. An edited stretch gets a chunk of its own, from the
   *  last cut before it to the first cut after it: the next key typed there then reparses only
   *  the blocks around it, not the whole old chunk. */
  private firstEnd(from: number): number {
    const end = this.chunkEnd(from, from + this.minChunk, from);
    const edit = this.edited.find(([, b]) => b >= from);
    if (!edit || edit[0] >= end) return end;
    const [a, b] = edit;
    if (a > from) {
      const cut = this.lastCut(from, a);
      if (cut > from) return cut;
    }
    // A long new stretch (a paste) is cut as usual.
    return b - a > this.minChunk ? end : this.chunkEnd(from, Math.max(b, from + 1), from);
  }

  /** The last cut in (from, to], or -1. */
  private lastCut(from: number, to: number): number {
    const start = Math.max(0, from - 64);
    const text = this.input.read(start, Math.min(this.input.length, to + OPENER_LENGTH));
    let found = -1;
    blankThenLine.lastIndex = 0;
    for (let m = blankThenLine.exec(text); m; m = blankThenLine.exec(text)) {
      const at = start + m.index + m[0].length;
      if (at > to) break;
      if (at > from && !listMarker.test(text.slice(at - start, at - start + OPENER_LENGTH))) found = at;
    }
    return found;
  }

  /** A parsed chunk at `from` cut again around its big blocks (a long table, say), where the
   *  text allows a cut: an edit next to such a block then reparses neither the block nor its
   *  neighbours. `tree` is the wrapped parser's tree of the chunk. */
  private split(from: number, chunk: Chunk, tree: Tree): Piece[] {
    const { children, positions } = tree;
    const big = (i: number) => i >= 0 && i < children.length && children[i].length >= this.minChunk;
    const cuts: number[] = [];
    for (let i = 1; i < children.length; i++) {
      if (!big(i) && !big(i - 1)) continue;
      // Every piece holds text: an empty chunk could never be stepped over when reused.
      const last = cuts.length ? positions[cuts[cuts.length - 1]] : 0;
      if (positions[i] <= last || positions[i] >= chunk.tree.length) continue;
      const at = from + positions[i];
      if (this.isCut(at) && positions[i - 1] + children[i - 1].length <= this.blankLineStart(at) - from) cuts.push(i);
    }
    if (!cuts.length) return [{ from, chunk }];
    const out: Piece[] = [];
    const bounds = [0, ...cuts, children.length];
    for (let k = 0; k + 1 < bounds.length; k++) {
      const [a, b] = [bounds[k], bounds[k + 1]];
      const offset = a === 0 ? 0 : positions[a];
      const last = b === children.length;
      const length = (last ? chunk.tree.length : positions[b]) - offset;
      out.push({
        from: from + offset,
        chunk: {
          tree: new Tree(
            NodeType.none,
            children.slice(a, b),
            positions.slice(a, b).map((p) => p - offset),
            length,
            last ? chunk.tree.propValues : [],
          ),
          clean: last ? chunk.clean : true,
          complete: true,
        },
      });
    }
    return out;
  }

  /** Start of the blank line that ends just before `pos` (a cut). */
  private blankLineStart(pos: number): number {
    const before = this.input.read(Math.max(0, pos - 256), pos);
    const m = /\n([ \t]*)\n$/.exec(before);
    return m ? pos - m[1].length - 1 : pos;
  }

  private start(from: number, to: number): void {
    const parse = this.inner.startParse(this.input, [], [{ from, to }]);
    if (this.stoppedAt !== null && this.stoppedAt < to) parse.stopAt(Math.max(from, this.stoppedAt));
    this.current = { parse, from, to };
  }

  private finish(): Tree {
    const pieces = this.done;
    const last = pieces[pieces.length - 1];
    const length = last ? pieceEnd(last) : 0;
    const type = this.docType ?? NodeType.none;
    let count = 0;
    for (const p of pieces) count += p.group ? p.group.chunks.length : 1;
    // Node navigation (resolve, childAfter) steps through the children of a node one by one:
    // the chunks of a long note stand in groups, so it steps over groups and then one group's
    // chunks, not over every chunk before the position. Groups taken over keep their chunks;
    // the chunks between them are grouped anew.
    const size = Math.max(MIN_GROUP, Math.ceil(Math.sqrt(count)));
    if (count <= size && !pieces.some((p) => p.group)) {
      const group = groupOf(pieces, 0, null);
      const tree = new Tree(
        type,
        group.chunks.map((c) => c.tree),
        group.positions,
        length,
      );
      layoutOf.set(tree, new Layout([group], [0]));
      return tree;
    }
    const groups: Group[] = [];
    const starts: number[] = [];
    let loose: Piece[] = [];
    const flush = () => {
      for (let i = 0; i < loose.length; i += size) {
        const part = loose.slice(i, i + size);
        groups.push(groupOf(part, part[0].from, NodeType.none));
        starts.push(part[0].from);
      }
      loose = [];
    };
    for (const p of pieces) {
      if (!p.group) loose.push(p);
      else {
        flush();
        groups.push(p.group);
        starts.push(p.from);
      }
    }
    flush();
    const tree = new Tree(
      type,
      groups.map((g) => g.tree!),
      starts,
      length,
    );
    layoutOf.set(tree, new Layout(groups, starts));
    return tree;
  }

  /** An old chunk that starts at `pos` with its text unchanged and still ends at a valid cut. */
  private reusableAt(pos: number): Reusable | null {
    while (this.next < this.reusable.length && this.reusable.fromAt(this.next) < pos) this.next++;
    if (this.next >= this.reusable.length) return null;
    const old = this.reusable.at(this.next);
    if (old.from !== pos) return null;
    // A chunk cut short by a stop serves a parse told to stop at the same place (the end of
    // what the editor parses of a long note): it is what parsing it again would give.
    if (!old.chunk.complete) return old.chunk.stop !== undefined && this.stoppedAt === pos + old.chunk.stop ? old : null;
    if (old.to === this.input.length) return old;
    return old.chunk.clean && (old.nextKept || this.opensChunk(old.to)) ? old : null;
  }

  /** Where a chunk that starts at `from` ends: the first cut at or after `atLeast`, or the
   *  start of an old chunk after `after` that can be reused, whichever comes first. */
  private chunkEnd(from: number, atLeast: number, after: number): number {
    let resync = Infinity;
    for (let i = this.next; i < this.reusable.length; i++) {
      const s = this.reusable.fromAt(i);
      if (s > after && s > from) {
        if (this.isCut(s)) {
          resync = s;
          break;
        }
      }
    }
    return Math.min(resync, this.nextCut(atLeast));
  }

  /** The first position at or after `pos` that starts a line the text allows a cut before. */
  private nextCut(pos: number): number {
    const length = this.input.length;
    if (pos >= length) return length;
    let start = Math.max(0, pos - 64);
    // Most cuts come within a few lines: read a little first, more only when needed.
    for (let size = 1024; ; size *= 2) {
      const end = Math.min(length, pos + size);
      const text = this.input.read(start, end);
      blankThenLine.lastIndex = 0;
      for (let m = blankThenLine.exec(text); m; m = blankThenLine.exec(text)) {
        const at = start + m.index + m[0].length;
        if (at < pos) continue;
        const line = text.slice(m.index + m[0].length, m.index + m[0].length + OPENER_LENGTH);
        if (line.length < OPENER_LENGTH && end < length) break;
        if (!listMarker.test(line)) return at;
      }
      if (end >= length) return length;
      start = Math.max(start, end - 64);
    }
  }

  /** The text allows a cut before `pos`: a blank line ends just before it and it opens a chunk. */
  private isCut(pos: number): boolean {
    const before = this.input.read(Math.max(0, pos - 256), pos);
    const m = /\n[ \t]*\n$/.exec(before);
    return !!m && this.opensChunk(pos);
  }

  /** The line at `pos` can start a chunk (given a clean chunk before it). */
  private opensChunk(pos: number): boolean {
    const line = this.input.read(pos, Math.min(this.input.length, pos + OPENER_LENGTH));
    return /^\S/.test(line) && !listMarker.test(line);
  }

  /** The chunk [from, to) ends with a blank line and no node of its own parse covers it. */
  private endsCleanly(from: number, to: number, tree: Tree): boolean {
    const tail = this.input.read(Math.max(from, to - 4096), to);
    if (!tail.endsWith("\n")) return false;
    const blankStart = tail.lastIndexOf("\n", tail.length - 2) + 1;
    if (blankStart === 0 && to - from > tail.length) return false;
    if (!/^[ \t]*\n$/.test(tail.slice(blankStart))) return false;
    const last = tree.topNode.lastChild;
    return !last || last.to <= to - tail.length + blankStart - from;
  }
}

/** Chunks (no groups) as a group from `from`, with its node in the document tree when `type`
 *  is given. */
function groupOf(pieces: readonly Piece[], from: number, type: NodeType | null): Group {
  const chunks = pieces.map((p) => p.chunk!);
  const positions = pieces.map((p) => p.from - from);
  const length = pieces.length ? pieceEnd(pieces[pieces.length - 1]) - from : 0;
  const tree =
    type &&
    new Tree(
      type,
      chunks.map((c) => c.tree),
      positions,
      length,
    );
  return { tree, chunks, positions, length, whole: chunks.every((c) => c.complete && c.clean && c.tree.length > 0) };
}

/** The chunk's tree as an anonymous node, keeping its props (a nested parse's stop, say). */
function anonymous(tree: Tree): Tree {
  return new Tree(NodeType.none, tree.children, tree.positions, tree.length, tree.propValues);
}

/** The stretches of the new text between the fragments (of trees made here, in order). */
function editedRanges(kept: readonly TreeFragment[]): [number, number][] {
  const out: [number, number][] = [];
  let pos = 0;
  // What follows the last fragment may be text never parsed yet: not counted as edited.
  for (const f of kept) {
    if (f.from > pos) out.push([pos, f.from]);
    pos = Math.max(pos, f.to);
  }
  return out;
}
