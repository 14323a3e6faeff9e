import { describe, expect, it } from "vitest";
import { IterMode, TreeFragment, type SyntaxNode, type Tree } from "@lezer/common";
import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { ChunkedParser, chunksIn } from "./chunkedParser";
import { noteMarkdown, noteMarkdownParser } from "./markdownSyntax";
import { highlightRanges } from "./highlighting";
import { HighlightStyle } from "@codemirror/language";
import { highlightTree, tags } from "@lezer/highlight";

// Every named node with its range: what cursors, the preview and the highlighter see.
function shape(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ mode: IterMode.IgnoreMounts, enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out;
}

// The chunk trees of a document tree, in order.
const chunkTrees = (tree: Tree) => chunksIn(tree, -1, tree.length + 1)!.map((c) => c.tree);

// Small random generator with a seed, so a failure can be replayed.
function random(seed: number) {
  let s = seed >>> 0;
  const next = () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
  return { next, int: (n: number) => Math.floor(next() * n), pick: <T>(list: readonly T[]) => list[Math.floor(next() * list.length)] };
}

// Lines that open, continue or close every kind of block, with plenty of blank lines.
const pieces = [
  "# Heading",
  "## Two *em*",
  "Paragraph with **bold** and `code`.",
  "more text",
  "",
  "",
  "  ",
  "",
  "- item",
  "- [ ] task",
  "  - nested",
  "  continued",
  "1. one",
  "2) two",
  "* star",
  "+ plus",
  "> quote",
  ">",
  "> > deep",
  "```",
  "```js",
  "~~~",
  "    indented",
  "\tindented by tab",
  "<div>",
  "</div>",
  '<div align="center">',
  "<!-- comment",
  "-->",
  "<script>",
  "</script>",
  "<?php",
  "?>",
  "| a | b |",
  "| --- | --- |",
  "| 1 | 2 |",
  "===",
  "---",
  "***",
  "[ref]: /url",
  "text [ref]",
  "$$",
  "x",
];

function randomDoc(r: ReturnType<typeof random>, lines: number): string {
  return Array.from({ length: lines }, () => r.pick(pieces)).join("\n") + (r.int(2) ? "\n" : "");
}

const parser = new ChunkedParser(noteMarkdownParser, 24);

