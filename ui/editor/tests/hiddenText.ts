// What the live preview hides that no mark of the Markdown says to hide: every hidden
// character (hidden mark, heading mark, replacing widget) is checked against the ranges
// the syntax tree gives for hiding: emphasis, code, link, quote, list, sub- and superscript
// and strikethrough marks, heading marks with their space, link destinations, hard breaks,
// rules, tables, images, task boxes, the inline tags and "==" pairs the preview draws, table
// metadata and alignment lines and callout heads. The rest is listed with its line.
// Used by hidden-text.mjs on real Markdown files.
import { EditorState, type Extension } from "@codemirror/state";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { SyntaxNodeRef } from "@lezer/common";
import { noteMarkdown } from "../syntax/markdownSyntax";
import { livePreview, previewDecorations } from "../preview/livePreview";
import { hideMark, headingMarkHide } from "../preview/entries";
import { settled } from "./previewModel";
import { codeBlocksAndMath } from "../code/extension";
import { fencedBlockField } from "../code/codeBlocks";
import { mathPreview } from "../code/mathPreview";
import { tableConstruct } from "../tables/construct";
import { calloutsAndAlignment } from "../callouts/extension";
import { imageConstruct } from "../images/construct";

const wholeNodes = new Set([
  "EmphasisMark",
  "CodeMark",
  "CodeInfo",
  "LinkMark",
  "QuoteMark",
  "SubscriptMark",
  "SuperscriptMark",
  "StrikethroughMark",
  "Table",
  "Image",
  "TaskMarker",
]);
const wholeLines = new Set(["HorizontalRule", "AlignmentBoundary"]);
const drawnTags = /^<\/?(?:u|span|mark)\b/i;

export interface HiddenRun {
  line: number;
  text: string;
  /** The line with every hidden run outside the marks in ⟦ ⟧. */
  marked: string;
  hidden: string;
}

const constructs: Extension = [
  codeBlocksAndMath(),
  fencedBlockField,
  mathPreview,
  tableConstruct(),
  calloutsAndAlignment(),
  imageConstruct({ alert: () => {} }),
];

export function previewOf(text: string): EditorState {
  let state = EditorState.create({ doc: text, extensions: [noteMarkdown(), livePreview(), constructs] });
  ensureSyntaxTree(state, text.length, 60_000);
  state = settled(state);
  return state;
}

export function hiddenOutsideMarks(text: string): HiddenRun[] {
  const state = previewOf(text);
  const doc = state.doc;
  const allowed = new Uint8Array(text.length + 1);
  const allow = (from: number, to: number) => allowed.fill(1, Math.max(0, from), Math.min(text.length, to));
  const allowLine = (pos: number) => {
    const line = doc.lineAt(pos);
    allow(line.from, line.to);
  };
  const spaceAfter = (pos: number) => (text[pos] === " " ? pos + 1 : pos);
  syntaxTree(state).iterate({
    enter: (node: SyntaxNodeRef) => {
      const name = node.name;
      if (wholeNodes.has(name)) allow(node.from, node.to);
      else if (wholeLines.has(name)) allowLine(node.from);
      else if (name === "HeaderMark") allow(node.from, spaceAfter(node.to));
      else if (name === "ListMark") {
        allow(node.from, spaceAfter(node.to));
        // A task box takes the bullet, the box and the space after it.
        const task = node.node.nextSibling;
        if (task?.name === "Task") allow(node.from, spaceAfter(task.from + 3));
      } else if (name === "HardBreak") allow(node.from, Math.min(node.to, doc.lineAt(node.from).to));
      else if (name === "URL") {
        const parent = node.node.parent?.name;
        if (parent === "Link" || parent === "LinkReference") allow(node.from, node.to);
      } else if (name === "HTMLTag" && drawnTags.test(text.slice(node.from, node.to))) allow(node.from, node.to);
      else if (name === "CommentBlock" && /^\s*<!--\s*jq-table\s/.test(text.slice(node.from, node.to))) allowLine(node.from);
      else if (name === "Blockquote") {
        const head = /^\s*>\s*\[![^\]\n]*\]\s*/.exec(text.slice(node.from, doc.lineAt(node.from).to));
        if (head) allow(node.from, node.from + head[0].length);
      }
    },
  });
  // "==" pairs: the preview's own highlight, which the grammar does not know.
  for (const m of text.matchAll(/==[^=\n]+?==/g)) {
    allow(m.index!, m.index! + 2);
    allow(m.index! + m[0].length - 2, m.index! + m[0].length);
  }
  const hidden = new Uint8Array(text.length + 1);
  const d = previewDecorations(state)!;
  for (const set of [d.decos, d.reps])
    set.between(0, doc.length, (from, to, deco) => {
      if (to > from && (deco === hideMark || deco === headingMarkHide || deco.spec.widget)) hidden.fill(1, from, to);
    });
  const out: HiddenRun[] = [];
  for (let n = 1; n <= doc.lines; n++) {
    const line = doc.line(n);
    let marked = "";
    let found = "";
    let inRun = false;
    for (let i = line.from; i < line.to; i++) {
      const bad = hidden[i] === 1 && allowed[i] === 0;
      if (bad !== inRun) marked += bad ? "⟦" : "⟧";
      inRun = bad;
      marked += text[i];
      if (bad) found += text[i];
    }
    if (inRun) marked += "⟧";
    if (found) out.push({ line: n, text: line.text, marked, hidden: found });
  }
  return out;
}
