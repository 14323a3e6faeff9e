// One build of the live preview over a range of whole lines: the passes in their
// order, then the assembly into sorted decorations. The field (livePreview.ts) decides
// which ranges need a build; a build never looks at decorations outside its range.
import type { EditorState, Range, RangeSet, RangeValue, Text } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { IterMode, type SyntaxNode, type SyntaxNodeRef, type Tree } from "@lezer/common";
import { carriesWidget, headingMarkHide, hideMark, lineClass, markClass, type Entry } from "./entries";
import { fencedBlocksIn, previewHooks, type FencedBlockSet, type PreviewContext } from "./hooks";
import { scanHighlights, scanMarkerPairs, scanTagPairs, scanTrailingSpaceBold, styleDeclaration, type Blocked } from "./scan";
import { ListBulletWidget, TaskBoxWidget, taskLine } from "../widgets/lists";
import { currentAlignment, isBoundaryLine, type AlignmentBlock } from "../commands/format/alignment";
import { isMathSpan } from "../syntax/mathSpans";
import { isLink } from "../syntax/linkReferences";
import { containerPrefixLength, isRuleLine } from "../syntax/lineShapes";

export interface BuildInput {
  state: EditorState;
  tree: Tree;
  fences: FencedBlockSet;
  alignBlocks: readonly AlignmentBlock[];
  /** The dollar spans of the math scan; those the tree takes as math hold no inline format. */
  math: RangeSet<RangeValue>;
  /** The labels the note's link reference definitions define. */
  labels: ReadonlySet<string>;
  notePath: string | null;
  libraryRoot: string | null;
  cellMode: boolean;
}

interface BuildOutput {
  /** Marks, line classes, inline zero-length widgets and the hidden heading marks. */
  decos: Range<Decoration>[];
  /** The atomic inline replacements: hidden marks and inline widgets. */
  reps: Range<Decoration>[];
  /** Block widgets: those that replace lines (tables, atomic too) and those between lines. */
  blocks: Range<Decoration>[];
}

export const hrLine = lineClass("cm-lp-hr-line");
const tableMetaLine = lineClass("cm-lp-table-meta-line");
const alignBoundaryLine = lineClass("cm-lp-align-boundary");
const bullet = Decoration.replace({ widget: new ListBulletWidget() });

// A Setext heading's underline of dashes is drawn as a rule under the heading.
const dashUnderline = /^ {0,3}-{3,}[ \t]*$/;
const tableMeta = /^\s*<!--\s*jq-table\s+.+?\s*-->\s*$/;
const taskListMark = /^\s*(?:>\s*)*[-*+]\s+\[[ xX]\](?:\s|$)/;
const quoteLine = /^\s*>/;

/** The start of the rule line whose marks hold the main cursor strictly inside them, or null.
 *  Only a command puts a cursor there (bold on an empty line writes "****" with the cursor in
 *  the middle): drawn as a rule, its hidden marks leave the caret no place, and typed text
 *  would land after them. Such a line is drawn as typed while the cursor stays inside. */
export function ruleLineUnderCursor(state: EditorState): number | null {
  const { main } = state.selection;
  if (!main.empty) return null;
  const line = state.doc.lineAt(main.head);
  // The rule may stand in a quote or a list item ("> ***" after italic on "> *").
  const inner = isRuleLine(line.text) ? 0 : containerPrefixLength(line.text);
  if (!isRuleLine(line.text.slice(inner))) return null;
  const marksFrom = line.from + inner + (line.text.slice(inner).length - line.text.slice(inner).trimStart().length);
  const marksTo = line.from + line.text.trimEnd().length;
  return main.head > marksFrom && main.head < marksTo ? line.from : null;
}

/** The link that holds the main selection strictly inside it, drawn with its source while it
 *  does: its marks and address are hidden otherwise, and a cursor put into them (the insert
 *  command selects the new link's address) would have no place, so typed text landed after
 *  the link. Never in a read-only view, where a click opens the link. */
export function linkUnderSelection(state: EditorState, tree: Tree): { from: number; to: number } | null {
  if (state.readOnly) return null;
  const { from, to } = state.selection.main;
  if (from > tree.length) return null;
  for (let node: SyntaxNode | null = tree.resolveInner(from, 1); node; node = node.parent) {
    if (node.name === "Link") return node.from < from && to < node.to ? { from: node.from, to: node.to } : null;
  }
  return null;
}

