// The program's own Enter, Backspace, Delete and Tab rules. Each acts and consumes the
// key, or declines and lets the next layer (CodeMirror's commands) have it.
import { EditorSelection, type EditorState, type Line, type TransactionSpec } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import type { EditorView, KeyBinding } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { runFormatCommand } from "./format/runFormatCommand";
import { formattingMarkRanges } from "./format/strip";
import { alignmentBlocksOf } from "./format/marks";
import {
  continuationPrefix,
  headingPrefix,
  indentUnit,
  isBareListLine,
  isClosingMarks,
  isFenceOnly,
  isTitleLine,
  keyFencedBlocks,
  quoteMarks,
  quotePrefix,
  readListLine,
} from "../syntax/lineShapes";

type Rule = (view: EditorView) => boolean;

const input = (view: EditorView, change: TransactionSpec, event = "input") => {
  view.dispatch({ ...change, scrollIntoView: true, userEvent: event });
  return true;
};
const cursorOf = (state: EditorState) => (state.selection.main.empty ? state.selection.main.head : null);

// --- Enter --------------------------------------------------------------------

function continueList(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  const list = readListLine(line.text);
  if (!list) return false;
  if (list.content.trim() === "") {
    return input(view, {
      changes: { from: line.from, to: line.to, insert: list.indent },
      selection: EditorSelection.single(line.from + list.indent.length),
    });
  }
  const insert = "\n" + continuationPrefix(list);
  return input(view, { changes: { from: pos, insert }, selection: EditorSelection.single(pos + insert.length) });
}

/** Enter with the cursor at or before a list or quote marker (Home puts it there): an empty line
 *  above the item, which stays as it was. At the start of an item's text: an empty item above
 *  it. Runs before the Markdown keymap, which would split the marker. Only where the parser
 *  reads a marker, so a fenced "- x" is left alone. */
export function openLineAboveItem(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  const list = readListLine(line.text);
  const prefix = list?.prefixLength ?? quotePrefix(line.text)?.length ?? 0;
  const itemStart = list !== null && pos === line.from + prefix && list.content.trim() !== "";
  if (pos >= line.from + prefix && !itemStart) return false;
  const markAt = line.from + (line.text.length - line.text.trimStart().length);
  const mark = syntaxTree(state).resolveInner(markAt, 1);
  if ((mark.name !== "ListMark" && mark.name !== "QuoteMark") || mark.from !== markAt) return false;
  if (!itemStart) return input(view, { changes: { from: line.from, insert: "\n" }, selection: EditorSelection.single(pos + 1) });
  // An empty item cannot interrupt a paragraph: directly under one, a lone "-" would make it a
  // Setext heading and a lone "1." would join it. A blank line keeps it an item.
  const above = line.number > 1 ? state.doc.line(line.number - 1) : null;
  const underParagraph = above !== null && above.text.trim() !== "" && paragraphOutsideList(state, above.to, mark.parent?.parent ?? null);
  const empty = line.text
    .slice(0, list.prefixLength)
    .replace(/\[[xX]\]/, "[ ]")
    .trimEnd();
  const insert = (underParagraph ? "\n" : "") + empty + "\n";
  return input(view, { changes: { from: line.from, insert }, selection: EditorSelection.single(pos + insert.length) });
}

/** Whether a paragraph ends at `pos` that is not inside an item of `list` (a new item of that
 *  list ends such an item's paragraph; any other paragraph would take the item in). */
function paragraphOutsideList(state: EditorState, pos: number, list: SyntaxNode | null): boolean {
  let paragraph = false;
  for (let n: SyntaxNode | null = syntaxTree(state).resolveInner(pos, -1); n; n = n.parent) {
    if (n.name === "Paragraph") paragraph = true;
    if (paragraph && list && n.name === "ListItem" && n.parent && n.parent.from === list.from && n.parent.name === list.name) return false;
  }
  return paragraph;
}

/** Enter in a code block inside a quote or callout: the new line keeps the quote marks, as a
 *  quoted paragraph's does, so the code and the quote go on. */
export function continueQuotedCode(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  const marks = quoteMarks(line.text);
  if (!marks || pos < line.from + marks.length) return false;
  let code = false;
  for (let n: SyntaxNode | null = syntaxTree(state).resolveInner(pos, -1); n; n = n.parent) {
    if (n.name === "FencedCode" || n.name === "CodeBlock") code = true;
    else if (n.name === "Blockquote") {
      if (!code) return false;
      const insert = "\n" + marks;
      return input(view, { changes: { from: pos, insert }, selection: EditorSelection.single(pos + insert.length) });
    }
  }
  return false;
}

const inlinePairs = new Set(["Emphasis", "StrongEmphasis", "Strikethrough"]);

/** The marks of the inline formatting that holds `pos` strictly inside its text (as the grammar
 *  reads it), outermost first: a line break there closes them before it and opens them again
 *  after it, so both halves keep their formatting and their marks. */
