// The live-preview field. Its visible result is that of a full build over the whole
// document, but a long note cannot afford one per keystroke, so an update rebuilds
// only the lines whose result can have changed and maps everything else:
// - a document change dirties the top-level blocks around it, in the old and the new
//   tree, until both trees agree again on the neighbouring block;
// - growth of the (lazily parsed) syntax tree dirties the part it newly covers;
// - a change of the fenced blocks or of the alignment pairs dirties what they span;
// - a line of bare tildes the tree reads as held text, or no longer does, dirties its line
//   and what the tree changed after it (syntax/heldFence.ts);
// - selection-only updates touch just the selection-dependent set.
// Region edges always fall on whole top-level blocks, so no decoration crosses one.
import {
  Annotation,
  ChangeSet,
  Facet,
  RangeSet,
  RangeValue,
  StateEffect,
  StateField,
  type EditorState,
  type Extension,
  type Range,
  type Text,
  type Transaction,
} from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode, Tree } from "@lezer/common";
import { buildRange, hrLine, linkUnderSelection, ruleLineUnderCursor, type BuildInput } from "./build";
import { previewHooks, type FencedBlockSet } from "./hooks";
import { lineClass, type Entry } from "./entries";
import { collectBoundaries, pairBoundaries, type AlignmentBlock, type Boundary } from "../commands/format/alignment";
import { holdFenceLines, parsedHeldLine } from "../syntax/heldFence";
import { definedLabels, sameLabels } from "../syntax/linkReferences";
import { isMathSpan } from "../syntax/mathSpans";

interface LivePreviewConfig {
  notePath: string | null;
  libraryRoot: string | null;
  cellMode: boolean;
}

const previewConfig = Facet.define<LivePreviewConfig, LivePreviewConfig>({
  combine: (values) => values[0] ?? { notePath: null, libraryRoot: null, cellMode: false },
});

type Region = [number, number];

interface PreviewValue {
  decos: DecorationSet;
  /** Inline replacements the cursor steps over: the view gets these, like `decos`, for the
   *  lines it draws only, and they and `blocks` are the atomic ranges. */
  reps: DecorationSet;
  /** Block widgets that replace lines: apart from `decos`, since the view compares every
   *  chunk holding a replacement on each update, and these sit all over a long note. */
  blocks: DecorationSet;
  sel: DecorationSet;
  tree: Tree;
  /** Line ranges drawn without a syntax tree that reached them; redrawn once it does. */
  stale: Region[];
  /** Line ranges not drawn yet: a new state draws its first screens and around the cursor,
   *  the view asks for what comes into view, and idle time draws the rest. */
  unbuilt: Region[];
  skeleton: RangeSet<BlockSpan>;
  fences: FencedBlockSet;
  boundaries: Boundary[];
  alignBlocks: AlignmentBlock[];
  /** The dollar spans the build kept inline formats out of (those the tree takes as math). */
  math: RangeSet<RangeValue>;
  labels: ReadonlySet<string>;
  failed: boolean;
}

const activeRule = lineClass("is-active");

function input(
  state: EditorState,
  tree: Tree,
  fences: FencedBlockSet,
  alignBlocks: AlignmentBlock[],
  math: RangeSet<RangeValue>,
  labels: ReadonlySet<string>,
): BuildInput {
  const config = state.facet(previewConfig);
  return { state, tree, fences, alignBlocks, math, labels, ...config };
}

function findMath(state: EditorState): RangeSet<RangeValue> {
  return state.facet(previewHooks).mathSpans?.(state) ?? RangeSet.empty;
}

function findFences(state: EditorState): FencedBlockSet {
  const hooks = state.facet(previewHooks);
  return state.facet(previewConfig).cellMode || !hooks.findFencedBlocks ? RangeSet.empty : hooks.findFencedBlocks(state);
}

function lastTopStart(tree: Tree, state: EditorState): number {
  const last = tree.topNode.lastChild;
  return state.doc.lineAt(last ? Math.min(last.from, state.doc.length) : 0).from;
}

function selectionSet(state: EditorState, decos: DecorationSet): DecorationSet {
  const out: Range<Decoration>[] = [];
  if (!state.readOnly && !state.facet(previewConfig).cellMode) {
    const { head, anchor } = state.selection.main;
    const lines = new Set([state.doc.lineAt(head).from, state.doc.lineAt(anchor).from]);
    for (const from of lines) {
      let rule = false;
      decos.between(from, from, (f, _t, v) => {
        if (f === from && v === hrLine) rule = true;
      });
      if (rule) out.push(activeRule.range(from));
    }
  }
  const { decorateSelection } = state.facet(previewHooks);
  if (decorateSelection) {
    const entries: Entry[] = [];
    decorateSelection({
      state,
      doc: state.doc,
      ...state.facet(previewConfig),
      add: (e) => entries.push(e),
    });
    for (const e of entries) out.push(e.deco.range(e.from, e.to));
  }
  return Decoration.set(out, true);
}