/** Whether a URL node is the destination of a link or definition, which the preview hides,
 *  and not an address inside a link's text (the grammar's autolinks mark those too), which
 *  is the text the link shows. */
function isDestination(url: SyntaxNode, doc: Text): boolean {
  const parent = url.parent?.name;
  if (parent === "LinkReference") return true;
  if (parent !== "Link") return false;
  const before = url.prevSibling;
  return !!before && before.name === "LinkMark" && doc.sliceString(before.from, before.to) === "(";
}

const markers: [string, string][] = [
  ["***", "cm-lp-strong cm-lp-em"],
  ["___", "cm-lp-strong cm-lp-em"],
  ["**", "cm-lp-strong"],
  ["__", "cm-lp-strong"],
  ["*", "cm-lp-em"],
  ["_", "cm-lp-em"],
  ["~~", "cm-lp-strike"],
];

const headingLevels: Record<string, number> = {
  ATXHeading1: 1,
  ATXHeading2: 2,
  ATXHeading3: 3,
  ATXHeading4: 4,
  ATXHeading5: 5,
  ATXHeading6: 6,
  SetextHeading1: 1,
  SetextHeading2: 2,
};

const hiddenNodes = new Set(["EmphasisMark", "CodeMark", "CodeInfo", "LinkMark", "QuoteMark", "HardBreak", "SubscriptMark", "SuperscriptMark"]);

const inlineMarks: Record<string, string> = {
  StrongEmphasis: "cm-lp-strong",
  Emphasis: "cm-lp-em",
  Subscript: "cm-lp-sub",
  Superscript: "cm-lp-sup",
  InlineCode: "cm-lp-code",
  Link: "cm-lp-link",
  Autolink: "cm-lp-link",
};

// What a formula may hold that would be a format outside it: inside math these are TeX.
const inlineNodes = new Set([
  "Emphasis",
  "StrongEmphasis",
  "EmphasisMark",
  "Strikethrough",
  "StrikethroughMark",
  "Subscript",
  "SubscriptMark",
  "Superscript",
  "SuperscriptMark",
  "Link",
  "LinkMark",
  "URL",
  "Autolink",
  "InlineCode",
  "CodeMark",
  "HardBreak",
  "Image",
]);

const cellNothing = new Set(["HeaderMark", "ListMark", "ListItem", "Task", "TaskMarker", "QuoteMark", ...Object.keys(headingLevels)]);

/** A range whose characters are no Markdown marks; `inTag` ranges (inside an HTML tag) still
 *  hold the tags the preview draws. */
type BlockedRange = [from: number, to: number, inTag?: boolean];

interface SyntaxFacts {
  handled: Set<string>;
  /** Inline code, URLs, autolinks, math, raw HTML and comments, in document order. */
  blocked: BlockedRange[];
  /** Indented code blocks: the line passes leave their lines alone, as those of fenced blocks. */
  codeBlocks: [number, number][];
  /** Starts of the lines drawn as rules: horizontal rules and dashed Setext underlines. */
  rules: Set<number>;
}

// Text the grammar keeps as it is: code (a fenced block's lines are left alone all the same),
// raw HTML, comments, reference labels and link titles. No "*", "_", "~~" or "==" in it is a mark.
const rawNodes = new Set([
  "FencedCode",
  "CodeBlock",
  "HTMLBlock",
  "CommentBlock",
  "Comment",
  "ProcessingInstruction",
  "ProcessingInstructionBlock",
  "LinkLabel",
  "LinkTitle",
]);

/** The math ranges that reach into [from, to], in order. */
function mathIn(input: BuildInput, from: number, to: number): [number, number][] {
  const out: [number, number][] = [];
  input.math.between(from, to, (f, t) => {
    if (isMathSpan(input.tree, f, t)) out.push([f, t]);
  });
  return out;
}

/** Whether [from, to) reaches into one of the sorted ranges without holding it whole. */
function crossesInto(ranges: readonly [number, number][], from: number, to: number): boolean {
  let lo = 0;
  let hi = ranges.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ranges[mid][1] <= from) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < ranges.length && ranges[i][0] < to; i++) {
    if (ranges[i][0] < from || ranges[i][1] > to) return true;
  }
  return false;
}

