// Taking inline formatting off a text. `stripInlineFormatting` reads marks from the
// text alone; `formattingMarkRanges` asks the syntax tree, so that characters which
// only look like marks ("x_1 and x_2", "2*3*4", "a == b == c") are left alone.
import type { EditorState } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { IterMode } from "@lezer/common";
import { scanTagPairs } from "../../preview/scan";

const passes: [RegExp, string][] = [
  [/\*\*([^*]+)\*\*/g, "$1"],
  [/\*([^*]+)\*/g, "$1"],
  [/~~([^~]+)~~/g, "$1"],
  [/__([^_]+)__/g, "$1"],
  [/_([^_]+)_/g, "$1"],
  [/==([^=]+)==/g, "$1"],
  [/<u>([\s\S]*?)<\/u>/gi, "$1"],
  [/<mark(?:\s+style\s*=\s*(?:"[^"]*"|'[^']*'))?\s*>([\s\S]*?)<\/mark>/gi, "$1"],
  [/<span\s+style\s*=\s*(?:"[^"]*"|'[^']*')\s*>([\s\S]*?)<\/span>/gi, "$1"],
  [/<div\s+align\s*=\s*(?:"[^"]*"|'[^']*')\s*>\s*([\s\S]*?)\s*<\/div>/gi, "$1"],
  [/<\/?p(?:\s+align\s*=\s*(?:"[^"]*"|'[^']*'))?\s*>/gi, ""],
];

export function stripInlineFormatting(text: string): string {
  for (let round = 0; round < 12; round++) {
    let next = text;
    for (const [re, by] of passes) next = next.replace(re, by);
    if (next === text) break;
    text = next;
  }
  return text;
}

const wrapperTags = ["u", "mark", "span"];
const markNodes = new Set(["EmphasisMark", "StrikethroughMark"]);
const formattingParents = new Set(["Emphasis", "StrongEmphasis", "Strikethrough"]);
const wordChar = /[\p{L}\p{N}]/u;

// "2*3*4": the grammar allows emphasis inside a word, but there it is far more often
// arithmetic or an identifier than formatting, so it is left as typed.
function inWord(state: EditorState, from: number, to: number): boolean {
  return wordChar.test(state.sliceDoc(from - 1, from)) && wordChar.test(state.sliceDoc(to, to + 1));
}

/**
 * The ranges of formatting marks between `from` and `to` that are really formatting:
 * emphasis and strikethrough marks of the syntax tree, paired u/mark/span tags that
 * the grammar reads as inline HTML, and a "==" pair that wraps the whole text.
 */
export function formattingMarkRanges(state: EditorState, from: number, to: number): [number, number][] {
  const out: [number, number][] = [];
  const htmlTags = new Set<number>();
  syntaxTree(state).iterate({
    from,
    to,
    mode: IterMode.IgnoreMounts,
    enter(node) {
      if (node.from < from || node.to > to) return;
      if (markNodes.has(node.name)) {
        const parent = node.node.parent;
        if (!parent || !formattingParents.has(parent.name) || inWord(state, parent.from, parent.to)) return;
        out.push([node.from, node.to]);
      } else if (node.name === "HTMLTag") {
        htmlTags.add(node.from);
      }
    },
  });
  const text = state.sliceDoc(from, to);
  for (const name of wrapperTags) {
    for (const p of scanTagPairs(text, name)) {
      if (name === "span" && !/\sstyle\s*=/i.test(p.openText)) continue;
      if (htmlTags.has(from + p.openFrom) && htmlTags.has(from + p.closeFrom)) {
        out.push([from + p.openFrom, from + p.openTo], [from + p.closeFrom, from + p.closeTo]);
      }
    }
  }
  const whole = /^==(?!=)([\s\S]*[^=])==$/.exec(text);
  if (whole && !whole[1].includes("==")) out.push([from, from + 2], [to - 2, to]);
  return out.sort((a, b) => a[0] - b[0]);
}