/** How much a new state draws around its start and around the cursor. */
const FIRST_DRAW = 8192;

function fullBuild(state: EditorState): PreviewValue {
  const tree = syntaxTree(state);
  try {
    const doc = state.doc;
    const fences = findFences(state);
    const boundaries = state.facet(previewConfig).cellMode ? [] : collectBoundaries(tree, doc);
    const alignBlocks = pairBoundaries(boundaries, doc);
    // Lines from `uncovered` on lie in the last, possibly unfinished, block of the tree or beyond it.
    const uncovered = tree.length >= doc.length ? doc.length + 1 : lastTopStart(tree, state);
    const finder = new RegionFinder(RangeSet.empty, tree, state);
    const around = (from: number, to: number): Region => finder.expand([doc.lineAt(Math.max(0, from)).from, doc.lineAt(Math.min(doc.length, to)).to]);
    const head = state.selection.main.head;
    const regions = mergeRegions(doc.length <= FIRST_DRAW ? [[0, doc.length]] : [around(0, FIRST_DRAW), around(head - FIRST_DRAW / 2, head + FIRST_DRAW / 2)]);
    const math = findMath(state);
    const labels = definedLabels(tree, doc);
    const build = input(state, tree, fences, alignBlocks, math, labels);
    const decos: Range<Decoration>[] = [];
    const reps: Range<Decoration>[] = [];
    const blocks: Range<Decoration>[] = [];
    const skeleton: Range<BlockSpan>[] = [];
    const stale: Region[] = [];
    for (const [from, to] of regions) {
      const out = buildRange(build, from, to);
      decos.push(...out.decos);
      reps.push(...out.reps);
      blocks.push(...out.blocks);
      skeleton.push(...skeletonOf(tree, doc, from, Math.min(to, uncovered - 1)));
      if (to >= uncovered) stale.push([Math.max(from, uncovered), to]);
    }
    const decoSet = Decoration.set(decos, true);
    return {
      decos: decoSet,
      reps: Decoration.set(reps, true),
      blocks: Decoration.set(blocks, true),
      sel: selectionSet(state, decoSet),
      tree,
      stale,
      unbuilt: subtractRegions([[0, doc.length]], regions),
      skeleton: RangeSet.of(skeleton),
      fences,
      boundaries,
      alignBlocks,
      math,
      labels,
      failed: false,
    };
  } catch (err) {
    return failedValue(tree, err);
  }
}

function failedValue(tree: Tree, err: unknown): PreviewValue {
  console.error("[livePreview] decoration build failed", err);
  return {
    decos: Decoration.none,
    reps: Decoration.none,
    blocks: Decoration.none,
    sel: Decoration.none,
    tree,
    stale: [],
    unbuilt: [],
    skeleton: RangeSet.empty,
    fences: RangeSet.empty,
    boundaries: [],
    alignBlocks: [],
    math: RangeSet.empty,
    labels: new Set(),
    failed: true,
  };
}

// --- dirty regions --------------------------------------------------------------

function topChildAfter(tree: Tree, pos: number): SyntaxNode | null {
  if (pos >= tree.length) return null;
  return tree.topNode.childAfter(Math.max(0, pos));
}
function topChildBefore(tree: Tree, pos: number): SyntaxNode | null {
  if (pos <= 0) return null;
  return tree.topNode.childBefore(Math.min(pos, tree.length));
}

/** A top-level block as a build saw it: the skeleton that the drawn decorations rest on. */
class BlockSpan extends RangeValue {
  constructor(readonly type: number) {
    super();
  }
  eq(other: BlockSpan) {
    return other.type === this.type;
  }
}

/** A comment line right under a table: the table's widget takes it in. */
function isTableComment(node: SyntaxNode, doc: Text): boolean {
  const prev = node.prevSibling;
  return node.name === "CommentBlock" && prev?.name === "Table" && doc.lineAt(node.from).number === doc.lineAt(prev.to).number + 1;
}

/** Where the drawing of a top-level block ends: a table's with the comment line under it. */
function blockEnd(node: SyntaxNode, doc: Text): number {
  const next = node.name === "Table" ? node.nextSibling : null;
  return next && isTableComment(next, doc) ? next.to : node.to;
}

