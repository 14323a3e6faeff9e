import { describe, expect, it } from "vitest";
import { ensureSyntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { previewHooks } from "../preview/hooks";
import { previewDecorations } from "../preview/livePreview";
import { drawn, previewState, settled } from "../tests/previewModel";
import { decorateTable } from "./preview";
import { TableWidget } from "./widget";

const withTables = previewHooks.of({ decorateTable });

function tables(state: EditorState): string[] {
  const out: string[] = [];
  previewDecorations(state)!.decos.between(0, state.doc.length, (from, to, d) => {
    const w = d.spec.widget;
    if (w instanceof TableWidget) out.push(`${from}-${to} ${JSON.stringify(w.raw)} ${JSON.stringify(w.meta)}`);
  });
  return out;
}

const comment = (meta: object) => "<!-- jq-table " + encodeURIComponent(JSON.stringify(meta)) + " -->";

describe("tables in the live preview", () => {
  it("covers a table and the comment line right under it, not one after a blank line", () => {
    const a = "| a | b |\n| --- | --- |\n| 1 | 2 |";
    const doc = `x\n\n${a}\n${comment({ width: 200 })}\n\n${a}\n\n${comment({ width: 300 })}\n\n> ${a.replace(/\n/g, "\n> ")}\n`;
    const state = settled(previewState(doc, withTables));
    const first = doc.indexOf(a);
    const second = doc.indexOf(a, first + 1);
    expect(tables(state)).toEqual([
      `${first}-${first + a.length + 1 + comment({ width: 200 }).length} ${JSON.stringify(a + "\n" + comment({ width: 200 }))} {"width":200}`,
      `${second}-${second + a.length} ${JSON.stringify(a)} {}`,
    ]);
    // The stray comment line is still hidden.
    expect(drawn(state)).toContain(`${doc.lastIndexOf("<!--")}-${doc.lastIndexOf("<!--")} line:cm-lp-table-meta-line`);
  });

  // Random edits around tables and their comments: the incremental result equals a fresh build.
  const pieces = [
    "| a | b |\n| --- | --- |\n| 1 | 2 |\n",
    comment({ cols: [80] }) + "\n",
    comment({ width: 150 }) + "\n",
    "text\n",
    "\n",
    "| c |\n| :-: |\n",
    "| 3 | 4 |\n",
    "<!-- jq-table %7B -->\n",
    "x",
    "|",
    "\n",
    "-->",
    "# h\n",
  ];
  const rand = (n: number, seed: { v: number }) => {
    seed.v = (seed.v * 1103515245 + 12345) & 0x7fffffff;
    return seed.v % n;
  };
  it("draws the same tables after every edit as a fresh build", () => {
    const seed = { v: 3 };
    for (let round = 0; round < 40; round++) {
      let doc = "";
      for (let i = 0; i < 10; i++) doc += pieces[rand(7, seed)];
      let state = previewState(doc, withTables);
      for (let step = 0; step < 20; step++) {
        const len = state.doc.length;
        const from = rand(len + 1, seed);
        const to = Math.min(len, from + (rand(3, seed) === 0 ? rand(30, seed) : 0));
        const insert = rand(4, seed) === 0 ? "" : pieces[rand(pieces.length, seed)];
        state = state.update({ changes: { from, to, insert } }).state;
        ensureSyntaxTree(state, state.doc.length, 5000);
        state = settled(state);
        const fresh = settled(previewState(state.doc.toString(), withTables));
        expect(tables(state), `round ${round} step ${step}: ${JSON.stringify(state.doc.toString())}`).toEqual(tables(fresh));
      }
    }
  }, 30000);
});