const key = (from: number, to: number) => from + ":" + to;

function syntaxPass(input: BuildInput, from: number, to: number, add: (e: Entry) => void): SyntaxFacts {
  const { state, tree, cellMode } = input;
  const doc = state.doc;
  const handled = new Set<string>();
  const blocked: BlockedRange[] = [];
  const codeBlocks: [number, number][] = [];
  const rules = new Set<number>();
  let listDepth = 0;
  // The end of a bracketed text that is no link: its brackets stay.
  let plainLinkTo = -1;
  const math = mathIn(input, from, to);
  const cx = context(input, add);
  const hide = (f: number, t: number) => {
    if (t > f) add({ from: f, to: t, deco: hideMark });
  };
  const shownLink = linkUnderSelection(state, tree);
  const inShownLink = (node: SyntaxNodeRef) => !!shownLink && node.from >= shownLink.from && node.to <= shownLink.to;

  const enter = (node: SyntaxNodeRef): boolean | void => {
    const name = node.name;
    if (cellMode) {
      if (name === "Table" || name === "Image") return false;
      if (cellNothing.has(name)) return;
    }
    if (math.length && inlineNodes.has(name) && crossesInto(math, node.from, node.to)) return false;
    if (rawNodes.has(name)) {
      blocked.push([node.from, node.to]);
      if (name === "CodeBlock") codeBlocks.push([node.from, node.to]);
    }
    // A cell holds one paragraph of inline text: a fence there is its own text, never a block.
    if (cellMode && name === "FencedCode") return false;
    switch (name) {
      case "BulletList":
      case "OrderedList":
        listDepth++;
        return;
      case "Image":
        return false;
      case "Table":
        if (input.state.facet(previewHooks).decorateTable?.(cx, node.node)) return false;
        return false;
      case "TableHeader":
      case "TableRow":
      case "TableCell":
      case "TableDelimiter":
        return false;
      case "ListItem": {
        const depth = Math.min(4, Math.max(1, listDepth));
        add({ from: doc.lineAt(node.from).from, to: doc.lineAt(node.from).from, deco: lineClass(`cm-lp-list-item cm-lp-list-depth-${depth}`) });
        return;
      }
      case "ListMark": {
        const line = doc.lineAt(node.from);
        if (taskListMark.test(line.text)) return;
        const text = doc.sliceString(node.from, node.to);
        if (/^\d+[.)]$/.test(text)) {
          add({ from: node.from, to: node.to, deco: markClass("cm-lp-list-source-num") });
        } else {
          const end = doc.sliceString(node.to, node.to + 1) === " " ? node.to + 1 : node.to;
          add({ from: node.from, to: end, deco: bullet });
        }
        return;
      }
      case "HorizontalRule":
        rules.add(doc.lineAt(node.from).from);
        return;
      case "HeaderMark": {
        const line = doc.lineAt(node.from);
        if (node.node.parent?.name === "SetextHeading2" && dashUnderline.test(line.text)) rules.add(line.from);
        // Wherever the grammar reads an ATX heading (in a quote, list item or callout too).
        if (node.node.parent?.name.startsWith("ATXHeading")) {
          const end = doc.sliceString(node.to, node.to + 1) === " " ? node.to + 1 : node.to;
          add({ from: node.from, to: end, deco: headingMarkHide });
        } else {
          add({ from: node.from, to: node.to, deco: markClass("cm-lp-hash-plain") });
        }
        return;
      }
      case "HardBreak": {
        // The node takes in the line break; only the spaces or the backslash go.
        const lineEnd = doc.lineAt(node.from).to;
        hide(node.from, Math.min(node.to, lineEnd));
        return;
      }
      case "URL": {
        if (isDestination(node.node, doc) && !inShownLink(node)) hide(node.from, node.to);
        blocked.push([node.from, node.to]);
        return;
      }
      case "Link": {
        const text = doc.sliceString(node.from, node.to);
        if (/^\[[^[\]\n]+\]$/.test(text) && doc.sliceString(node.from - 1, node.from) === "[" && doc.sliceString(node.to, node.to + 1) === "]") {
          add({ from: node.from, to: node.to, deco: markClass("cm-lp-bracket-text") });
          return false;
        }
        if (!isLink(node, doc, input.labels)) {
          plainLinkTo = node.to;
          return;
        }
        add({ from: node.from, to: node.to, deco: markClass("cm-lp-link") });
        return;
      }
      case "Autolink":
        blocked.push([node.from, node.to]);
        add({ from: node.from, to: node.to, deco: markClass("cm-lp-link") });
        return;
      case "HTMLTag":
        blocked.push([node.from, node.to, true]);
        return;
      case "InlineCode":
        blocked.push([node.from, node.to]);
        add({ from: node.from, to: node.to, deco: markClass("cm-lp-code") });
        return;
      case "StrongEmphasis":
      case "Emphasis":
        handled.add(key(node.from, node.to));
        add({ from: node.from, to: node.to, deco: markClass(inlineMarks[name]) });
        return;
    }
    if (hiddenNodes.has(name)) {
      if (name === "LinkMark" && (node.from < plainLinkTo || inShownLink(node))) return;
      hide(node.from, node.to);
      return;
    }
    const level = headingLevels[name];
    if (level) {
      const line = doc.lineAt(node.from);
      add({ from: line.from, to: line.from, deco: lineClass(`cm-lp-heading-line cm-lp-h${level}-line`) });
      return;
    }
    const mark = inlineMarks[name];
    if (mark) add({ from: node.from, to: node.to, deco: markClass(mark) });
  };
  const leave = (node: SyntaxNodeRef) => {
    if (node.name === "BulletList" || node.name === "OrderedList") listDepth--;
  };
  if (tree.length > 0) tree.iterate({ from, to, mode: IterMode.IgnoreMounts, enter, leave });
  if (math.length) (blocked.push(...math), blocked.sort((a, b) => a[0] - b[0]));
  return { handled, blocked, codeBlocks, rules };
}

