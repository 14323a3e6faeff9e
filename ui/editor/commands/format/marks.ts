// The format state of a selection, as the toolbar shows it.
import type { EditorState } from "@codemirror/state";
import { contentSelection, headingLevel, lineRange, type Span } from "./lineFacts";
import { enclosingNode, encloses, markerPairOnLine, runPairs, shortestContaining, tagPairs } from "./pairs";
import { currentAlignment, findAlignmentBlocks, isBoundaryLine, type AlignmentBlock } from "./alignment";
import { previewAlignmentBlocks } from "../../preview/livePreview";
import type { FormatMarks } from "./types";

const cssValue = (text: string, property: string): string | null => {
  const m = new RegExp(`(?:^|[;"'\\s])${property}:([^;"']*)`, "i").exec(text);
  const v = m ? m[1].trim() : "";
  return v || null;
};

/** Alignment blocks of a state: the preview's when it has them, else from the tree. */
export function alignmentBlocksOf(state: EditorState): readonly AlignmentBlock[] {
  return previewAlignmentBlocks(state) ?? findAlignmentBlocks(state);
}

export function readFormatMarks(state: EditorState, range?: Span): FormatMarks {
  const raw: Span = range ?? state.selection.main;
  const marks: FormatMarks = {};
  const rawText = state.sliceDoc(raw.from, raw.to);

  const markStyle = /<mark\b[^>]*style\s*=\s*["'][^"']*background-color:/i.exec(rawText);
  if (markStyle) {
    const colour = cssValue(rawText.slice(markStyle.index), "background-color");
    if (colour) marks.highlight = colour;
  } else if (/<mark\b[^>]*>[\s\S]*?<\/mark>/i.test(rawText) || /==[^=]+==/.test(rawText)) {
    marks.highlight = true;
  }
  const colourStyle = /style\s*=\s*["']color:/i.exec(rawText);
  if (colourStyle) {
    const colour = cssValue(rawText.slice(colourStyle.index), "color");
    if (colour) marks.color = colour;
  }

  const [firstLine, lastLine] = lineRange(state, raw);
  const blocks = alignmentBlocksOf(state);
  let align: FormatMarks["align"] | undefined | null;
  let heading: number | undefined | null;
  for (let n = firstLine; n <= lastLine; n++) {
    if (isBoundaryLine(blocks, n)) continue;
    const a = currentAlignment(blocks, n);
    align = align === undefined ? a : align === a ? a : null;
    const h = headingLevel(state, n);
    if (h !== null) heading = heading === undefined ? h : heading === h ? h : null;
  }
  if (align) marks.align = align;
  if (heading !== undefined && heading !== null) marks.heading = heading;

  const sel = contentSelection(state, raw);
  marks.bold = !!enclosingNode(state, "StrongEmphasis", sel);
  marks.italic = !!enclosingNode(state, "Emphasis", sel);
  marks.underline = !!shortestContaining(tagPairs(state, "u", sel), sel);
  marks.strike = false;
  const span = shortestContaining(
    tagPairs(state, "span", sel).filter((p) => cssValue(p.openText ?? "", "color")),
    sel,
  );
  if (span) marks.color = cssValue(span.openText!, "color")!;
  const mark = shortestContaining(tagPairs(state, "mark", sel), sel);
  if (mark) marks.highlight = cssValue(mark.openText ?? "", "background-color") ?? true;
  else if (shortestContaining(runPairs(state, "==", sel), sel)) marks.highlight = true;

  const startLine = state.doc.lineAt(sel.from).number;
  const endLine = state.doc.lineAt(sel.to).number;
  for (let n = startLine; n <= endLine; n++) {
    if (marks.bold && marks.italic && marks.strike && marks.underline) break;
    const line = state.doc.line(n);
    const part = { from: Math.max(sel.from, line.from), to: Math.min(sel.to, line.to) };
    if (markerPairOnLine(state, "***", part) || markerPairOnLine(state, "___", part)) {
      marks.bold = marks.italic = true;
    }
    if (!marks.bold) marks.bold = !!(markerPairOnLine(state, "**", part) || markerPairOnLine(state, "__", part));
    if (!marks.italic) marks.italic = !!(markerPairOnLine(state, "*", part) || markerPairOnLine(state, "_", part));
    if (!marks.strike) marks.strike = !!markerPairOnLine(state, "~~", part);
    if (!marks.underline) {
      marks.underline = tagPairs(state, "u", part).some((p) => (part.from === part.to ? part.from > p.openTo && part.from < p.closeFrom : encloses(p, part)));
    }
  }
  return marks;
}

export function announceFormatMarks(marks: FormatMarks): void {
  window.dispatchEvent(new CustomEvent("jq-editor-format-changed", { detail: marks }));
}