function skeletonOf(tree: Tree, doc: Text, from: number, to: number): Range<BlockSpan>[] {
  const out: Range<BlockSpan>[] = [];
  for (let n = topChildAfter(tree, from - 1); n && n.from <= to; n = n.nextSibling) {
    if (isTableComment(n, doc)) continue;
    const end = blockEnd(n, doc);
    if (n.from >= from && end <= to) out.push(new BlockSpan(n.type.id).range(n.from, end));
  }
  return out;
}

/** The skeleton without the blocks that overlap text the change removes. */
function withoutCutBlocks(skeleton: RangeSet<BlockSpan>, changes: ChangeSet): RangeSet<BlockSpan> {
  changes.iterChangedRanges((fromA, toA) => {
    if (toA > fromA) skeleton = skeleton.update({ filterFrom: fromA, filterTo: toA, filter: (f, t) => f >= toA || t <= fromA });
  });
  return skeleton;
}

class RegionFinder {
  constructor(
    readonly skeleton: RangeSet<BlockSpan>,
    readonly tree: Tree,
    readonly state: EditorState,
  ) {}
  /** The skeleton holds this very block of the tree. */
  private known(node: SyntaxNode): boolean {
    let found = false;
    this.skeleton.between(node.from, node.from, (f, t, v) => {
      if (f === node.from && t === blockEnd(node, this.state.doc) && v.type === node.type.id) found = true;
    });
    return found;
  }
  private skeletonTouches(from: number, to: number): boolean {
    let any = false;
    if (to >= from) this.skeleton.between(from, to, () => void (any = true));
    return any;
  }
  /** Grows [from, to] over the blocks it touches, in the skeleton and in the current tree. */
  expand([from, to]: Region): Region {
    const doc = this.state.doc;
    for (let round = 0; round < 64; round++) {
      let a = from;
      let b = to;
      const first = topChildAfter(this.tree, a - 1);
      if (first && first.from <= b) a = Math.min(a, first.from);
      const last = topChildBefore(this.tree, b + 1);
      if (last && last.to >= a) b = Math.max(b, blockEnd(last, doc));
      if (first && first.from <= b && isTableComment(first, doc)) a = Math.min(a, first.prevSibling!.from);
      this.skeleton.between(a, b, (f, t) => {
        a = Math.min(a, f);
        b = Math.max(b, t);
      });
      // The neighbouring blocks must be the ones the decorations were drawn from.
      if (a <= this.tree.length) {
        const prev = topChildBefore(this.tree, a);
        if (prev && prev.to < a && (!this.known(prev) || this.skeletonTouches(prev.to + 1, a - 1))) a = prev.from;
      }
      if (b < this.tree.length) {
        const next = topChildAfter(this.tree, b);
        if (next && next.from > b && (!this.known(next) || this.skeletonTouches(b + 1, next.from - 1))) b = next.to;
      }
      a = doc.lineAt(Math.max(0, Math.min(a, doc.length))).from;
      b = doc.lineAt(Math.max(0, Math.min(b, doc.length))).to;
      if (a === from && b === to) break;
      from = a;
      to = b;
    }
    return quoteRuns(this.state, [from, to]);
  }
}

const quoteLine = /^\s*>/;
/** A callout colour runs down consecutive quote lines, so a region takes the whole run. */
function quoteRuns(state: EditorState, [from, to]: Region): Region {
  const doc = state.doc;
  let first = doc.lineAt(from);
  while (first.number > 1 && quoteLine.test(first.text)) {
    const prev = doc.line(first.number - 1);
    if (!quoteLine.test(prev.text)) break;
    first = prev;
  }
  let last = doc.lineAt(to);
  while (last.number < doc.lines && quoteLine.test(last.text)) {
    const next = doc.line(last.number + 1);
    if (!quoteLine.test(next.text)) break;
    last = next;
  }
  return [first.from, last.to];
}

function mergeRegions(regions: Region[]): Region[] {
  regions.sort((a, b) => a[0] - b[0]);
  const out: Region[] = [];
  for (const r of regions) {
    const last = out[out.length - 1];
    if (last && r[0] <= last[1] + 1) last[1] = Math.max(last[1], r[1]);
    else out.push([r[0], r[1]]);
  }
  return out;
}

