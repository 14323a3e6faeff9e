// Alignment blocks: `<div align=…>` … `</div>` boundary lines paired like brackets.
// Only lines that the grammar takes as AlignmentBoundary nodes count, so such lines
// inside code or a table never open a block.
import { Text as CMText, type EditorState, type Text } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { IterMode, type Tree } from "@lezer/common";
import { noteMarkdownParser } from "../../syntax/markdownSyntax";
import { chunksIn } from "../../syntax/chunkedParser";
import { blockContainers } from "../../syntax/blockContainers";

export type Align = "left" | "center" | "right";

export interface AlignmentBlock {
  from: number;
  to: number;
  openLine: number;
  closeLine: number;
  innerFrom: number;
  innerTo: number;
  align: Align;
}

/** One boundary line: its line start and what it is. */
export interface Boundary {
  lineFrom: number;
  align: Align | null; // null for a closing line
}

const openingLine = /^<div\s+align=["'](left|center|right)["'](?:\s+style=(?:"[^"]*"|'[^']*'))?>\s*$/i;
const closingLine = /^<\/div>\s*$/i;

function readBoundary(lineText: string, lineFrom: number): Boundary | null {
  const t = lineText.trim();
  const open = openingLine.exec(t);
  if (open) return { lineFrom, align: open[1].toLowerCase() as Align };
  if (closingLine.test(t)) return { lineFrom, align: null };
  return null;
}

// Containers can hold boundary lines; leaf blocks and inline content cannot.

/** The AlignmentBoundary nodes of a tree in [from, to] as [from, to] pairs, in order. */
function boundaryNodes(tree: Tree, from: number, to: number, out: number[]): void {
  tree.iterate({
    from,
    to,
    mode: IterMode.IgnoreMounts,
    enter(node) {
      if (node.name === "AlignmentBoundary") {
        out.push(node.from, node.to);
        return false;
      }
      return blockContainers.has(node.name) || node.type.isTop;
    },
  });
}

/** The boundary nodes of each chunk of the editor's tree, kept with the chunk: a read over the
 *  whole note after an edit walks only the chunks the edit made. */
const chunkBoundaries = new WeakMap<Tree, number[]>();

/** The boundary lines that the tree holds between `from` and `to`, in document order. */
export function collectBoundaries(tree: Tree, doc: Text, from = 0, to = tree.length): Boundary[] {
  const nodes: number[] = [];
  // Nodes that touch the range count, as in a walk of the tree limited to it.
  const chunks = chunksIn(tree, from - 1, to + 1);
  if (!chunks) boundaryNodes(tree, from, to, nodes);
  else
    for (const c of chunks) {
      let kept = chunkBoundaries.get(c.tree);
      if (!kept) {
        kept = [];
        boundaryNodes(c.tree, 0, c.tree.length, kept);
        chunkBoundaries.set(c.tree, kept);
      }
      for (let i = 0; i < kept.length; i += 2) {
        const [f, t] = [kept[i] + c.from, kept[i + 1] + c.from];
        if (t >= from && f <= to) nodes.push(f, t);
      }
    }
  const out: Boundary[] = [];
  for (let i = 0; i < nodes.length; i += 2) {
    const line = doc.lineAt(nodes[i]);
    const b = readBoundary(line.text, line.from);
    if (b) out.push(b);
  }
  return out;
}

/** Pairs boundary lines into blocks: outer blocks before the blocks inside them. */
export function pairBoundaries(boundaries: readonly Boundary[], doc: Text): AlignmentBlock[] {
  const stack: { line: number; from: number; align: Align }[] = [];
  const blocks: AlignmentBlock[] = [];
  for (const b of boundaries) {
    const lineNo = doc.lineAt(b.lineFrom).number;
    if (b.align) {
      stack.push({ line: lineNo, from: b.lineFrom, align: b.align });
      continue;
    }
    const open = stack.pop();
    if (!open) continue;
    const closeLine = doc.line(lineNo);
    const afterOpen = doc.line(Math.min(open.line + 1, doc.lines));
    const innerTo = lineNo - 1 > open.line ? doc.line(lineNo - 1).to : afterOpen.to;
    blocks.push({
      from: open.from,
      to: closeLine.to,
      openLine: open.line,
      closeLine: lineNo,
      innerFrom: afterOpen.from,
      innerTo,
      align: open.align,
    });
  }
  return blocks.sort((a, b) => a.from - b.from || b.to - a.to);
}

export function findAlignmentBlocks(state: EditorState): AlignmentBlock[] {
  return pairBoundaries(collectBoundaries(syntaxTree(state), state.doc), state.doc);
}

export function findAlignmentBlocksInText(text: string): AlignmentBlock[] {
  const doc = textOf(text);
  return pairBoundaries(collectBoundaries(noteMarkdownParser.parse(text), doc), doc);
}

function textOf(s: string): Text {
  return CMText.of(s.split("\n"));
}

/** Alignment of a line: the innermost block around it, else left. */
export function currentAlignment(blocks: readonly AlignmentBlock[], lineNo: number): Align {
  let align: Align = "left";
  for (const b of blocks) if (b.openLine < lineNo && b.closeLine > lineNo) align = b.align;
  return align;
}

export function isBoundaryLine(blocks: readonly AlignmentBlock[], lineNo: number): boolean {
  return blocks.some((b) => b.openLine === lineNo || b.closeLine === lineNo);
}