describe("ChunkedParser", () => {
  it("gives the same tree as the plain parser for random notes", () => {
    for (let seed = 1; seed <= 300; seed++) {
      const doc = randomDoc(random(seed), 20 + (seed % 120));
      expect(shape(parser.parse(doc)), `seed ${seed}`).toEqual(shape(noteMarkdownParser.parse(doc)));
    }
  });

  it("stays equal to a fresh parse through random edits that reuse the old tree", () => {
    for (let seed = 1; seed <= 120; seed++) {
      const r = random(seed);
      let doc = randomDoc(r, 60 + r.int(200));
      let tree = parser.parse(doc);
      for (let step = 0; step < 25; step++) {
        const from = r.int(doc.length + 1);
        const to = Math.min(doc.length, from + (r.int(3) ? 0 : r.int(40)));
        const insert = r.int(3) ? r.pick(pieces) + (r.int(2) ? "\n" : "") : r.pick(["", "\n", "\n\n", "x", "`", "```\n"]);
        doc = doc.slice(0, from) + insert + doc.slice(to);
        const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: to, fromB: from, toB: from + insert.length }]);
        tree = parser.parse(doc, fragments);
        expect(shape(tree), `seed ${seed} step ${step}`).toEqual(shape(noteMarkdownParser.parse(doc)));
      }
    }
  }, 30_000);

  it("a parse stopped part way is completed by the next one", () => {
    for (let seed = 1; seed <= 60; seed++) {
      const r = random(seed);
      const doc = randomDoc(r, 150);
      const parse = parser.startParse(doc);
      parse.stopAt(r.int(doc.length));
      let tree: Tree | null = null;
      while (!(tree = parse.advance()));
      expect(tree.length).toBeLessThanOrEqual(doc.length);
      const full = parser.parse(doc, TreeFragment.addTree(tree, [], true));
      expect(shape(full), `seed ${seed}`).toEqual(shape(noteMarkdownParser.parse(doc)));
    }
  });

  it("cuts a long note into many chunks and reuses all but the edited one", () => {
    const section = (n: number) => `## Section ${n}\n\nSome *text* here.\n\n- a\n- b\n\n`;
    const doc = Array.from({ length: 3000 }, (_, n) => section(n)).join("");
    const big = new ChunkedParser(noteMarkdownParser);
    const tree = big.parse(doc);
    expect(chunkTrees(tree).length).toBeGreaterThan(20);
    const at = doc.indexOf("Some *text*", doc.length >> 1);
    const edited = doc.slice(0, at) + "x" + doc.slice(at);
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
    const next = big.parse(edited, fragments);
    const old = new Set(chunkTrees(tree));
    const shared = chunkTrees(next).filter((c) => old.has(c)).length;
    expect(shared).toBe(chunkTrees(tree).length - 1);
    // The groups of chunks are the old tree's own nodes but for the one that holds the edit (in
    // two when the edit adds a chunk) and the last, which ends at the end of the text.
    const oldGroups = new Set(tree.children);
    expect(tree.children.length).toBeGreaterThan(8);
    expect(next.children.filter((g) => !oldGroups.has(g as Tree)).length).toBeLessThanOrEqual(3);
    expect(shape(next)).toEqual(shape(noteMarkdownParser.parse(edited)));
  }, 30_000);

  it("after an edit, the next key typed in the same place reparses only the blocks it touches", () => {
    const section = (n: number) => `## Section ${n}\n\nSome *text* here.\n\n- a\n- b\n\n`;
    let doc = Array.from({ length: 2000 }, (_, n) => section(n)).join("");
    const big = new ChunkedParser(noteMarkdownParser);
    let tree = big.parse(doc);
    const at = doc.indexOf("Some *text*", doc.length >> 1) + 4;
    for (const [step, insert] of ["x", "y", "z"].entries()) {
      const pos = at + step;
      doc = doc.slice(0, pos) + insert + doc.slice(pos);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: pos, toA: pos, fromB: pos, toB: pos + 1 }]);
      const next = big.parse(doc, fragments);
      const old = new Set(chunkTrees(tree));
      const fresh = chunkTrees(next).filter((c) => !old.has(c));
      expect(shape(next)).toEqual(shape(noteMarkdownParser.parse(doc)));
      // The first edit reparses its whole old chunk; from then on only the paragraph and the list after it.
      if (step > 0) expect(fresh.map((c) => c.length)).toEqual(["Some *text* here.\n\n- a\n- b\n\n".length + step + 1]);
      tree = next;
    }
  });

  it("a parse told to stop where the last one stopped reuses the chunk cut short there", () => {
    const section = (n: number) => `## Section ${n}\n\nSome *text* here\nand more.\n\n\`\`\`js\nlet a = ${n};\n\`\`\`\n\n`;
    const doc = Array.from({ length: 400 }, (_, n) => section(n)).join("");
    const big = new ChunkedParser(noteMarkdownParser);
    const stopped = (text: string, at: number, fragments: readonly TreeFragment[] = []) => {
      const parse = big.startParse(text, fragments);
      parse.stopAt(at);
      let tree: Tree | null = null;
      while (!(tree = parse.advance()));
      return tree;
    };
    const stop = doc.indexOf("and more", doc.length >> 1);
    const tree = stopped(doc, stop);
    const edited = "x" + doc;
    const next = stopped(edited, stop + 1, TreeFragment.applyChanges(TreeFragment.addTree(tree, [], true), [{ fromA: 0, toA: 0, fromB: 0, toB: 1 }]));
    expect(chunkTrees(next).at(-1)).toBe(chunkTrees(tree).at(-1));
    expect(shape(next)).toEqual(shape(stopped(edited, stop + 1)));
  });

  it("gives a long table a chunk of its own: typing next to it reparses text only", () => {
    const paragraphs = (n: number, word: string) => Array.from({ length: n }, (_, i) => `${word} ${i} with *some* text.\n\n`).join("");
    const rows = Array.from({ length: 40 }, (_, r) => `| r${r} a | r${r} **b** |`).join("\n");
    const doc = paragraphs(6, "Above") + `| A | B |\n| --- | --- |\n${rows}\n\n` + paragraphs(6, "Below");
    const big = new ChunkedParser(noteMarkdownParser);
    const tree = big.parse(doc);
    const tableChunk = (t: Tree) => chunkTrees(t).find((c) => shape(c).some((s) => s.startsWith("Table ")));
    const old = tableChunk(tree);
    expect(old).toBeDefined();
    for (const at of [doc.indexOf("Above 5") + 5, doc.indexOf("Below 0") + 5]) {
      const edited = doc.slice(0, at) + "x" + doc.slice(at);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
      const next = big.parse(edited, fragments);
      expect(tableChunk(next)).toBe(old);
      expect(shape(next)).toEqual(shape(noteMarkdownParser.parse(edited)));
    }
  });

  it("parses an edit inside a table row as that row only, and gives the tree a fresh parse gives", () => {
    const big = new ChunkedParser(noteMarkdownParser);
    const cells = ["a", "**b**", "`c|d`", "x\\|y", "<br>", "[l](u)", "~~s~~", "*e*", "", "$m$", ":smile:"];
    const bits = ["x", "|", "\\", "`", "*", "**", " ", "<br>", "\n", "[", "]", "-", "#"];
    const rowOf = (node: SyntaxNode | null): SyntaxNode | null => (!node || node.name === "TableRow" ? node : rowOf(node.parent));
    let patched = 0;
    for (let seed = 1; seed <= 60; seed++) {
      const r = random(seed);
      const cols = 1 + r.int(5);
      const line = (make: () => string) => "| " + Array.from({ length: cols }, make).join(" | ") + " |";
      const rows = Array.from({ length: 20 + r.int(60) }, () => line(() => r.pick(cells)));
      const table = [line(() => "H"), line(() => r.pick(["---", ":--", "--:"])), ...rows].join("\n");
      let doc = `Text *above*.\n\n${table}\n<!-- meta -->\n\nBelow.\n`;
      let tree = big.parse(doc);
      let kept: Tree | null = null;
      for (let step = 0; step < 12; step++) {
        const start = doc.indexOf("\n", doc.indexOf("\n", doc.indexOf("| H")) + 1) + 1;
        const end = doc.indexOf("\n<!--");
        const from = start + r.int(end - start);
        const to = Math.min(end, from + (r.int(3) ? 0 : r.int(6)));
        const insert = r.int(4) ? r.pick(bits) : "";
        doc = doc.slice(0, from) + insert + doc.slice(to);
        const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: to, fromB: from, toB: from + insert.length }]);
        tree = big.parse(doc, fragments);
        expect(shape(tree), `seed ${seed} step ${step}`).toEqual(shape(noteMarkdownParser.parse(doc)));
        // A row away from the edits stays the tree it was.
        const far = rowOf(tree.resolveInner(doc.indexOf("\n", start) + 2, 1))?.tree ?? null;
        if (kept && far === kept) patched++;
        kept = far;
      }
    }
    expect(patched).toBeGreaterThan(80);
  }, 30_000);
});