/** The parts of sorted, disjoint line ranges outside other line ranges. */
function subtractRegions(from: readonly Region[], cut: readonly Region[]): Region[] {
  const out: Region[] = [];
  const cuts = mergeRegions(cut.map(([f, t]): Region => [f, t]));
  for (const [f, t] of from) {
    let start = f;
    for (const [cf, ct] of cuts) {
      if (ct < start || cf > t) continue;
      if (cf > start) out.push([start, cf - 1]);
      start = Math.max(start, ct + 1);
    }
    if (start <= t) out.push([start, t]);
  }
  return out;
}

/** Line ranges moved through a change, each still whole lines. */
function mapRegions(regions: readonly Region[], changes: ChangeSet, doc: Text): Region[] {
  const out: Region[] = [];
  for (const [f, t] of regions) {
    const from = changes.mapPos(f, -1);
    const to = changes.mapPos(t, 1);
    if (to >= from) out.push([doc.lineAt(from).from, doc.lineAt(to).to]);
  }
  return mergeRegions(out);
}

const inRegions = (regions: Region[], pos: number) => regions.some(([f, t]) => pos >= f && pos <= t);

function sameSpans<T extends { from: number; to: number }>(a: T, b: T, changes: ChangeSet, eq: (x: T, y: T) => boolean): boolean {
  return changes.mapPos(a.from, -1) === b.from && changes.mapPos(a.to, 1) === b.to && eq(a, b);
}

/** Spans of the items present in only one of the two lists (old items mapped). */
function changedSpans<T extends { from: number; to: number }>(
  before: readonly T[],
  after: readonly T[],
  changes: ChangeSet,
  eq: (x: T, y: T) => boolean,
): Region[] {
  const out: Region[] = [];
  const key = (f: number, t: number) => f + ":" + t;
  const kept = new Map<string, T>();
  for (const o of before) kept.set(key(changes.mapPos(o.from, -1), changes.mapPos(o.to, 1)), o);
  const seen = new Set<string>();
  for (const n of after) {
    const k = key(n.from, n.to);
    const o = kept.get(k);
    if (o && sameSpans(o, n, changes, eq)) seen.add(k);
    else out.push([n.from, n.to]);
  }
  for (const [k, o] of kept) if (!seen.has(k)) out.push([changes.mapPos(o.from, -1), changes.mapPos(o.to, 1)]);
  return out;
}

/** The extent, old and new, of every range (a fenced block, a formula) that an edit did more
 *  to than move it (most edits only move them, which needs no redraw). */
function changedSpanSets<T extends RangeValue>(before: RangeSet<T>, after: RangeSet<T>, changes: ChangeSet): Region[] {
  const diffs: Region[] = [];
  const note = (from: number, to: number) => void diffs.push([from, to]);
  RangeSet.compare([before], [after], changes, { compareRange: note, comparePoint: note });
  if (!diffs.length) return diffs;
  const moved = before.map(changes);
  const out: Region[] = [];
  for (const [from, to] of diffs) {
    out.push([from, to]);
    for (const set of [moved, after]) set.between(from, to, (f, t) => void out.push([f, t]));
  }
  return out;
}

/** The set with the ranges inside [from, to] replaced by `add`. An update builds the whole set
 *  anew, so a set with nothing there before or after (the block widgets around most edits) is
 *  kept as it is. */
function redrawn<T extends RangeValue>(set: RangeSet<T>, from: number, to: number, add: Range<T>[]): RangeSet<T> {
  if (!add.length) {
    let inside = false;
    set.between(from, to, (f, t) => {
      if (f < from || t > to) return;
      inside = true;
      return false;
    });
    if (!inside) return set;
  }
  return set.update({ filter: (f, t) => f < from || t > to, filterFrom: from, filterTo: to, add, sort: true });
}

function update(value: PreviewValue, tr: Transaction): PreviewValue {
  const state = tr.state;
  if (tr.startState.facet(previewConfig) !== state.facet(previewConfig) || tr.startState.facet(previewHooks) !== state.facet(previewHooks))
    return fullBuild(state);
  const tree = syntaxTree(state);
  if (value.failed) return tr.docChanged || tr.selection || tree !== value.tree ? fullBuild(state) : value;
  const held = heldLines(tr);
  if (!tr.docChanged && tree === value.tree && !tr.annotation(previewCatchUp) && !held.length) {
    return tr.selection ? { ...value, sel: selectionSet(state, value.decos) } : value;
  }
  try {
    // A definition changes how bracketed texts anywhere in the note are drawn.
    if (tree !== value.tree && !sameLabels(value.labels, definedLabels(tree, state.doc))) return fullBuild(state);
    return incremental(value, tr, tree, held);
  } catch (err) {
    return failedValue(tree, err);
  }
}