function marksOpenAt(state: EditorState, pos: number, line: Line): { open: string; close: string }[] {
  const out: { open: string; close: string }[] = [];
  for (let n: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); n; n = n.parent) {
    if (!inlinePairs.has(n.name)) continue;
    const first = n.firstChild;
    const last = n.lastChild;
    if (!first || !last || first === last || n.from < line.from || n.to > line.to) continue;
    if (pos <= first.to || pos >= last.from) continue;
    out.unshift({ open: state.sliceDoc(first.from, first.to), close: state.sliceDoc(last.from, last.to) });
  }
  return out;
}

function lineBreak(view: EditorView, keepHeading: boolean): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  const prefix = headingPrefix(line.text);
  if (keepHeading && prefix && pos <= line.from + prefix.length && pos < line.to) {
    // At the start of a heading: a line above it (the title keeps its place).
    if (line.number === 1 && isTitleLine(line.text)) return true;
    return input(view, { changes: { from: line.from, insert: "\n" }, selection: EditorSelection.single(pos + 1) });
  }
  const after = state.sliceDoc(pos, line.to);
  const at = after.trim() !== "" && isClosingMarks(after) ? line.to : pos;
  const marks = at < line.to ? marksOpenAt(state, at, line) : [];
  const closing = marks
    .map((m) => m.close)
    .reverse()
    .join("");
  const opening = (keepHeading && prefix && at < line.to ? prefix : "") + marks.map((m) => m.open).join("");
  const insert = closing + "\n" + opening;
  return input(view, { changes: { from: at, insert }, selection: EditorSelection.single(at + insert.length) });
}

// --- shared by Backspace and Delete -------------------------------------------------

function alignLeft(view: EditorView): boolean {
  runFormatCommand(view, { type: "align", align: "left" });
  return true;
}

function moveTo(view: EditorView, pos: number): boolean {
  view.dispatch({ selection: EditorSelection.single(pos), scrollIntoView: true, userEvent: "select" });
  return true;
}

function emptyCodeBlock(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const lineNo = state.doc.lineAt(pos).number;
  for (const b of keyFencedBlocks(state)) {
    if (lineNo < b.openLine || lineNo > b.closeLine) continue;
    for (let n = b.openLine + 1; n < b.closeLine; n++) if (state.doc.line(n).text.trim() !== "") return false;
    const from = state.doc.line(b.openLine).from;
    return input(view, { changes: { from, to: state.doc.line(b.closeLine).to }, selection: EditorSelection.single(from) }, "delete");
  }
  return false;
}

/** Replaces formatting marks that the grammar recognises in [from, to]; false when there are none. */
function stripMarks(view: EditorView, from: number, to: number): boolean {
  const marks = formattingMarkRanges(view.state, from, to);
  if (!marks.length) return false;
  const changes = view.state.changes(marks.map(([f, t]) => ({ from: f, to: t })));
  input(view, { changes, selection: EditorSelection.single(changes.mapPos(from, -1)) }, "delete");
  return true;
}

// --- Backspace ------------------------------------------------------------------

/** Backspace (backward) or Delete (forward) at an alignment block's boundary lines. */
function alignmentBoundaryRule(view: EditorView, sourceMode: () => boolean, forward: boolean): boolean {
  if (sourceMode()) return false;
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  for (const b of alignmentBlocksOf(state)) {
    const [near, far, nearInner, farInner] = forward ? [b.openLine, b.closeLine, b.innerFrom, b.innerTo] : [b.closeLine, b.openLine, b.innerTo, b.innerFrom];
    const step = forward ? -1 : 1;
    const atEdge = forward ? pos === line.to : pos === line.from;
    if (line.number === near || (line.number === near + step && atEdge && line.length > 0)) return moveTo(view, nearInner);
    if (line.number === far) return moveTo(view, farInner);
    if (line.number === far + step && atEdge) return alignLeft(view);
  }
  return false;
}

function backspaceAfterFence(view: EditorView): boolean {
  const pos = cursorOf(view.state);
  if (pos === null) return false;
  const line = view.state.doc.lineAt(pos);
  return line.number > 1 && pos === line.from && isFenceOnly(view.state.doc.line(line.number - 1).text);
}

function backspaceEmptyItem(view: EditorView): boolean {
  const pos = cursorOf(view.state);
  if (pos === null) return false;
  const line = view.state.doc.lineAt(pos);
  const list = readListLine(line.text);
  const bare = isBareListLine(line.text);
  if (!bare && !(list && list.content.trim() === "" && pos <= line.from + list.prefixLength)) return false;
  return input(view, { changes: { from: line.from, to: line.to }, selection: EditorSelection.single(line.from) }, "delete");
}

/** Backspace at the end of an empty task item's box: the marker and box go, the indentation
 *  stays. Runs before the Markdown keymap, which turns "- [ ] " into six spaces. */
export function backspaceEmptyTask(view: EditorView): boolean {
  const pos = cursorOf(view.state);
  if (pos === null) return false;
  const line = view.state.doc.lineAt(pos);
  const list = readListLine(line.text);
  if (!list || list.kind !== "task" || list.content.trim() !== "" || pos !== line.from + list.prefixLength) return false;
  return input(
    view,
    { changes: { from: line.from, to: line.to, insert: list.indent }, selection: EditorSelection.single(line.from + list.indent.length) },
    "delete",
  );
}