describe("the note editors' language", () => {
  it("keeps an editor's syntax tree equal to a fresh parse through typing", () => {
    const r = random(7);
    let state = EditorState.create({ doc: randomDoc(r, 3000), extensions: [noteMarkdown()] });
    for (let step = 0; step < 40; step++) {
      const from = r.int(state.doc.length + 1);
      const insert = r.int(2) ? r.pick(pieces) + "\n" : r.pick(["a", "\n", "```\n", " "]);
      state = state.update({ changes: { from, to: Math.min(state.doc.length, from + r.int(3)), insert } }).state;
      const tree = ensureSyntaxTree(state, state.doc.length, 10000)!;
      expect(shape(tree), `step ${step}`).toEqual(shape(noteMarkdownParser.parse(state.doc.toString())));
    }
  }, 30_000);
});

describe("highlightRanges", () => {
  it("colours a chunked tree exactly as the stock walk colours the plain tree", () => {
    const style = HighlightStyle.define([
      { tag: tags.heading, class: "h" },
      { tag: tags.emphasis, class: "em" },
      { tag: tags.strong, class: "b" },
      { tag: tags.monospace, class: "m" },
      { tag: tags.link, class: "a" },
      { tag: tags.processingInstruction, class: "p" },
      { tag: tags.quote, class: "q" },
    ]);
    for (let seed = 1; seed <= 40; seed++) {
      const r = random(seed);
      const doc = randomDoc(r, 200);
      const chunked = parser.parse(doc);
      const from = r.int(doc.length);
      const to = from + r.int(doc.length - from + 1);
      const got: string[] = [];
      highlightRanges(chunked, style, from, to, (f, t, c) => got.push(`${f}-${t} ${c}`));
      const want: string[] = [];
      highlightTree(noteMarkdownParser.parse(doc), style, (f, t, c) => want.push(`${f}-${t} ${c}`), from, to);
      expect(got, `seed ${seed}`).toEqual(want);
    }
  });
});