function context(input: BuildInput, add: (e: Entry) => void): PreviewContext {
  return {
    state: input.state,
    doc: input.state.doc,
    notePath: input.notePath,
    libraryRoot: input.libraryRoot,
    cellMode: input.cellMode,
    add,
  };
}

const wordChar = /[\p{L}\p{N}]/u;
/** Underscores between two letters or digits ("snake_case", "a_b_c") are part of the word, as
 *  for the grammar: no "_" run there opens or closes emphasis. */
const insideWord = (text: string, at: number, len: number) => wordChar.test(text[at - 1] ?? "") && wordChar.test(text[at + len] ?? "");

/** Line passes 2, 3, 4, 6 and 7 for one line. `blocked`: where no mark stands; `tagBlocked`:
 *  where no tag the preview draws stands. */
function linePasses(
  input: BuildInput,
  lineFrom: number,
  text: string,
  facts: SyntaxFacts,
  blocked: Blocked,
  tagBlocked: Blocked,
  add: (e: Entry) => void,
): void {
  const lineTo = lineFrom + text.length;
  const hide = (f: number, t: number) => add({ from: lineFrom + f, to: lineFrom + t, deco: hideMark });
  const mark = (f: number, t: number, cls: string, style?: string) => {
    if (t > f) add({ from: lineFrom + f, to: lineFrom + t, deco: markClass(cls, style) });
  };

  const rule = lineTo <= input.tree.length ? facts.rules.has(lineFrom) : isRuleLine(text);
  if (rule && ruleLineUnderCursor(input.state) !== lineFrom) {
    add({ from: lineFrom, to: lineFrom, deco: hrLine });
    add({ from: lineFrom, to: lineTo, deco: hideMark });
    return;
  }
  const isMeta = tableMeta.test(text);
  if (isMeta) {
    add({ from: lineFrom, to: lineFrom, deco: tableMetaLine });
    add({ from: lineFrom, to: lineTo, deco: hideMark });
  }

  if (!isMeta && !/^\s*\|/.test(text) && /[*_~]/.test(text)) {
    for (const p of scanTrailingSpaceBold(text, blocked)) {
      facts.handled.add(key(lineFrom + p.open, lineFrom + p.close + 2));
      hide(p.open, p.open + 2);
      hide(p.close, p.close + 2);
      mark(p.open + 2, p.close, "cm-lp-strong");
    }
    for (const [m, cls] of markers) {
      if (!text.includes(m)) continue;
      const len = m.length;
      scanMarkerPairs(text, m, blocked, (p) => {
        const k = key(lineFrom + p.open, lineFrom + p.close + len);
        if (facts.handled.has(k)) return false;
        if (m[0] === "_" && (insideWord(text, p.open, len) || insideWord(text, p.close, len))) return false;
        // A marker with white space on its inner side ("/* note */", "italic* … bold*") is text.
        if (/\s/.test(text[p.open + len]) || /\s/.test(text[p.close - 1])) return false;
        facts.handled.add(k);
        if (len === 3) facts.handled.add(key(lineFrom + p.open + 1, lineFrom + p.close + 2));
        hide(p.open, p.open + len);
        hide(p.close, p.close + len);
        mark(p.open + len, p.close, cls);
        return true;
      });
    }
  }

  if (!input.cellMode) {
    const task = taskLine.exec(text);
    if (task) {
      const ticked = task[4] !== "[ ]";
      const bulletAt = task[1].length;
      const boxFrom = bulletAt + task[2].length + task[3].length;
      const end = task[0].length;
      add({ from: lineFrom, to: lineFrom, deco: lineClass(ticked ? "cm-lp-task-item is-checked" : "cm-lp-task-item") });
      add({
        from: lineFrom + bulletAt,
        to: lineFrom + end,
        deco: Decoration.replace({ widget: new TaskBoxWidget(ticked, lineFrom + boxFrom, lineFrom + end) }),
      });
      if (ticked && end < text.length) mark(end, text.length, "cm-lp-task-done-text");
    }
  }

  input.state.facet(previewHooks).decorateImages?.(context(input, add), lineFrom, text);
  if (!text.includes("<") && !text.includes("==")) return;
  const tagPairs = (name: string, onPair: (openText: string) => [string, string?] | null) => {
    for (const p of scanTagPairs(text, name, tagBlocked)) {
      if (p.closeFrom <= p.openTo) continue;
      const look = onPair(p.openText);
      if (!look) continue;
      hide(p.openFrom, p.openTo);
      hide(p.closeFrom, p.closeTo);
      mark(p.openTo, p.closeFrom, look[0], look[1]);
    }
  };
  if (/<\/?u\b/i.test(text)) tagPairs("u", () => ["cm-lp-underline"]);
  if (/<\/?span\b/i.test(text))
    tagPairs("span", (open) => {
      const colour = styleDeclaration(open, "color");
      return colour ? ["cm-lp-color", "color:" + colour] : null;
    });
  if (/<\/?mark\b/i.test(text))
    tagPairs("mark", (open) => {
      const bg = styleDeclaration(open, "background-color");
      return ["cm-lp-mark", bg ? "background-color:" + bg : undefined];
    });
  if (text.includes("==")) {
    for (const p of scanHighlights(text, blocked)) {
      hide(p.open, p.open + 2);
      hide(p.close, p.close + 2);
      mark(p.open + 2, p.close, "cm-lp-mark");
    }
  }
}

