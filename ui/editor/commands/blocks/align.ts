// "align": the selected lines (never the title) get an alignment. Nested and neighbouring
// blocks in the touched range are rewritten as one flat sequence of blocks.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { IterMode } from "@lezer/common";
import { lineRange } from "../format/lineFacts";
import { currentAlignment, isBoundaryLine, type Align } from "../format/alignment";
import { alignmentBlocksOf } from "../format/marks";

const wholeBlocks = new Set(["FencedCode", "CodeBlock", "Table", "BulletList", "OrderedList", "Blockquote"]);

const openingLineFor = (a: Align) => `<div align="${a}" style="text-align:${a}">`;

export function alignEdit(state: EditorState, align: Align): TransactionSpec | null {
  const doc = state.doc;
  let [first, last] = lineRange(state);
  if (first === 1 && /^#\s/.test(doc.line(1).text)) first = 2;
  if (first > last) return null;

  // Blocks that must move as a whole: lists, quotes, code and tables.
  const tree = syntaxTree(state);
  let to = doc.line(last).to;
  let from = doc.line(first).from;
  tree.iterate({
    from,
    mode: IterMode.IgnoreMounts,
    enter(node) {
      if (node.type.isTop) return;
      if (node.from > to) return false;
      if (!wholeBlocks.has(node.name)) return node.to >= from ? undefined : false;
      if (node.to >= from && node.from <= to) {
        from = Math.min(from, doc.lineAt(node.from).from);
        to = Math.max(to, doc.lineAt(node.to).to);
      }
      return false;
    },
  });
  const requestedFirst = doc.lineAt(from).number;
  const requestedLast = doc.lineAt(to).number;
  let a = requestedFirst;
  let b = requestedLast;
  const blocks = alignmentBlocksOf(state);
  for (let grown = true; grown;) {
    grown = false;
    for (const blk of blocks) {
      if (blk.closeLine >= a && blk.openLine <= b && (blk.openLine < a || blk.closeLine > b)) {
        a = Math.min(a, blk.openLine);
        b = Math.max(b, blk.closeLine);
        grown = true;
      }
    }
  }

  const out: string[] = [];
  const lineAt = new Map<number, number>(); // old line number -> offset in the new text
  let offset = 0;
  let current: Align = "left";
  const push = (text: string) => {
    out.push(text);
    offset += text.length + 1;
  };
  for (let n = a; n <= b; n++) {
    if (isBoundaryLine(blocks, n)) continue;
    const want = n >= requestedFirst && n <= requestedLast ? align : currentAlignment(blocks, n);
    if (want !== current) {
      if (current !== "left") push("</div>");
      if (want !== "left") push(openingLineFor(want));
      current = want;
    }
    lineAt.set(n, offset);
    push(doc.line(n).text);
  }
  if (current !== "left") push("</div>");
  const rangeFrom = doc.line(a).from;
  const rangeTo = doc.line(b).to;
  const text = out.join("\n");
  if (text === doc.sliceString(rangeFrom, rangeTo)) return null;
  const delta = text.length - (rangeTo - rangeFrom);
  const mapEnd = (pos: number) => {
    if (pos < rangeFrom) return pos;
    if (pos > rangeTo) return pos + delta;
    const line = doc.lineAt(pos);
    const at = lineAt.get(line.number);
    if (at !== undefined) return rangeFrom + at + Math.min(pos - line.from, line.length);
    for (let n = line.number + 1; n <= b; n++) {
      const next = lineAt.get(n);
      if (next !== undefined) return rangeFrom + next;
    }
    return rangeFrom + text.length;
  };
  return {
    changes: { from: rangeFrom, to: rangeTo, insert: text },
    selection: EditorSelection.create(
      state.selection.ranges.map((r) => EditorSelection.range(mapEnd(r.anchor), mapEnd(r.head))),
      state.selection.mainIndex,
    ),
  };
}
