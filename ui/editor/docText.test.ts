import { describe, expect, it } from "vitest";
import { EditorState, type TransactionSpec } from "@codemirror/state";
import { DocText } from "./docText";

function run(start: string, edits: ((s: EditorState) => TransactionSpec)[], readEvery: number) {
  let state = EditorState.create({ doc: start });
  const text = new DocText(state.doc, start);
  edits.forEach((edit, i) => {
    const tr = state.update(edit(state));
    text.change(tr.changes, state.doc, tr.state.doc);
    state = tr.state;
    if ((i + 1) % readEvery === 0) expect(text.textOf(state.doc)).toBe(state.doc.toString());
  });
  expect(text.textOf(state.doc)).toBe(state.doc.toString());
}

describe("DocText", () => {
  const long = Array.from({ length: 3000 }, (_, i) => `line ${i} with some words`).join("\n");
  let seed = 7;
  const random = (n: number) => (seed = (seed * 16807) % 2147483647) % n;
  const edit = (s: EditorState): TransactionSpec => {
    const a = random(s.doc.length + 1);
    const b = Math.min(s.doc.length, a + random(40));
    return { changes: { from: a, to: random(3) ? a : b, insert: ["x", "", "two\nlines", "\n\n", "中文"][random(5)] } };
  };

  it.each([
    ["every edit read", 1],
    ["bursts of edits read together", 7],
  ])("gives the document's text after random edits: %s", (_name, every) => {
    run(
      long,
      Array.from({ length: 200 }, () => edit),
      every,
    );
  });

  it("gives the text while a long stretch is typed in one place, past the length it cuts in again", () => {
    let at = 500;
    const typing = (): TransactionSpec => ({ changes: { from: (at += 1500) - 1500, insert: "typed ".repeat(250) } });
    run(
      long,
      Array.from({ length: 40 }, () => typing),
      1,
    );
  });

  it("gives the text after edits of many ranges at once, and after an edit it did not see", () => {
    let state = EditorState.create({ doc: long });
    const text = new DocText(state.doc, long);
    const many = state.update({ changes: Array.from({ length: 100 }, (_, i) => ({ from: i * 200, insert: "#" })) });
    text.change(many.changes, state.doc, many.state.doc);
    state = many.state;
    expect(text.textOf(state.doc)).toBe(state.doc.toString());
    const unseen = state.update({ changes: { from: 5, insert: "unseen" } }).state;
    const next = unseen.update({ changes: { from: 0, insert: "after" } });
    text.change(next.changes, unseen.doc, next.state.doc);
    expect(text.textOf(next.state.doc)).toBe(next.state.doc.toString());
  });

  it("joins a starting text whose line breaks the editor reads differently", () => {
    const state = EditorState.create({ doc: "a\r\nb\rc" });
    expect(new DocText(state.doc, "a\r\nb\rc").textOf(state.doc)).toBe("a\nb\nc");
  });
});