/** The lines at `before` (a place in the old text, moved through `changes`) and at `after`,
 *  unless both are the same place (or neither is there). */
function switchedLines(before: number | null, after: number | null, changes: ChangeSet, doc: Text): Region[] {
  const moved = before === null ? null : changes.mapPos(before, 1);
  if (moved === after) return [];
  return [moved, after].filter((at) => at !== null).map((at): Region => [doc.lineAt(at).from, doc.lineAt(at).to]);
}

/** The lines to redraw because the cursor went into or out of a rule line's marks, or the
 *  selection into or out of a link. */
const heldLines = (tr: Transaction): Region[] => [
  ...switchedLines(ruleLineUnderCursor(tr.startState), ruleLineUnderCursor(tr.state), tr.changes, tr.state.doc),
  ...switchedLines(
    linkUnderSelection(tr.startState, syntaxTree(tr.startState))?.from ?? null,
    linkUnderSelection(tr.state, syntaxTree(tr.state))?.from ?? null,
    tr.changes,
    tr.state.doc,
  ),
];

/** The lines to redraw because the tree reads another line of bare tildes as held text: the
 *  tree changed after them, and the region found for them takes in what it changed. */
const heldFenceRegions = (before: Tree, after: Tree, changes: ChangeSet, doc: Text): Region[] =>
  switchedLines(parsedHeldLine(before)?.from ?? null, parsedHeldLine(after)?.from ?? null, changes, doc);

