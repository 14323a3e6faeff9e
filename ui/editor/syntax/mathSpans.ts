// Which dollar spans of the math scan are math, by the syntax tree. A dollar sign in code
// is a character of the code: a span whose opening or closing delimiter lies in code, or
// that has a code block between its delimiters, is no formula (the scan pairs dollars
// across code it cannot see: "`$PATH` and `$HOME`").
import type { Tree } from "@lezer/common";
import { blockContainers } from "./blockContainers";

const codeNodes = new Set(["InlineCode", "FencedCode", "CodeBlock"]);
const codeBlocks = new Set(["FencedCode", "CodeBlock"]);

function inCode(tree: Tree, pos: number): boolean {
  for (let node: ReturnType<Tree["resolve"]> | null = tree.resolve(pos, 1); node; node = node.parent) {
    if (codeNodes.has(node.name) && node.from <= pos && pos < node.to) return true;
  }
  return false;
}

/** Whether the dollar span [from, to) is math. Past the tree's end only the text decides. */
export function isMathSpan(tree: Tree, from: number, to: number): boolean {
  if (to > tree.length) return true;
  if (inCode(tree, from) || inCode(tree, to - 1)) return false;
  let block = false;
  tree.iterate({
    from,
    to,
    enter: (node) => {
      if (block) return false;
      if (codeBlocks.has(node.name) && node.from >= from && node.to <= to) block = true;
      return blockContainers.has(node.name);
    },
  });
  return !block;
}
