// Slots through which the constructs with widgets of their own (code blocks, tables,
// images, quotes and callouts, alignment classes) plug into the live-preview build.
// An empty slot adds nothing, so the preview draws everything else without them.
import type { EditorState, Text } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import type { Entry } from "./entries";

export interface FencedBlock {
  from: number;
  to: number;
  closed: boolean;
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
  findFencedBlocks?(state: EditorState): FencedBlock[];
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

export const previewHooks: PreviewHooks = {};
