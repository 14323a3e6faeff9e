// Pass 1 of the live preview: fenced code blocks as framed boxes whose fence lines take no
// height. The blocks live in a field of their own that an edit updates from the line it
// touched, so neither typing nor moving the cursor rescans a long note.
import { RangeSet, StateField, type EditorState, type Range, type Text } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { hideMark, lineClass } from "../preview/entries";
import { FencedBlockMark, type FencedBlock, type FencedBlockSet, type PreviewContext } from "../preview/hooks";
import { quoteMarks, readOpeningLine } from "./fenceLines";
import { findFencedBlocks, updateFencedBlocks } from "./fences";
import { parsedHeldLine } from "../syntax/heldFence";
import { CodeCopyButton, CodeExitStrip, CodeIndentWidget, CodeLanguageSelect } from "./widgets";

/** A closed block draws its exit strip unless a blank line follows it. */
function exitOf(doc: Text, block: FencedBlock): boolean | undefined {
  if (!block.closed) return undefined;
  const last = doc.lineAt(block.to);
  return last.number === doc.lines || doc.line(last.number + 1).text.trim() !== "";
}

/** Where the held line the tree was parsed with starts: it opens no block. */
const heldOf = (state: EditorState) => parsedHeldLine(syntaxTree(state))?.from ?? null;

const allBlocks = (state: EditorState) =>
  withExits(state.doc, RangeSet.of(findFencedBlocks(state.doc, heldOf(state)).map(FencedBlockMark.of)), 0, state.doc.length);

/** The blocks, each knowing whether it draws its exit strip, so that a change of the line
 *  below a block redraws the block. An edit, or a new held line, updates them from the line
 *  it touched. */
export const fencedBlockField = StateField.define<FencedBlockSet>({
  create: allBlocks,
  update(blocks, tr) {
    const was = heldOf(tr.startState);
    const heldBefore = was === null ? null : tr.changes.mapPos(was);
    const held = heldOf(tr.state);
    if (!tr.docChanged && held === heldBefore) return blocks;
    const doc = tr.state.doc;
    let from = doc.length;
    let to = 0;
    tr.changes.iterChangedRanges((_fa, _ta, fb, tb) => {
      from = Math.min(from, fb);
      to = Math.max(to, tb);
    });
    // The line below a block is in the edit when the block ends at most one line before it.
    from = Math.max(0, doc.lineAt(from).from - 1);
    const { blocks: next, rescanned } = updateFencedBlocks(blocks, tr.changes, doc, held, heldBefore);
    return withExits(doc, next, Math.min(from, rescanned?.from ?? from), Math.max(to, rescanned?.to ?? to), from, to);
  },
});

/** The set with the exit rule of the closed blocks in [from, to] that have none, or that end
 *  in [editFrom, editTo], read again. */
function withExits(doc: Text, set: FencedBlockSet, from: number, to: number, editFrom = from, editTo = to): FencedBlockSet {
  const redo: Range<FencedBlockMark>[] = [];
  set.between(from, to, (f, t, mark) => {
    if (!mark.closed || (mark.exit !== undefined && !(t >= editFrom && t <= editTo))) return;
    const exit = exitOf(doc, { from: f, to: t, closed: true });
    if (exit !== mark.exit) redo.push(new FencedBlockMark(true, exit).range(f, t));
  });
  if (!redo.length) return set;
  const at = new Set(redo.map((r) => r.from));
  return set.update({ filter: (f) => !at.has(f), filterFrom: redo[0].from, filterTo: redo[redo.length - 1].to, add: redo });
}

/** The fenced blocks of a state (from the field when the state has it). */
export function fencedBlocksOf(state: EditorState): FencedBlockSet {
  return state.field(fencedBlockField, false) ?? allBlocks(state);
}

const leftIndent = Decoration.widget({ widget: new CodeIndentWidget(false), side: -1 });
const rightIndent = Decoration.widget({ widget: new CodeIndentWidget(true), side: 1 });

/** The line classes, indents and widgets of one block. */
export function decorateFencedBlock(cx: PreviewContext, block: FencedBlock): void {
  const doc = cx.doc;
  const open = doc.lineAt(block.from);
  const last = doc.lineAt(block.to);
  const firstCode = open.number + 1;
  const lastCode = block.closed ? last.number - 1 : last.number;
  const opening = readOpeningLine(open.text);
  // In a quote every line starts with its marks: hidden, and left out of the copied code.
  const depth = opening?.depth ?? 0;
  const marksOf = (text: string) => (depth ? quoteMarks(text, depth).length : 0);
  for (let n = open.number; n <= last.number; n++) {
    const line = doc.line(n);
    const marks = marksOf(line.text);
    if (marks) cx.add({ from: line.from, to: line.from + marks, deco: hideMark });
    let cls = "cm-lp-codeblock-line";
    if (n === open.number) cls += " cm-lp-codeblock-first";
    else if (n === last.number && block.closed) cls += " cm-lp-codeblock-last";
    if (n === firstCode && n <= lastCode) cls += " cm-lp-codeblock-copy-line cm-lp-codeblock-lang-line cm-lp-codeblock-content-first";
    if (n === lastCode && n >= firstCode) cls += " cm-lp-codeblock-content-last";
    cx.add({ from: line.from, to: line.from, deco: lineClass(cls) });
    if (n < firstCode || n > lastCode) continue;
    cx.add({ from: line.from, to: line.from, deco: leftIndent });
    cx.add({ from: line.to, to: line.to, deco: rightIndent });
  }
  if (firstCode <= lastCode) {
    const at = doc.line(firstCode).to;
    let code = doc.sliceString(doc.line(firstCode).from, doc.line(lastCode).to);
    if (depth)
      code = code
        .split("\n")
        .map((l) => l.slice(marksOf(l)))
        .join("\n");
    cx.add({ from: at, to: at, deco: Decoration.widget({ widget: new CodeCopyButton(code), side: 2 }) });
    const word = opening?.word ?? "";
    cx.add({ from: at, to: at, deco: Decoration.widget({ widget: new CodeLanguageSelect(open.from, open.text, word), side: 3 }) });
  }
  if ((block.exit ?? exitOf(doc, block)) === true) {
    cx.add({ from: last.to, to: last.to, deco: Decoration.widget({ widget: new CodeExitStrip(last.to), block: true, side: 1 }) });
  }
}