/** Builds the decorations of the lines from `from` (a line start) to `to` (a line end). */
export function buildRange(input: BuildInput, from: number, to: number): BuildOutput {
  const { state, alignBlocks, cellMode } = input;
  const fences = fencedBlocksIn(input.fences, from, to);
  const doc: Text = state.doc;
  const entries: Entry[] = [];
  const add = (e: Entry) => {
    if (e.from >= from && e.to <= to && e.from <= e.to) entries.push(e);
  };
  const cx = context(input, add);

  const hooks = state.facet(previewHooks);
  if (!cellMode && hooks.decorateFencedBlock) for (const f of fences) if (f.from <= to && f.to >= from) hooks.decorateFencedBlock(cx, f);

  const facts = syntaxPass(input, from, to, add);

  let fence = 0;
  let blockedAt = 0;
  let codeAt = 0;
  let colour: string | null = null;
  const lineBlocked: BlockedRange[] = [];
  const blocked: Blocked = (offset) => {
    for (const [f, t] of lineBlocked) if (offset >= f && offset < t) return true;
    return false;
  };
  const tagBlocked: Blocked = (offset) => {
    for (const [f, t, inTag] of lineBlocked) if (!inTag && offset >= f && offset < t) return true;
    return false;
  };
  const { codeBlocks } = facts;
  for (let pos = from; pos <= to;) {
    const line = doc.lineAt(pos);
    pos = line.to + 1;
    while (fence < fences.length && fences[fence].to < line.from) fence++;
    const inFence = fence < fences.length && fences[fence].from < line.to && fences[fence].to > line.from;
    while (codeAt < codeBlocks.length && codeBlocks[codeAt][1] < line.from) codeAt++;
    const inCode = codeAt < codeBlocks.length && codeBlocks[codeAt][0] < line.to && codeBlocks[codeAt][1] > line.from;
    if (line.length === 0 || inFence || inCode) {
      colour = null;
      continue;
    }
    lineBlocked.length = 0;
    while (blockedAt < facts.blocked.length && facts.blocked[blockedAt][1] <= line.from) blockedAt++;
    for (let i = blockedAt; i < facts.blocked.length && facts.blocked[i][0] < line.to; i++) {
      const [f, t, inTag] = facts.blocked[i];
      if (t > line.from) lineBlocked.push([f - line.from, t - line.from, inTag]);
    }
    linePasses(input, line.from, line.text, facts, blocked, tagBlocked, add);
    if (!cellMode) {
      if (!quoteLine.test(line.text)) colour = null;
      else if (hooks.decorateQuoteLine) colour = hooks.decorateQuoteLine(cx, line.from, line.to, colour);
    }
  }

  if (!cellMode && alignBlocks.length) alignmentPass(input, from, to, add);
  return assemble(entries, cellMode);
}

