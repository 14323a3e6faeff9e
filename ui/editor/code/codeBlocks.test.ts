// The code-block and callout passes inside the live preview: what a block draws, and that
// an edit redraws exactly what a fresh build would.
import { describe, expect, it } from "vitest";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import { previewDecorations } from "../preview/livePreview";
import { previewState, settled, visibleText } from "../tests/previewModel";
import { codeBlocksAndMath } from "./extension";
import { fencedBlockField } from "./codeBlocks";
import { calloutsAndAlignment } from "../callouts/extension";

const constructs = [codeBlocksAndMath(), fencedBlockField, calloutsAndAlignment()];
const stateOf = (doc: string, selection?: EditorSelection) => previewState(doc, constructs, selection);

/** Line classes and widgets with what they were built from (positions aside: a widget kept
 *  across an edit is moved, and reads where it is when used); hidden ranges as "hide". */
function drawn(state: EditorState): string[] {
  const d = previewDecorations(state)!;
  const out: string[] = [];
  const list = (set: DecorationSet) =>
    set.between(0, state.doc.length, (from, to, deco) => {
      const w = deco.spec.widget as Record<string, unknown> | undefined;
      const what = w
        ? w.constructor.name + JSON.stringify({ code: w.code, word: w.word, text: w.openText, icon: w.icon, right: w.right })
        : deco.spec.class
          ? (to === from ? "line " : "mark ") + deco.spec.class + (deco.spec.attributes?.style ?? "")
          : "hide";
      out.push(`${from}-${to} ${what}`);
    });
  list(d.decos);
  list(d.reps);
  return out.sort();
}
/** What the code and callout passes draw; the syntax marks and the alignment pairs rest on
 *  the tree, which the preview's own tests compare. */
