import { describe, expect, it } from "vitest";
import { EditorSelection, EditorState, Text } from "@codemirror/state";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { IterMode } from "@lezer/common";
import { noteMarkdown } from "./markdownSyntax";
import { heldFenceLine, holdFenceLines, parsedHeldLine } from "./heldFence";

// "|" marks the cursor.
function held(marked: string): string | null {
  const at = marked.indexOf("|");
  const doc = Text.of((marked.slice(0, at) + marked.slice(at + 1)).split("\n"));
  const line = heldFenceLine(doc, EditorSelection.single(at));
  return line && doc.sliceString(line.from, line.to);
}

describe("heldFenceLine", () => {
  it.each([
    ["the middle of the marks strikethrough writes", "a\n~~|~~\nb", "~~~~"],
    ["any place strictly inside the run", "~|~~", "~~~"],
    ["an indented run with white space after it", "  ~~~~|~  ", "  ~~~~~  "],
    ["the start of the run", "|~~~~", null],
    ["the end of the run", "~~~~|", null],
    ["after the indentation, before the run", "  |~~~~", null],
    ["a run with a word after it", "~~|~~text", "~~~~text"],
    ["a run at the start of a numbered item's text", "2. ~~|~~第二步", "2. ~~~~第二步"],
    ["a run in an empty bullet item", "- ~~|~~", "- ~~~~"],
    ["a run at the start of a quoted line, with a word after it", "> ~~|~~quoted", "> ~~~~quoted"],
    ["a run with text after it", "~~|~~第二步", "~~~~第二步"],
    ["two tildes", "~|~", null],
    ["backticks", "``|``", null],
  ])("%s: %j holds %j", (_, marked, want) => {
    expect(held(marked)).toBe(want);
  });

  it("holds nothing for a selection", () => {
    const doc = Text.of(["~~~~"]);
    expect(heldFenceLine(doc, EditorSelection.single(1, 3))).toBeNull();
  });
});

/** The blocks under the top node (through the parser's chunks), as "name from-to". */
const topBlocks = (state: EditorState) => {
  const out: string[] = [];
  const tree = ensureSyntaxTree(state, state.doc.length, 10000)!;
  tree.iterate({
    mode: IterMode.IgnoreMounts,
    enter: (n) => {
      if (n.type.isTop || !n.type.name) return;
      out.push(`${n.name} ${n.from}-${n.to}`);
      return false;
    },
  });
  return out;
};

const editor = (doc: string, anchor: number, hold = true) =>
  EditorState.create({ doc, selection: { anchor }, extensions: [noteMarkdown(), holdFenceLines.of(hold)] });

describe("the note parse of a held line", () => {
  const doc = "a\n\n~~~~\n\n## H\n\ntext";
  const line = doc.indexOf("~~~~");

  it("reads the held line as text and the lines after it as they are, in the preview only", () => {
    expect(topBlocks(editor(doc, line + 2))).toEqual(["Paragraph 0-1", "Paragraph 3-7", "ATXHeading2 9-13", "Paragraph 15-19"]);
    expect(topBlocks(editor(doc, line + 4))).toEqual(["Paragraph 0-1", "FencedCode 3-19"]);
    expect(topBlocks(editor(doc, line + 2, false))).toEqual(["Paragraph 0-1", "FencedCode 3-19"]);
  });

  it("follows the cursor into and out of the line without a change of the text", () => {
    let state = editor(doc, 0);
    const reads = [];
    for (const anchor of [line + 2, line + 1, line, line + 3, doc.length, line + 2]) {
      state = state.update({ selection: { anchor } }).state;
      reads.push([anchor - line, topBlocks(state)[1], parsedHeldLine(syntaxTree(state))?.from ?? null]);
    }
    expect(reads).toEqual([
      [2, "Paragraph 3-7", line],
      [1, "Paragraph 3-7", line],
      [0, "FencedCode 3-19", null],
      [3, "Paragraph 3-7", line],
      [doc.length - line, "FencedCode 3-19", null],
      [2, "Paragraph 3-7", line],
    ]);
  });

  it("types between the marks strikethrough wrote on an empty line", () => {
    let state = editor("a\n\n\n\nb", 3);
    state = state.update({ changes: { from: 3, insert: "~~~~" }, selection: { anchor: 5 } }).state;
    expect(topBlocks(state)).toEqual(["Paragraph 0-1", "Paragraph 3-7", "Paragraph 9-10"]);
    state = state.update({ changes: { from: 5, insert: "删" }, selection: { anchor: 6 } }).state;
    expect(state.doc.line(3).text).toBe("~~删~~");
    expect(topBlocks(state)).toEqual(["Paragraph 0-1", "Paragraph 3-8", "Paragraph 10-11"]);
  });

  // Small random generator with a seed, so a failure can be replayed.
  function random(seed: number) {
    let s = seed >>> 0;
    const next = () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
    return { int: (n: number) => Math.floor(next() * n), pick: <T>(list: readonly T[]) => list[Math.floor(next() * list.length)] };
  }
  const pieces = ["~~~~", "~~~", "  ~~~~", "~~~~js", "```", "# Head", "text **b**", "- item", "> quote", "", "", "| a |\n| - |\n| 1 |"];

  it.each([
    ["a short note", 12],
    ["a long note the parser cuts into chunks", 400],
  ])(
    "keeps the tree of %s equal to a fresh parse of the same text and cursor",
    (_, lines) => {
      const r = random(lines);
      const doc = Array.from({ length: lines }, () => r.pick(pieces)).join("\n");
      let state = editor(doc, 0);
      const tildeInside = () => {
        const runs = [...state.doc.toString().matchAll(/~{3,}/g)];
        if (!runs.length) return r.int(state.doc.length + 1);
        const run = r.pick(runs);
        return run.index + 1 + r.int(run[0].length - 1);
      };
      for (let step = 0; step < 60; step++) {
        const kind = r.int(3);
        if (kind === 0) {
          const from = r.int(state.doc.length + 1);
          const insert = r.pick(["~~~~", "\n", "~", "x", "\n~~~~\n", ""]);
          state = state.update({
            changes: { from, to: Math.min(state.doc.length, from + r.int(3)), insert },
            selection: { anchor: from + (insert.length >> 1) },
          }).state;
        } else {
          state = state.update({ selection: { anchor: kind === 1 ? tildeInside() : r.int(state.doc.length + 1) } }).state;
        }
        const fresh = editor(state.doc.toString(), state.selection.main.head);
        expect(topBlocks(state), `step ${step}`).toEqual(topBlocks(fresh));
        expect(parsedHeldLine(syntaxTree(state))).toEqual(parsedHeldLine(syntaxTree(fresh)));
      }
    },
    30_000,
  );
});