function backspaceHeadingStart(view: EditorView): boolean {
  const pos = cursorOf(view.state);
  if (pos === null) return false;
  const line = view.state.doc.lineAt(pos);
  const prefix = headingPrefix(line.text);
  if (!prefix || pos !== line.from + prefix.length) return false;
  if (line.number === 1 && isTitleLine(line.text)) {
    stripMarks(view, pos, line.to);
    return true; // the title's "# " never goes
  }
  return input(view, { changes: { from: line.from, to: pos }, selection: EditorSelection.single(line.from) }, "delete");
}

function backspaceLineTwo(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null || state.doc.lines < 2 || !isTitleLine(state.doc.line(1).text)) return false;
  const line = state.doc.line(2);
  if (pos !== line.from) return false;
  if (line.length === 0) {
    if (state.doc.lines > 2) input(view, { changes: { from: line.from, to: line.to + 1 }, selection: EditorSelection.single(line.from) }, "delete");
    return true;
  }
  const strip = (prefix: string | null) => (prefix ? input(view, { changes: { from: line.from, to: line.from + prefix.length } }, "delete") : false);
  if (strip(headingPrefix(line.text)) || strip(quotePrefix(line.text))) return true;
  const list = readListLine(line.text);
  if (list) {
    return input(
      view,
      {
        changes: { from: line.from, to: line.from + list.prefixLength, insert: list.indent },
        selection: EditorSelection.single(line.from + list.indent.length),
      },
      "delete",
    );
  }
  stripMarks(view, line.from, line.to);
  return true;
}

// --- Delete ---------------------------------------------------------------------

function deleteAtFenceEnd(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null) return false;
  const line = state.doc.lineAt(pos);
  if (pos !== line.to || line.number === state.doc.lines || !isFenceOnly(line.text)) return false;
  return state.doc.line(line.number + 1).text.trim() !== "";
}

/** The mirror of Backspace at the start of line 2: line 2 never merges into the title. An empty
 *  line 2 goes when another line follows; otherwise the key does nothing. */
function deleteAtTitleEnd(view: EditorView): boolean {
  const { state } = view;
  const pos = cursorOf(state);
  if (pos === null || state.doc.lines < 2) return false;
  const title = state.doc.line(1);
  if (pos !== title.to || !isTitleLine(title.text)) return false;
  const line = state.doc.line(2);
  if (line.length === 0 && state.doc.lines > 2) input(view, { changes: { from: line.from, to: line.to + 1 } }, "delete");
  return true;
}

// --- Tab --------------------------------------------------------------------------

function touchedLines(state: EditorState): number[] {
  const seen = new Set<number>();
  for (const r of state.selection.ranges) {
    const first = state.doc.lineAt(r.from).number;
    let last = state.doc.lineAt(r.to).number;
    if (!r.empty && r.to === state.doc.line(last).from && last > first) last--;
    for (let n = first; n <= last; n++) seen.add(n);
  }
  return [...seen].sort((a, b) => a - b);
}

function indent(view: EditorView): boolean {
  const { state } = view;
  if (state.readOnly) return true;
  if (state.selection.main.empty && state.selection.ranges.length === 1) {
    const pos = state.selection.main.head;
    return input(view, { changes: { from: pos, insert: indentUnit }, selection: EditorSelection.single(pos + indentUnit.length) });
  }
  const changes = state.changes(touchedLines(state).map((n) => ({ from: state.doc.line(n).from, insert: indentUnit })));
  return input(view, { changes, selection: state.selection.map(changes) });
}

function outdent(view: EditorView): boolean {
  const { state } = view;
  if (state.readOnly) return true;
  const specs = [];
  for (const n of touchedLines(state)) {
    const line = state.doc.line(n);
    const cut = line.text.startsWith("  ") ? 2 : /^[\t ]/.test(line.text) ? 1 : 0;
    if (cut) specs.push({ from: line.from, to: line.from + cut });
  }
  if (!specs.length) return true;
  const changes = state.changes(specs);
  return input(view, { changes, selection: state.selection.map(changes) }, "delete");
}

const firstActing =
  (...rules: Rule[]): Rule =>
  (view) =>
    rules.some((r) => r(view));

/** The program's key rules; `sourceMode` turns the alignment rules off. */
export function programKeyRules(sourceMode: () => boolean): KeyBinding[] {
  return [
    { key: "Tab", run: indent, preventDefault: true },
    { key: "Shift-Tab", run: outdent, preventDefault: true },
    { key: "Shift-Enter", run: (v) => lineBreak(v, false) },
    { key: "Enter", run: firstActing(continueList, (v) => lineBreak(v, true)) },
    {
      key: "Backspace",
      run: firstActing(
        (v) => alignmentBoundaryRule(v, sourceMode, false),
        emptyCodeBlock,
        backspaceAfterFence,
        backspaceEmptyItem,
        backspaceHeadingStart,
        backspaceLineTwo,
      ),
    },
    { key: "Delete", run: firstActing((v) => alignmentBoundaryRule(v, sourceMode, true), emptyCodeBlock, deleteAtFenceEnd, deleteAtTitleEnd) },
  ];
}