function alignmentPass(input: BuildInput, from: number, to: number, add: (e: Entry) => void): void {
  const { state, alignBlocks } = input;
  const doc = state.doc;
  const cx = context(input, add);
  const near = alignBlocks.filter((b) => b.from <= to && b.to >= from);
  if (!near.length) return;
  for (const b of near) {
    for (const n of [b.openLine, b.closeLine]) {
      const line = doc.line(n);
      if (line.from < from || line.to > to) continue;
      add({ from: line.from, to: line.from, deco: alignBoundaryLine });
      if (line.length) add({ from: line.from, to: line.to, deco: hideMark });
    }
  }
  const { decorateAlignedLine } = state.facet(previewHooks);
  if (!decorateAlignedLine) return;
  const first = doc.lineAt(from).number;
  const last = doc.lineAt(to).number;
  for (let n = first; n <= last; n++) {
    if (isBoundaryLine(near, n)) continue;
    const align = currentAlignment(near, n);
    if (align !== "left") decorateAlignedLine(cx, doc.line(n).from, align);
  }
}

/** Widgets win over hidden marks; touching hidden marks merge into one atomic range. */
function assemble(entries: Entry[], cellMode: boolean): BuildOutput {
  const widgets: [number, number][] = [];
  const hidden: Entry[] = [];
  const rest: Entry[] = [];
  for (const e of entries) {
    if (e.deco === hideMark) hidden.push(e);
    else {
      if (carriesWidget(e.deco) && e.to > e.from) widgets.push([e.from, e.to]);
      if (!cellMode || e.to > e.from) rest.push(e);
    }
  }
  widgets.sort((a, b) => a[0] - b[0]);
  hidden.sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: Entry[] = [];
  let w = 0;
  for (const h of hidden) {
    if (h.to <= h.from) continue;
    while (w < widgets.length && widgets[w][1] <= h.from) w++;
    let covered = false;
    for (let i = w; i < widgets.length && widgets[i][0] < h.to; i++) {
      if (widgets[i][1] > h.from) {
        covered = true;
        break;
      }
    }
    if (covered) continue;
    const last = merged[merged.length - 1];
    if (last && h.from <= last.to) last.to = Math.max(last.to, h.to);
    else merged.push({ from: h.from, to: h.to, deco: hideMark });
  }
  const decos: Range<Decoration>[] = [];
  const reps: Range<Decoration>[] = [];
  const blocks: Range<Decoration>[] = [];
  for (const e of rest) {
    // Block widgets shape the heights of the whole note; the rest only draws what is in view.
    // A replacement without a widget here is a heading mark, which the cursor may stand in.
    const atomic = e.deco.point && e.to > e.from && carriesWidget(e.deco);
    (e.deco.spec.block ? blocks : atomic ? reps : decos).push(e.deco.range(e.from, e.to));
  }
  for (const h of merged) reps.push(hideMark.range(h.from, h.to));
  return { decos, reps, blocks };
}