function incremental(value: PreviewValue, tr: Transaction, tree: Tree, held: readonly Region[]): PreviewValue {
  const state = tr.state;
  const doc = state.doc;
  const changes = tr.changes;
  const config = state.facet(previewConfig);
  // The finder sees every old block where it went; the kept skeleton loses the blocks a change
  // cut into, which no longer say what was drawn (a block under a replaced range maps to the
  // whole replacement: kept, it would make every later edit redraw all of it).
  const moved = value.skeleton.map(changes);
  const finder = new RegionFinder(moved, tree, state);
  const kept = withoutCutBlocks(value.skeleton, changes);
  let skeleton = kept === value.skeleton ? moved : kept.map(changes);
  let regions: Region[] = [];
  let fences = value.fences;
  for (const r of held) regions.push(finder.expand(r));
  for (const r of heldFenceRegions(value.tree, tree, changes, doc)) regions.push(finder.expand(r));
  if (tr.docChanged) {
    changes.iterChangedRanges((_fa, _ta, fromB, toB) => {
      regions.push(finder.expand([doc.lineAt(fromB).from, doc.lineAt(toB).to]));
    });
  }
  // The blocks follow the text and the held line of the tree.
  if (tr.docChanged || tree !== value.tree) {
    fences = findFences(state);
    if (fences !== value.fences) for (const r of changedSpanSets(value.fences, fences, changes)) regions.push(finder.expand(r));
  }
  // A new or lost formula (display math runs over lines) changes the formats around it.
  const math = tr.docChanged ? findMath(state) : value.math;
  if (math !== value.math) for (const r of changedSpanSets(value.math, math, changes)) regions.push(finder.expand(r));
  // Ranges the tree does not reach yet keep their drawn (mapped) look until it does:
  // after an edit a long note is re-parsed from the top, and redrawing them without
  // the tree would make headings and marks flicker. Reached ranges are redrawn within a
  // budget, nearest to the view first; the catch-up plugin asks for the rest when idle.
  // Lines from `uncovered` on lie in the last, possibly unfinished, block of the tree or beyond it.
  const uncovered = tree.length >= doc.length ? doc.length + 1 : lastTopStart(tree, state);
  const edits = mergeRegions(regions);
  const focus = tr.annotation(previewCatchUp) ?? { from: state.selection.main.head, to: state.selection.main.head };
  const distance = ([f, t]: Region) => (t < focus.from ? focus.from - t : f > focus.to ? f - focus.to : 0);
  const isEdit = ([f, t]: Region) => edits.some(([ef, et]) => ef <= t && et >= f);
  const pending = mergeRegions([
    ...edits,
    ...value.stale.map(([f, t]): Region => [doc.lineAt(changes.mapPos(f, -1)).from, doc.lineAt(changes.mapPos(t, 1)).to]),
  ]).sort((x, y) => Number(isEdit(y)) - Number(isEdit(x)) || distance(x) - distance(y));
  let budget = tr.annotation(previewCatchUp)?.budget ?? (tr.docChanged ? 16384 : 65536);
  const stale: Region[] = [];
  regions = [];
  const rebuild = (r: Region, within: Region) => {
    const [f, t] = finder.expand(r);
    if (t >= uncovered) {
      if (uncovered > f) regions.push([f, uncovered - 1]);
      stale.push([uncovered, Math.max(t, within[1])]);
    } else regions.push([f, t]);
    if (f > within[0]) stale.push([within[0], f - 1]);
    if (within[1] > t) stale.push([t + 1, within[1]]);
    budget -= Math.min(t, uncovered - 1) - f;
  };
  for (const r of pending) {
    if (r[0] >= uncovered) {
      stale.push(r);
      continue;
    }
    const covered: Region = [r[0], Math.min(r[1], uncovered - 1)];
    if (r[1] >= uncovered) stale.push([uncovered, r[1]]);
    const size = covered[1] - covered[0];
    if (isEdit(covered) || size <= budget) rebuild(covered, covered);
    else if (budget > 0) {
      const centre = Math.min(covered[1], Math.max(covered[0], focus.from));
      const from = Math.max(covered[0], Math.min(centre - (budget >> 1), covered[1] - budget));
      const to = Math.min(covered[1], from + budget);
      rebuild([doc.lineAt(from).from, doc.lineAt(to).to], covered);
      budget = 0;
    } else stale.push(covered);
  }
  // Lines not drawn yet are drawn when asked for: those in the asked range whatever their
  // size, then the nearest within what is left of the budget. Without the tree, they get
  // the look the text alone gives, redrawn once the tree reaches them.
  const unbuilt = mapRegions(value.unbuilt, changes, doc);
  const request = tr.annotation(previewCatchUp);
  if (request && unbuilt.length) {
    const ask = [doc.lineAt(request.from).from, doc.lineAt(request.to).to];
    for (const u of [...unbuilt].sort((x, y) => distance(x) - distance(y))) {
      let piece: Region | null = null;
      if (u[0] <= ask[1] && u[1] >= ask[0]) piece = [Math.max(u[0], ask[0]), Math.min(u[1], ask[1])];
      else if (budget > 0) {
        const from = u[1] < ask[0] ? Math.max(u[0], u[1] - budget) : u[0];
        piece = [doc.lineAt(from).from, doc.lineAt(Math.min(u[1], from + budget)).to];
      }
      if (!piece) continue;
      const [f, t] = finder.expand(piece);
      regions.push([f, t]);
      if (t >= uncovered) stale.push([Math.max(f, uncovered), t]);
      budget -= t - f;
    }
  }
  regions = mergeRegions(regions);
  const staleRegions = mergeRegions(stale);
  // Whether a formula is math the tree decides (a dollar in code is none), so a redrawn block
  // can make or unmake one that reaches past it.
  if (math.size && regions.length) {
    const back = changes.invertedDesc;
    const more: Region[] = [];
    for (const [f, t] of regions)
      math.between(f, t, (sf, st) => {
        if (sf >= f && st <= t) return;
        if (isMathSpan(value.tree, back.mapPos(sf, 1), back.mapPos(st, -1)) !== isMathSpan(tree, sf, st)) more.push(finder.expand([sf, st]));
      });
    if (more.length) regions = mergeRegions([...regions, ...more]);
  }

  // Alignment pairs are global: a new or lost boundary can re-pair lines far away.
  let boundaries = value.boundaries;
  let alignBlocks = value.alignBlocks;
  if (!config.cellMode) {
    for (let round = 0; round < 8; round++) {
      boundaries = [];
      for (const b of value.boundaries) {
        const at = changes.mapPos(b.lineFrom, 1);
        if (!inRegions(regions, at)) boundaries.push({ lineFrom: at, align: b.align });
      }
      for (const [f, t] of regions) boundaries.push(...collectBoundaries(tree, doc, f, t));
      boundaries.sort((a, b) => a.lineFrom - b.lineFrom);
      alignBlocks = pairBoundaries(boundaries, doc);
      const extra = changedSpans(value.alignBlocks, alignBlocks, changes, (x, y) => x.align === y.align)
        .map((r) => finder.expand(r))
        .filter(([f, t]) => !regions.some(([rf, rt]) => f >= rf && t <= rt));
      if (!extra.length) break;
      regions = mergeRegions([...regions, ...extra]);
    }
  }

  let decos = value.decos.map(changes);
  let reps = value.reps.map(changes);
  let blocks = value.blocks.map(changes);
  const build = input(state, tree, fences, alignBlocks, math, value.labels);
  for (const [from, to] of regions) {
    const out = buildRange(build, from, to);
    decos = redrawn(decos, from, to, out.decos);
    reps = redrawn(reps, from, to, out.reps);
    blocks = redrawn(blocks, from, to, out.blocks);
    skeleton = redrawn(skeleton, from, to, skeletonOf(tree, doc, from, Math.min(to, uncovered - 1)));
  }
  return {
    decos,
    reps,
    blocks,
    sel: selectionSet(state, decos),
    tree,
    stale: staleRegions,
    unbuilt: subtractRegions(unbuilt, regions),
    skeleton,
    fences,
    boundaries,
    alignBlocks,
    math,
    labels: value.labels,
    failed: false,
  };
}

