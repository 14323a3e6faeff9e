import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import type { Tree } from "@lezer/common";
import { chunkGroups } from "./chunkedParser";
import { definedLabels, normalizeLabel } from "./linkReferences";
import { noteMarkdown } from "./markdownSyntax";

/** Every definition's label, read from the whole tree node by node. */
function walkedLabels(tree: Tree, state: EditorState): Set<string> {
  const out = new Set<string>();
  tree.iterate({
    enter: (node) => {
      if (node.name !== "LinkReference") return;
      const label = node.node.getChild("LinkLabel");
      if (label && label.to - label.from > 2) out.add(normalizeLabel(state.doc.sliceString(label.from + 1, label.to - 1)));
    },
  });
  return out;
}

describe("the labels a long note defines", () => {
  it("follow edits anywhere in the note, as a walk of the whole tree reads them", () => {
    const paragraphs = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} ${"words ".repeat(60)}\n\n${i % 50 === 7 ? `[def ${i}]: http://a/${i}\n\n` : ""}`);
    let state = EditorState.create({ doc: paragraphs.join(""), extensions: noteMarkdown() });
    let tree = ensureSyntaxTree(state, state.doc.length, 10_000)!;
    expect(chunkGroups(tree)!.length).toBeGreaterThan(2);
    let seed = 3;
    const random = (n: number) => (seed = (seed * 16807) % 2147483647) % n;
    for (let step = 0; step < 60; step++) {
      // A definition typed at the start of a paragraph, one taken away, or a word typed.
      const text = state.doc.toString();
      const starts = [...text.matchAll(/\n\n(?=\S)/g)].map((m) => m.index + 2);
      const at = starts[random(starts.length)];
      const existing = /^\[def [^\]]*\]: \S+\n\n/.exec(text.slice(at));
      const roll = random(3);
      const change =
        roll === 0
          ? { from: at, insert: `[def new ${step}]: http://b\n\n` }
          : roll === 1 && existing
            ? { from: at, to: at + existing[0].length }
            : { from: at, insert: "word " };
      state = state.update({ changes: change }).state;
      tree = ensureSyntaxTree(state, state.doc.length, 10_000)!;
      expect(definedLabels(tree, state.doc)).toEqual(walkedLabels(tree, state));
    }
  });
});