const ours = (state: EditorState) => drawn(state).filter((d) => /\d (Code|Callout)|cm-lp-(codeblock|callout|quote)/.test(d));
const lineClasses = (state: EditorState) => {
  const out: string[] = [];
  previewDecorations(state)!.decos.between(0, state.doc.length, (from, to, deco) => {
    if (from === to && deco.spec.class) out.push(`${state.doc.lineAt(from).number}: ${deco.spec.class}`);
  });
  return out;
};
const widgets = (state: EditorState) =>
  drawn(state)
    .filter((d) => /^\d+-\d+ Code/.test(d))
    .map((d) => d.replace(/\{.*$/, ""));

describe("code block pass", () => {
  it("draws the fence lines, the code lines and the widgets of a closed block", () => {
    const state = stateOf("```py\na\nb\n```\nafter");
    expect(lineClasses(state)).toEqual([
      "1: cm-lp-codeblock-line cm-lp-codeblock-first",
      "2: cm-lp-codeblock-line cm-lp-codeblock-copy-line cm-lp-codeblock-lang-line cm-lp-codeblock-content-first",
      "3: cm-lp-codeblock-line cm-lp-codeblock-content-last",
      "4: cm-lp-codeblock-line cm-lp-codeblock-last",
    ]);
    expect(widgets(state)).toEqual([
      "13-13 CodeExitStrip",
      "6-6 CodeIndentWidget",
      "7-7 CodeCopyButton",
      "7-7 CodeIndentWidget",
      "7-7 CodeLanguageSelect",
      "8-8 CodeIndentWidget",
      "9-9 CodeIndentWidget",
    ]);
    expect(drawn(state).find((d) => d.includes("CodeCopyButton"))).toContain('"code":"a\\nb"');
  });

  it("gives one code line both content classes, an empty block only its strip, an open block no strip", () => {
    expect(lineClasses(stateOf("```\nx\n```"))[1]).toBe(
      "2: cm-lp-codeblock-line cm-lp-codeblock-copy-line cm-lp-codeblock-lang-line cm-lp-codeblock-content-first cm-lp-codeblock-content-last",
    );
    expect(widgets(stateOf("```\n```"))).toEqual(["7-7 CodeExitStrip"]);
    expect(widgets(stateOf("```\nx\n```\n\ny"))).not.toContain("9-9 CodeExitStrip");
    expect(widgets(stateOf("```js\nx\ny"))).not.toContainEqual(expect.stringContaining("CodeExitStrip"));
    expect(lineClasses(stateOf("```js\nx\ny")).at(-1)).toBe("3: cm-lp-codeblock-line cm-lp-codeblock-content-last");
  });

  it.each([
    ["```js app.js", "js"],
    ["```{pip-cli}", ""],
    ["~~~ bash npm2yarn", "bash"],
  ])("takes %j as an opening line with the language word %j; the text after the block is no code", (open, word) => {
    const state = stateOf(`${open}\nx\n${open.slice(0, 3)}\nafter\n\nmore`);
    expect(lineClasses(state).map((c) => c.split(":")[0])).toEqual(["1", "2", "3"]);
    expect(drawn(state).find((d) => d.includes("CodeLanguageSelect"))).toContain(`"word":"${word}"`);
  });

  it("draws a fence in a quote as a block whose quote marks are hidden and left out of the copied code", () => {
    const state = stateOf("> ```ps1\n> git clone x\n>  cd x\n> ```\n\nafter");
    expect(lineClasses(state).map((c) => c.split(":")[0])).toEqual(["1", "2", "3", "4"]);
    expect(drawn(state).find((d) => d.includes("CodeCopyButton"))).toContain('"code":"git clone x\\n cd x"');
    expect(visibleText(state)).toBe("\ngit clone x\n cd x\n\n\nafter");
  });

  it("brings the strip back or takes it away as the line below the block changes", () => {
    const strips = (state: EditorState) => widgets(state).filter((w) => w.includes("CodeExitStrip")).length;
    let state = stateOf("```\nx\n```\n\nafter");
    expect(strips(state)).toBe(0);
    state = settled(state.update({ changes: { from: 10, insert: "y" } }).state);
    expect(strips(state)).toBe(1);
    state = settled(state.update({ changes: { from: 10, to: 11 } }).state);
    expect(strips(state)).toBe(0);
    state = settled(state.update({ changes: { from: 9, to: 16 } }).state);
    expect([state.doc.toString(), strips(state)]).toEqual(["```\nx\n```", 1]);
    state = settled(state.update({ changes: { from: 9, insert: "\n" } }).state);
    expect(strips(state)).toBe(0);
  });

  it("draws a line of bare tildes as typed while the cursor stands inside its run, and the fence it is once the cursor leaves", () => {
    // A transaction, its parse finished (a busy machine may not finish it in the time it has).
    const then = (s: EditorState, change: TransactionSpec) => {
      const next = s.update(change).state;
      ensureSyntaxTree(next, next.doc.length, 5000);
      return settled(next);
    };
    const fresh = (s: EditorState) => drawn(settled(stateOf(s.doc.toString(), s.selection)));
    // Strikethrough with nothing selected on an empty line writes "~~~~" with the cursor in the middle.
    const state = then(stateOf("# T\n\n\n## Next\n\nsome **b**"), { changes: { from: 5, insert: "~~~~" }, selection: { anchor: 7 } });
    expect(visibleText(state)).toBe("T\n\n~~~~\nNext\n\nsome b");
    expect(lineClasses(state).filter((l) => l.includes("codeblock"))).toEqual([]);
    expect(lineClasses(state)).toContain("4: cm-lp-heading-line cm-lp-h2-line");
    expect(drawn(state)).toEqual(fresh(state));
    const typed = then(state, { changes: { from: 7, insert: "删" }, selection: { anchor: 8 } });
    expect([typed.doc.line(3).text, visibleText(typed).split("\n")[2]]).toEqual(["~~删~~", "删"]);
    for (const anchor of [5, 9, 0]) {
      const left = then(state, { selection: { anchor } });
      expect(lineClasses(left).filter((l) => l.includes("codeblock-first"))).toEqual(["3: cm-lp-codeblock-line cm-lp-codeblock-first"]);
      expect(drawn(left)).toEqual(fresh(left));
      // Back inside, the line is text again.
      const back = then(left, { selection: { anchor: 6 } });
      expect(lineClasses(back).filter((l) => l.includes("codeblock"))).toEqual([]);
      expect(drawn(back)).toEqual(fresh(back));
    }
    // A fence typed as one still opens a block: "~~~" and Enter, or "~~~~js".
    for (const [doc, anchor] of [
      ["# T\n~~~\n", 8],
      ["# T\n~~~~js", 10],
    ] as const) {
      expect(lineClasses(stateOf(doc, EditorSelection.single(anchor)))).toContain("2: cm-lp-codeblock-line cm-lp-codeblock-first");
    }
  });

  it("keeps the other line passes out of code", () => {
    const state = stateOf("```\n> [!note] x\n---\n```");
    expect(lineClasses(state).join(" ")).not.toMatch(/callout|quote|hr-line/);
  });
});

describe("incremental redraws with code blocks and callouts", () => {
  const pieces = [
    "```py\nx = 1\n```\n",
    "````\n```\n````\n",
    "~~~\ny\n",
    "text\n",
    "\n",
    "> [!note:#abc:star] 提示\n",
    "> body\n",
    "> [!NOTE] t\n",
    '<div align="right">\n',
    "</div>\n",
    "$x$ and `$y$`\n",
    "`",
    "```",
    "\n",
    "> ",
    "~~~",
    "[!note]",
    "x",
  ];
  const rand = (n: number, seed: { v: number }) => {
    seed.v = (seed.v * 1103515245 + 12345) & 0x7fffffff;
    return seed.v % n;
  };
  it("matches a full build after every edit", () => {
    const seed = { v: 3 };
    for (let round = 0; round < 25; round++) {
      let doc = "";
      for (let i = 0; i < 10; i++) doc += pieces[rand(11, seed)];
      let state = stateOf(doc);
      for (let step = 0; step < 20; step++) {
        const len = state.doc.length;
        const from = rand(len + 1, seed);
        const to = Math.min(len, from + (rand(3, seed) === 0 ? rand(10, seed) : 0));
        const insert = rand(4, seed) === 0 ? "" : pieces[rand(pieces.length, seed)];
        state = state.update({ changes: { from, to, insert }, selection: { anchor: from } }).state;
        ensureSyntaxTree(state, state.doc.length, 5000);
        state = settled(state);
        // A full build of the same state: a line of bare tildes holding the cursor opens no block.
        const fresh = settled(stateOf(state.doc.toString(), state.selection));
        expect(ours(state), JSON.stringify(state.doc.toString())).toEqual(ours(fresh));
      }
    }
  }, 60_000);
});