/** The lines the view draws: its viewport, and the lines of the selection when they lie
 *  outside it (the view draws those too). */
function drawnRanges(view: EditorView): Region[] {
  const { from, to } = view.viewport;
  const out: Region[] = [[from, to]];
  const { main } = view.state.selection;
  for (const pos of [main.from, main.to]) {
    if (pos >= from && pos <= to) continue;
    const line = view.state.doc.lineAt(pos);
    out.push([line.from, line.to]);
  }
  return mergeRegions(out);
}

const slices = new WeakMap<DecorationSet, { key: string; set: DecorationSet }>();
/** The part of a set in the lines the view draws. The view compares the decorations it is
 *  given on every update, walking each chunk that holds a point (a line class, a replacement)
 *  whether it changed or not, and a long note holds tens of thousands; only block widgets
 *  must reach it whole, as they make the heights of lines out of view. */
function drawnSlice(set: DecorationSet, view: EditorView): DecorationSet {
  const ranges = drawnRanges(view);
  const key = ranges.join(";");
  const known = slices.get(set);
  if (known && known.key === key) return known.set;
  const out: Range<Decoration>[] = [];
  let last = -1;
  for (const [from, to] of ranges) {
    for (const it = set.iter(from); it.value && it.from <= to; it.next()) {
      // A range that reaches into this piece from the one before is in already.
      if (it.from <= last) continue;
      out.push(it.value.range(it.from, it.to));
    }
    last = to;
  }
  const sliced = Decoration.set(out, true);
  slices.set(set, { key, set: sliced });
  return sliced;
}

/** A request to draw the given range, and within `budget` (characters; by default a slice
 *  of idle time) what waits nearest to it. */
export const previewCatchUp = Annotation.define<{ from: number; to: number; budget?: number }>();

/** Whether part of the note is not drawn yet, or waits for a tree that has reached it. */
export function previewLagging(state: EditorState): boolean {
  const v = state.field(previewField, false);
  if (!v) return false;
  if (v.unbuilt.length) return true;
  if (!v.stale.length) return false;
  const tree = syntaxTree(state);
  return tree.length >= state.doc.length || v.stale[0][0] < lastTopStart(tree, state);
}

function undrawnIn(state: EditorState, from: number, to: number): boolean {
  const v = state.field(previewField, false);
  return !!v && v.unbuilt.some(([f, t]) => f <= to && t >= from);
}

const catchUp = ViewPlugin.fromClass(
  class {
    private pending: (() => void) | null = null;
    private urgent = false;
    /** While its own draw of the lines in view runs: that update asks for nothing urgent again. */
    private drawing = false;
    constructor(readonly view: EditorView) {
      this.schedule();
    }
    update() {
      this.schedule();
    }
    private schedule() {
      const { state, viewport } = this.view;
      const inView = !this.drawing && undrawnIn(state, viewport.from, viewport.to);
      if (this.pending && (this.urgent || !inView)) return;
      if (!inView && !previewLagging(state)) return;
      this.pending?.();
      const run = () => {
        this.pending = null;
        this.urgent = false;
        this.drawing = inView;
        try {
          const { from, to } = this.view.viewport;
          this.view.dispatch({ annotations: previewCatchUp.of({ from, to, budget: inView ? 0 : undefined }) });
        } finally {
          this.drawing = false;
        }
      };
      if (inView) {
        // Lines that came into view undrawn are drawn before the frame is painted.
        let live = true;
        queueMicrotask(() => live && run());
        this.pending = () => void (live = false);
        this.urgent = true;
      } else if (typeof requestIdleCallback === "function") {
        const id = requestIdleCallback(run, { timeout: 300 });
        this.pending = () => cancelIdleCallback(id);
      } else {
        const id = setTimeout(run, 30);
        this.pending = () => clearTimeout(id);
      }
    }
    destroy() {
      this.pending?.();
    }
  },
);

