// What the live preview draws of a note, as the reader sees it: every visible character of the
// editor's lines and widgets, with the document position it comes from, read line by line as
// the editor scrolls through the whole note (it draws only what is near the viewport). The
// editor's own chrome (bullets, task boxes, images, a code block's language menu and buttons,
// a callout's icon) is no text of the note. A formula counts as its source.
//
// Then the source the editor keeps visible by rule, which a Markdown renderer does not show, is
// taken out of the drawn text, each character counted under its cause (`keptVisible`).
import { EditorView } from "@codemirror/view";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { SyntaxNodeRef } from "@lezer/common";
import { findMathRanges } from "../parse";

const keptVisible = {
  /** "1." stays as typed; a renderer numbers the list itself. */
  listNumber: "list number",
  /** A "#" in a quote or a list item, a Setext underline: shown as plain text. */
  headingMark: "heading mark",
  /** '[a](x "title")': the title shows as typed. */
  linkTitle: "link title",
  /** "[text][label]": the label shows as typed. */
  referenceLabel: "reference label",
  /** "[label]: address": the definition shows as typed. */
  referenceDefinition: "reference definition",
  /** "\*": the backslash shows. */
  escape: "escape",
  /** "&amp;" shows as typed; its character is compared in its place. */
  characterReference: "character reference",
  /** An image the editor does not draw ("![x][ref]") shows as typed; a drawn one is chrome. */
  image: "image",
} as const;
const chrome = [
  ".cm-lp-list-bullet",
  ".cm-lp-task-marker",
  ".cm-lp-image-wrap",
  ".cm-lp-code-language",
  ".cm-lp-code-copy",
  ".cm-lp-code-exit",
  ".cm-lp-callout-head-widget",
  ".cm-widgetBuffer",
].join(", ");
// Elements whose texts are not run together with their neighbours'.
const blocks = ".cm-line, td, th, tr, li, p, div, pre";

/** One drawn character and the document position it comes from; a block's end is " ". */
export interface DrawnChar {
  ch: string;
  pos: number;
}

const frame = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));

/** The characters the editor draws now for one of its content's children. */
function drawnOf(view: EditorView, el: Element, math: Map<number, number>): DrawnChar[] {
  const out: DrawnChar[] = [];
  let lastBlock: Element | null = null;
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let node: Node | null = walker.currentNode; node;) {
    if (node instanceof Element) {
      if (node.matches(chrome) || !node.checkVisibility()) {
        node = nextOutside(walker, node);
        continue;
      }
      if (node.matches(".cm-lp-math-inline")) {
        const from = view.posAtDOM(node, 0);
        const to = math.get(from) ?? from;
        for (let i = from; i < to; i++) out.push({ ch: view.state.doc.sliceString(i, i + 1), pos: i });
        node = nextOutside(walker, node);
        continue;
      }
    } else if (node.nodeValue) {
      const block = node.parentElement?.closest(blocks) ?? null;
      if (block !== lastBlock) out.push({ ch: " ", pos: -1 });
      lastBlock = block;
      for (let i = 0; i < node.nodeValue.length; i++) out.push({ ch: node.nodeValue[i], pos: view.posAtDOM(node, i) });
    }
    node = walker.nextNode();
  }
  out.push({ ch: " ", pos: -1 });
  return out;
}

/** The node after `el` and all it holds. */
function nextOutside(walker: TreeWalker, el: Node): Node | null {
  walker.currentNode = el;
  for (let n: Node | null = el; n; n = n.parentNode) {
    walker.currentNode = n;
    const next = walker.nextSibling();
    if (next) return next;
    if (n === walker.root) return null;
  }
  return null;
}

/** Everything the editor draws of its note, scrolled through from top to bottom. */
export async function drawnText(view: EditorView): Promise<DrawnChar[]> {
  const state = view.state;
  ensureSyntaxTree(state, state.doc.length, 60_000);
  view.dispatch({});
  const math = new Map(findMathRanges(state.doc.toString()).map((r) => [r.from, r.to]));
  const byStart = new Map<number, DrawnChar[]>();
  // Scrolled by position, not by pixels: the heights the editor measures as it goes move
  // what a pixel offset shows.
  for (let pos = 0; ;) {
    view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: "start" }) });
    await frame();
    for (const child of view.contentDOM.children) {
      // The stretches off screen are gaps, which start where the next drawn line will.
      if (child.classList.contains("cm-gap")) continue;
      const start = view.posAtDOM(child, 0);
      if (!byStart.has(start)) byStart.set(start, drawnOf(view, child, math));
    }
    const seen = view.visibleRanges.at(-1)?.to ?? state.doc.length;
    if (seen >= state.doc.length) break;
    pos = Math.max(pos + 1, view.state.doc.lineAt(seen).from);
  }
  return [...byStart].sort((a, b) => a[0] - b[0]).flatMap(([, chars]) => chars);
}

