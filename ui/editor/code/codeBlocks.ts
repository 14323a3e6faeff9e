// Pass 1 of the live preview: fenced code blocks as framed boxes whose fence lines take no
// height. The blocks live in a field of their own that an edit updates from the line it
// touched, so neither typing nor moving the cursor rescans a long note.
import { StateField, type EditorState, type Text } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { lineClass } from "../preview/entries";
import type { FencedBlock, PreviewContext } from "../preview/hooks";
import { findFencedBlocks, readOpeningLine, updateFencedBlocks } from "./fences";
import { CodeCopyButton, CodeExitStrip, CodeIndentWidget, CodeLanguageSelect } from "./widgets";

export const fencedBlockField = StateField.define<readonly FencedBlock[]>({
  create: (state) => findFencedBlocks(state.doc),
  update: (blocks, tr) => (tr.docChanged ? updateFencedBlocks(blocks, tr.changes, tr.state.doc) : blocks),
});

/** A closed block draws its exit strip unless a blank line follows it. */
function withExit(doc: Text, block: FencedBlock): FencedBlock {
  if (!block.closed) return block;
  const last = doc.lineAt(block.to);
  const exit = last.number === doc.lines || doc.line(last.number + 1).text.trim() !== "";
  return { ...block, exit };
}

/** The fenced blocks of a state (from the field when the state has it), each knowing
 *  whether it draws its exit strip, so a change of the line below redraws the block. */
export function fencedBlocksOf(state: EditorState): FencedBlock[] {
  const blocks = state.field(fencedBlockField, false) ?? findFencedBlocks(state.doc);
  return blocks.map((b) => withExit(state.doc, b));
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
  for (let n = open.number; n <= last.number; n++) {
    const line = doc.line(n);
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
    const code = doc.sliceString(doc.line(firstCode).from, doc.line(lastCode).to);
    cx.add({ from: at, to: at, deco: Decoration.widget({ widget: new CodeCopyButton(code), side: 2 }) });
    const word = readOpeningLine(open.text)?.word ?? "";
    cx.add({ from: at, to: at, deco: Decoration.widget({ widget: new CodeLanguageSelect(open.from, open.text, word), side: 3 }) });
  }
  if ((block.exit ?? withExit(doc, block).exit) === true) {
    cx.add({ from: last.to, to: last.to, deco: Decoration.widget({ widget: new CodeExitStrip(last.to), block: true, side: 1 }) });
  }
}