// Block widgets (the tables) reach the view only within this many characters of the lines it
// draws and of the cursor. On every update the view walks its whole height map and compares
// each block widget it is given, and a long note with a table in every section holds
// thousands: a key cost a millisecond more for them alone. Further away a table is text to
// the view, whose height it estimates as it estimates any line it has not drawn; the widget
// comes in before its lines come into view.
const BLOCK_REACH = 32768;

/** The part of the note around the lines the view last drew, as its plugin reported it. */
const setBlockWindow = StateEffect.define<Region>();
const blockWindow = StateField.define<Region | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setBlockWindow)) return e.value;
    return value && tr.docChanged ? [tr.changes.mapPos(value[0], -1), tr.changes.mapPos(value[1], 1)] : value;
  },
});

/** The block widgets the view gets: all of a short note's, else those near its window and the cursor. */
function nearBlocks(state: EditorState, blocks: DecorationSet): DecorationSet {
  if (state.doc.length <= BLOCK_REACH) return blocks;
  const head = state.selection.main.head;
  const drawn = state.field(blockWindow);
  const ranges = mergeRegions([[head - BLOCK_REACH, head + BLOCK_REACH], ...(drawn ? [drawn] : [])]);
  const out: Range<Decoration>[] = [];
  let last = -1;
  for (const [from, to] of ranges)
    blocks.between(Math.max(0, from), Math.min(state.doc.length, to), (f, t, v) => {
      // A widget that reaches into this range from the one before is in already.
      if (f > last) out.push(v.range(f, t));
      last = Math.max(last, f);
    });
  return Decoration.set(out);
}

/** Keeps the block window around the lines the view draws: moved before the view has drawn
 *  lines out of it, so a table that comes into view has its widget in that same frame. */
const blockWindowKeeper = ViewPlugin.fromClass(
  class {
    private queued = false;
    private live = true;
    constructor(readonly view: EditorView) {
      this.check();
    }
    update(update: ViewUpdate) {
      if (update.viewportChanged || update.docChanged) this.check();
    }
    private check() {
      const { state, viewport } = this.view;
      if (this.queued || state.doc.length <= BLOCK_REACH) return;
      const drawn = state.field(blockWindow);
      const margin = BLOCK_REACH >> 2;
      if (drawn && drawn[0] <= Math.max(0, viewport.from - margin) && drawn[1] >= Math.min(state.doc.length, viewport.to + margin)) return;
      this.queued = true;
      queueMicrotask(() => {
        this.queued = false;
        if (!this.live) return;
        const { from, to } = this.view.viewport;
        this.view.dispatch({ effects: setBlockWindow.of([Math.max(0, from - BLOCK_REACH), Math.min(this.view.state.doc.length, to + BLOCK_REACH)]) });
      });
    }
    destroy() {
      this.live = false;
    }
  },
);

const previewField = StateField.define<PreviewValue>({
  create: fullBuild,
  update,
  provide: (field) => [
    EditorView.decorations.of((view) => drawnSlice(view.state.field(field).decos, view)),
    blockWindow,
    EditorView.decorations.compute([field, blockWindow, "selection"], (state) => nearBlocks(state, state.field(field).blocks)),
    blockWindowKeeper,
    EditorView.decorations.of((view) => drawnSlice(view.state.field(field).reps, view)),
    EditorView.decorations.from(field, (v) => v.sel),
    EditorView.atomicRanges.of((view) => view.state.field(field).reps),
    EditorView.atomicRanges.of((view) => view.state.field(field).blocks),
    catchUp,
  ],
});

/** The live preview for one note (its path and the library root resolve images). */
export function livePreview(notePath: string | null = null, libraryRoot: string | null = null, cellMode = false): Extension {
  return [previewConfig.of({ notePath, libraryRoot, cellMode }), holdFenceLines.of(true), previewField];
}

/** The alignment blocks the preview last drew, when the state carries it. */
export function previewAlignmentBlocks(state: EditorState): readonly AlignmentBlock[] | null {
  const v = state.field(previewField, false);
  return v && !v.failed && v.tree === syntaxTree(state) ? v.alignBlocks : null;
}

/** For tests: the drawn decorations of a state. */
export function previewDecorations(
  state: EditorState,
): { decos: DecorationSet; reps: DecorationSet; sel: DecorationSet; skeleton: RangeSet<RangeValue> } | null {
  const v = state.field(previewField, false);
  return v ? { decos: RangeSet.join([v.decos, v.blocks]), reps: v.reps, sel: v.sel, skeleton: v.skeleton } : null;
}
