// The facet through which the constructs with widgets of their own (code blocks, tables,
// images, quotes and callouts, alignment classes) plug into the live-preview build:
//
//   previewHooks.of({ decorateTable(cx, table) { ...; return true; } })
//
// Each construct provides one `PreviewHooks` object with the passes it takes part in; the
// facet combines them into one. Where a pass answers, the providers are asked in order:
// fenced blocks are the union of every provider's, a table is taken by the first provider
// that returns true, a quote line's colour is handed from one provider to the next. A pass
// no provider has adds nothing, so the preview draws everything else without it.
import { Facet, RangeSet, RangeValue, type EditorState, type Text } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import type { Entry } from "./entries";

export interface FencedBlock {
  from: number;
  to: number;
  closed: boolean;
  /** A closed block that draws something below it; a change of it redraws the block. */
  exit?: boolean;
}

/** A fenced block in a set of them. A set moves with an edit without touching the blocks
 *  away from it, so a long note with thousands of blocks costs no more per key than a short one. */
export class FencedBlockMark extends RangeValue {
  constructor(
    readonly closed: boolean,
    readonly exit: boolean | undefined,
  ) {
    super();
  }
  // Both ends stay with the text before them, as a block's lines do.
  startSide = 1;
  endSide = 1;
  eq(other: FencedBlockMark) {
    return other.closed === this.closed && other.exit === this.exit;
  }
  static of(block: FencedBlock) {
    return new FencedBlockMark(block.closed, block.exit).range(block.from, block.to);
  }
}

export type FencedBlockSet = RangeSet<FencedBlockMark>;

/** The blocks of a set that touch [from, to], in order. */
export function fencedBlocksIn(set: FencedBlockSet, from: number, to: number): FencedBlock[] {
  const out: FencedBlock[] = [];
  set.between(from, to, (f, t, mark) => void out.push({ from: f, to: t, closed: mark.closed, exit: mark.exit }));
  // A set joined from several providers' is read one provider after the other.
  return out.sort((a, b) => a.from - b.from);
}

export interface PreviewContext {
  state: EditorState;
  doc: Text;
  notePath: string | null;
  libraryRoot: string | null;
  cellMode: boolean;
  add(entry: Entry): void;
}

export interface PreviewHooks {
  /** Pass 1: all fenced blocks of the state (the other line passes stay out of them). */
  findFencedBlocks?(state: EditorState): FencedBlockSet;
  /** The dollar spans of the state; inline formats stay out of those that are math. */
  mathSpans?(state: EditorState): RangeSet<RangeValue>;
  /** Pass 1: decorations of one fenced block. */
  decorateFencedBlock?(cx: PreviewContext, block: FencedBlock): void;
  /** Pass 5: a `Table` node; returns the end that the widget covers (with its metadata line). */
  decorateTable?(cx: PreviewContext, table: SyntaxNode): boolean;
  /** Pass 6: a quote line; `colour` is the callout colour carried from the lines above. */
  decorateQuoteLine?(cx: PreviewContext, lineFrom: number, lineTo: number, colour: string | null): string | null;
  /** Pass 7: the images of one line. */
  decorateImages?(cx: PreviewContext, lineFrom: number, text: string): void;
  /** Pass 8: the classes of a line inside alignment blocks. */
  decorateAlignedLine?(cx: PreviewContext, lineFrom: number, align: "left" | "center" | "right"): void;
  /** Passes that depend on the main selection (redrawn on every selection change). */
  decorateSelection?(cx: PreviewContext): void;
}

function combine(all: readonly PreviewHooks[]): PreviewHooks {
  const having = <K extends keyof PreviewHooks>(key: K) =>
    all.filter((h) => h[key]).map((h) => (h[key] as (...args: unknown[]) => unknown).bind(h)) as unknown as NonNullable<PreviewHooks[K]>[];
  const out: PreviewHooks = {};
  const fences = having("findFencedBlocks");
  if (fences.length === 1) out.findFencedBlocks = fences[0];
  else if (fences.length) out.findFencedBlocks = (state) => RangeSet.join(fences.map((f) => f(state)));
  const math = having("mathSpans");
  if (math.length) out.mathSpans = math[0];
  const fenced = having("decorateFencedBlock");
  if (fenced.length) out.decorateFencedBlock = (cx, block) => fenced.forEach((f) => f(cx, block));
  const tables = having("decorateTable");
  if (tables.length) out.decorateTable = (cx, table) => tables.some((f) => f(cx, table));
  const quotes = having("decorateQuoteLine");
  if (quotes.length) out.decorateQuoteLine = (cx, from, to, colour) => quotes.reduce((c, f) => f(cx, from, to, c), colour);
  const images = having("decorateImages");
  if (images.length) out.decorateImages = (cx, from, text) => images.forEach((f) => f(cx, from, text));
  const aligned = having("decorateAlignedLine");
  if (aligned.length) out.decorateAlignedLine = (cx, from, align) => aligned.forEach((f) => f(cx, from, align));
  const selection = having("decorateSelection");
  if (selection.length) out.decorateSelection = (cx) => selection.forEach((f) => f(cx));
  return out;
}

export const previewHooks = Facet.define<PreviewHooks, PreviewHooks>({ combine });