/** For every document position, why the editor shows its character although a renderer does
 *  not (see `keptVisible`), or nothing. */
function keptVisibleCauses(view: EditorView): (string | undefined)[] {
  const cause: (string | undefined)[] = new Array(view.state.doc.length);
  keptVisibleRanges(view, 0, view.state.doc.length, (from, to, why) => {
    for (let i = from; i < to; i++) cause[i] ??= why;
  });
  return cause;
}

/** The cause of an added token drawn by a table (whose cells are editors of their own, so the
 *  characters have no position of the note's): the source kept visible by rule in the table
 *  that holds the token, if any. */
export function keptInWidget(view: EditorView, pos: number | undefined, e: { side: string; token: string }): string | undefined {
  if (e.side !== "added" || pos === undefined || pos < 0) return undefined;
  const table = syntaxTree(view.state).resolveInner(pos, 1);
  let node: typeof table | null = table;
  while (node && node.name !== "Table") node = node.parent;
  if (!node) return undefined;
  let found: string | undefined;
  keptVisibleRanges(view, node.from, node.to, (from, to, why) => {
    if (!found && view.state.doc.sliceString(from, to).includes(e.token)) found = why;
  });
  return found;
}

// The nodes the editor shows whole although a renderer does not.
const wholeNodes: Record<string, string> = {
  HeaderMark: keptVisible.headingMark,
  LinkTitle: keptVisible.linkTitle,
  LinkReference: keptVisible.referenceDefinition,
  Entity: keptVisible.characterReference,
  Image: keptVisible.image,
};

/** Calls `mark` for every range of [from, to) that the editor keeps visible by rule. */
function keptVisibleRanges(view: EditorView, from: number, to: number, mark: (from: number, to: number, why: string) => void) {
  const doc = view.state.doc;
  syntaxTree(view.state).iterate({
    from,
    to,
    enter: (node: SyntaxNodeRef) => {
      const whole = wholeNodes[node.name];
      if (whole) {
        mark(node.from, node.to, whole);
        return node.name !== "LinkReference" && node.name !== "Image";
      }
      const parent = node.node.parent?.name;
      if (node.name === "ListMark" && /\d/.test(doc.sliceString(node.from, node.to))) mark(node.from, node.to, keptVisible.listNumber);
      else if (node.name === "LinkLabel" && (parent === "Link" || parent === "Image")) mark(node.from, node.to, keptVisible.referenceLabel);
      else if (node.name === "Escape") mark(node.from, node.from + 1, keptVisible.escape);
    },
  });
}

/** The drawn text without the source kept visible by rule, as non-space sequences with the
 *  document position of each one's first character; `counted` is told each character taken
 *  out, with its cause. */
export function drawnTokens(view: EditorView, drawn: readonly DrawnChar[], counted: (cause: string) => void): { tokens: string[]; positions: number[] } {
  const causes = keptVisibleCauses(view);
  const doc = view.state.doc;
  const decoder = document.createElement("textarea");
  const tokens: string[] = [];
  const positions: number[] = [];
  let token = "";
  let at = -1;
  const push = (ch: string, pos: number) => {
    if (/\s/.test(ch)) {
      if (token) (tokens.push(token), positions.push(at));
      token = "";
      return;
    }
    if (!token) at = pos;
    token += ch;
  };
  let lastEntity = -1;
  for (const { ch, pos } of drawn) {
    const cause = pos >= 0 ? causes[pos] : undefined;
    if (!cause) {
      push(ch, pos);
      continue;
    }
    if (!/\s/.test(ch)) counted(cause);
    if (cause !== keptVisible.characterReference) continue;
    // A character reference is compared as the character it stands for, once.
    let from = pos;
    while (from > 0 && causes[from - 1] === cause && doc.sliceString(from, from + 1) !== "&") from--;
    if (from === lastEntity) continue;
    lastEntity = from;
    let to = pos + 1;
    while (to < doc.length && doc.sliceString(to - 1, to) !== ";") to++;
    decoder.innerHTML = doc.sliceString(from, to);
    for (const c of decoder.value) push(c, from);
  }
  push(" ", -1);
  return { tokens, positions };
}
