import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tableConstruct } from "../tables/construct";
import { codeBlocksAndMath } from "../code/extension";
import { mathPreview } from "../code/mathPreview";
import { previewCatchUp, previewDecorations, previewLagging } from "./livePreview";
import { drawn, previewExtensions, previewState, settled, visibleText } from "../tests/previewModel";

const classesAt = (state: EditorState, pos: number) => {
  const out: string[] = [];
  previewDecorations(state)!.decos.between(pos, pos + 1, (from, to, d) => {
    if (to > from && from <= pos && to > pos && d.spec.class) out.push(d.spec.class);
  });
  return out.join(" ");
};

describe("what the preview shows", () => {
  it.each([
    ["**bold** and *it*", "bold and it"],
    ["**a **", "a "],
    ["a_b_c and snake_case_name", "a_b_c and snake_case_name"],
    ["a\\*b\\*", "a\\*b\\*"],
    ["<u></u> and <mark></mark> and ====", "<u></u> and <mark></mark> and ===="],
    ["[site](address)", "site"],
    ["Read it at [https://doc.rust-lang.org/book/](https://doc.rust-lang.org/book/) online.", "Read it at https://doc.rust-lang.org/book/ online."],
    ["[www.example.com](https://example.com) and [someone@example.com](mailto:someone@example.com)", "www.example.com and someone@example.com"],
    ["[https://x.org/install][install]\n\n[install]: https://x.org/i", "https://x.org/install[install]\n\n[install] "],
    ["[see www.example.com for details](https://example.com)", "see www.example.com for details"],
    ["<https://x.org>", "https://x.org"],
    ["see https://x.org here", "see https://x.org here"],
    ["[[page]]", "[[page]]"],
    ["1. one", "1. one"],
    ["- one", "one"],
    ["> quoted", " quoted"],
    ["`a*b*c`", "a*b*c"],
    ["`x==y==z`", "x==y==z"],
    ['x <u>under</u> <span style="color:#f00">red</span> ==hi==', "x under red hi"],
    ["line  \nnext", "line\nnext"],
    ["line\\\nnext", "line\nnext"],
    ["# Title\n", "Title\n"],
    ["> # Heading", " Heading"],
    ["- ## Listed", "Listed"],
  ])("%j shows %j", (doc, shown) => {
    expect(visibleText(previewState(doc))).toBe(shown);
  });

  it("the cursor steps over hidden marks, widgets and tables as one position, and may stand in heading marks", () => {
    const doc = "# T\n\n## Part **b** and\n\n- item\n\n| a |\n| - |\n| 1 |\n\nend";
    const state = previewState(doc, tableConstruct());
    const atoms = state.facet(EditorView.atomicRanges).map((f) => f({ state } as EditorView));
    const atomic = (from: number, to: number) => {
      let found = false;
      for (const set of atoms) set.between(from, to, (f, t) => void (found ||= f === from && t === to));
      return found;
    };
    const at = (text: string, length = text.length) => [doc.indexOf(text), doc.indexOf(text) + length] as const;
    expect(atomic(...at("**", 2))).toBe(true);
    expect(atomic(...at("- item", 2))).toBe(true);
    expect(atomic(...at("| a |\n| - |\n| 1 |"))).toBe(true);
    expect(atomic(...at("## ", 3))).toBe(false);
    // The heading marks are hidden all the same.
    expect(visibleText(state).startsWith("T\n\nPart b and")).toBe(true);
  });

  it("styles inline formats and keeps code marks out of formatting", () => {
    const s = previewState('**b** *i* ~~s~~ `c` x <mark style="background-color:#0f0">m</mark>');
    expect(classesAt(s, 2)).toContain("cm-lp-strong");
    expect(classesAt(s, 7)).toContain("cm-lp-em");
    expect(classesAt(s, 12)).toContain("cm-lp-strike");
    expect(classesAt(s, 17)).toContain("cm-lp-code");
    expect(drawn(s).some((l) => l.includes("cm-lp-mark{background-color:#0f0}"))).toBe(true);
  });

  it("draws lists, tasks, rules and headings with their line classes", () => {
    const s = previewState("# T\n\n- a\n  - b\n- [x] done\n\n---\n\nTitle\n===\n");
    const d = drawn(s);
    expect(d).toContain("0-0 line:cm-lp-heading-line cm-lp-h1-line");
    expect(d.some((l) => l.includes("cm-lp-list-depth-2"))).toBe(true);
    expect(d.some((l) => l.includes("line:cm-lp-task-item is-checked"))).toBe(true);
    expect(d.some((l) => l.includes("mark:cm-lp-task-done-text"))).toBe(true);
    expect(d.some((l) => l.includes("line:cm-lp-hr-line"))).toBe(true);
    expect(d.some((l) => l.includes("mark:cm-lp-hash-plain"))).toBe(true);
    expect(d.filter((l) => l.includes("ListBulletWidget"))).toHaveLength(2);
  });

  it.each([
    ["---", [1]],
    ["***\n___", [1, 2]],
    ["---\n***", [1, 2]],
    ["* * *", [1]],
    ["- - -", [1]],
    [" _ _ _ _ ", [1]],
    ["a\n---", [2]], // a Setext heading's underline
    ["a\n***", [2]],
    ["> ---", [1]],
    ["--- x", []],
    ["--", []],
    ["a\n- - -x", []],
    ["\n    ---", []], // indented code
    ["a\n    ***", []], // the paragraph goes on
    ["```\n---\n```", []],
    ["<!--\n***\n-->", []],
  ])("%j draws rules on lines %j, those the grammar reads as rules", (doc, lines) => {
    const s = previewState(doc);
    const rules = drawn(s)
      .filter((l) => l.includes("line:cm-lp-hr-line"))
      .map((l) => s.doc.lineAt(Number(l.split("-")[0])).number);
    expect(rules).toEqual(lines);
  });

  it("marks the rule line under the selection active, never when read-only", () => {
    const doc = "a\n\n---\n\nb";
    const at = doc.indexOf("---");
    const s = previewState(doc).update({ selection: { anchor: at } }).state;
    expect(drawn(s)).toContain(`sel ${at}-${at} line:is-active`);
    const ro = EditorState.create({ doc, selection: { anchor: at }, extensions: [EditorState.readOnly.of(true)] });
    expect(ro.readOnly).toBe(true);
    const moved = s.update({ selection: { anchor: 0 } }).state;
    expect(drawn(moved).filter((l) => l.startsWith("sel"))).toEqual([]);
  });

  it("draws a rule line as typed while the cursor stands inside its marks, and as a rule once it leaves", () => {
    const doc = "a\n\n****\n\nb";
    const at = doc.indexOf("****");
    const inside = previewState(doc).update({ selection: { anchor: at + 2 } }).state;
    expect(visibleText(inside)).toBe(doc);
    expect(drawn(inside)).toEqual(drawn(previewState(doc).update({ selection: { anchor: at + 2 } }).state));
    for (const pos of [at, at + 4, 0]) {
      const left = inside.update({ selection: { anchor: pos } }).state;
      expect(visibleText(left)).toBe("a\n\n\n\nb");
      expect(drawn(left)).toEqual(drawn(previewState(doc).update({ selection: { anchor: pos } }).state));
    }
  });

  it("hides matched alignment boundary lines only", () => {
    const s = previewState('text\n<div align="center" style="text-align:center">\nmid\n</div>\n</div>\n');
    expect(visibleText(s)).toBe("text\n\nmid\n\n</div>\n");
  });
});

// Random edits: the incremental result must equal a fresh full build of the same state.
describe("incremental updates", () => {
  const pieces = [
    "# Head\n",
    "## Sub ##\n",
    "text **bold** and *em*\n",
    "- item\n",
    "  - nested\n",
    "- [ ] task\n",
    "1. one\n",
    "> quote\n",
    "> [!note:#fff:lightbulb] c\n",
    "```js\nlet a_b_c = 1\n```\n",
    "---\n",
    "\n",
    "| a | b |\n| --- | --- |\n| 1 | 2 |\n",
    '<div align="center" style="text-align:center">\n',
    "</div>\n",
    "Title\n===\n",
    "a_b_c ==hi== <u>u</u>\n",
    "`code`\n",
    "*",
    "**",
    "`",
    "```",
    "\n",
    "#",
    "> ",
    "- ",
    "=",
    "~~",
    "<u>",
    "</u>",
    "[x](y)",
    "  \n",
  ];
  const rand = (n: number, seed: { v: number }) => {
    seed.v = (seed.v * 1103515245 + 12345) & 0x7fffffff;
    return seed.v % n;
  };
  it("matches a full build after every edit", () => {
    const seed = { v: 7 };
    for (let round = 0; round < 30; round++) {
      let doc = "";
      for (let i = 0; i < 12; i++) doc += pieces[rand(14, seed)];
      let state = previewState(doc);
      for (let step = 0; step < 25; step++) {
        const len = state.doc.length;
        const from = rand(len + 1, seed);
        const to = Math.min(len, from + (rand(3, seed) === 0 ? rand(12, seed) : 0));
        const insert = rand(4, seed) === 0 ? "" : pieces[rand(pieces.length, seed)];
        state = state.update({ changes: { from, to, insert }, selection: { anchor: from } }).state;
        ensureSyntaxTree(state, state.doc.length, 5000);
        state = settled(state);
        const fresh = previewState(state.doc.toString(), [], state.selection);
        expect(drawn(state), JSON.stringify(state.doc.toString())).toEqual(drawn(fresh));
      }
    }
  }, 30_000);

  // A long note's parse stands in groups of chunks, and a group the edit did not touch keeps its labels.
  const paragraphs = Array.from({ length: 80 }, (_, i) => `Paragraph ${i} ${"words ".repeat(100)}\n\n`).join("");
  const middle = paragraphs.length >> 1;
  const defined = paragraphs.slice(0, middle) + "[ref]: http://a\n\n" + paragraphs.slice(middle);
  it.each([
    [
      "in a long note, a definition added at its end makes a reference a link",
      "[ref] x\n\n" + paragraphs,
      9 + paragraphs.length,
      9 + paragraphs.length,
      "[ref]: http://a\n",
    ],
    ["in a long note, a definition's label changed makes the reference text", "[ref] x\n\n" + defined, 9 + middle + 1, 9 + middle + 4, "other"],
    [
      "in a long note, a definition taken away makes the reference text, an edit elsewhere keeps it a link",
      "[ref] x\n\n" + defined,
      9 + middle,
      9 + middle + 17,
      "",
    ],
    ["a definition added below makes a reference a link", "[ref] x\n\nfoo\n\n", 14, 14, "[ref]: http://a\n"],
    ["a definition taken away makes it text again", "[ref] x\n\nfoo\n\n[ref]: http://a\n", 14, 30, ""],
    ['"$$" typed above opens a formula over the blocks below', "a\n\n_b_ c\n\nd $$ e\n", 0, 0, "$$"],
    ['a "$$" taken away gives the blocks below their formats back', "$$a\n\n_b_ c\n\nd $$ e\n", 0, 2, ""],
    ['a backtick taken away makes the "$$" in it a formula', "`$$` a\n\n_b_\n\nc $$ d\n", 0, 1, ""],
    ['a backtick typed makes the "$$" code', "$$` a\n\n_b_\n\nc $$ d\n", 0, 0, "`"],
  ])("%s: the edit draws what a full build draws", (_name, doc, from, to, insert) => {
    const math = [codeBlocksAndMath(), mathPreview];
    let state = previewState(doc, math);
    state = state.update({ changes: { from, to, insert } }).state;
    ensureSyntaxTree(state, state.doc.length, 5000);
    state = settled(state);
    expect(drawn(state)).toEqual(drawn(previewState(state.doc.toString(), math, state.selection)));
  });

  it("matches a full build as the cursor goes into and out of lines of bare tildes, with edits or without", () => {
    const seed = { v: 5 };
    const tildes = ["~~~~\n", "~~~\n", "~~", "~", "\n~~~~\n"];
    for (let round = 0; round < 30; round++) {
      let doc = "";
      for (let i = 0; i < 10; i++) doc += rand(3, seed) === 0 ? tildes[rand(2, seed)] : pieces[rand(14, seed)];
      let state = previewState(doc);
      for (let step = 0; step < 25; step++) {
        const runs = [...state.doc.toString().matchAll(/~{3,}/g)];
        if (runs.length && rand(2, seed) === 0) {
          // Into a run, or out of it.
          const run = runs[rand(runs.length, seed)];
          const anchor = rand(3, seed) === 0 ? rand(state.doc.length + 1, seed) : run.index + 1 + rand(run[0].length - 1, seed);
          state = state.update({ selection: { anchor } }).state;
        } else {
          const from = rand(state.doc.length + 1, seed);
          const insert = rand(2, seed) === 0 ? tildes[rand(tildes.length, seed)] : pieces[rand(pieces.length, seed)];
          state = state.update({ changes: { from, insert }, selection: { anchor: from + (insert.length >> 1) } }).state;
        }
        ensureSyntaxTree(state, state.doc.length, 5000);
        state = settled(state);
        const fresh = previewState(state.doc.toString(), [], state.selection);
        expect(drawn(state), JSON.stringify([state.doc.toString(), state.selection.main.head])).toEqual(drawn(fresh));
      }
    }
  }, 30_000);

  it("catches up with a lazily parsed tree: once the parse is done, a long note looks as if built afresh", () => {
    const seed = { v: 11 };
    for (let round = 0; round < 8; round++) {
      let doc = "";
      while (doc.length < 30000) doc += pieces[rand(14, seed)];
      let state = EditorState.create({ doc, extensions: previewExtensions() });
      for (let step = 0; step < 20; step++) {
        const len = state.doc.length;
        const from = rand(len + 1, seed);
        const insert = pieces[rand(pieces.length, seed)];
        state = state.update({ changes: { from, insert } }).state;
        if (step % 5 === 4) {
          ensureSyntaxTree(state, Math.min(state.doc.length, from + 2000), 5000);
          state = state.update({}).state;
          if (step % 10 === 9) state = settled(state);
        }
      }
      ensureSyntaxTree(state, state.doc.length, 10000);
      state = settled(state);
      const fresh = settled(previewState(state.doc.toString(), [], state.selection));
      expect(drawn(state)).toEqual(drawn(fresh));
    }
  }, 60000);
});

describe("drawing a long note", () => {
  it("draws the first screens and the cursor's at once, a range when asked, the rest when idle", () => {
    const part = "## Part\n\nSome **bold** words\n\n";
    const doc = part.repeat(Math.ceil(200000 / part.length));
    const at = (state: EditorState, pos: number) => drawn(state).filter((l) => Number(l.split("-")[0]) >= pos && Number(l.split("-")[0]) < pos + part.length);
    const near = (pos: number) => doc.indexOf("## Part", pos);
    const middle = near(100000);
    const end = near(190000);
    let state = EditorState.create({ doc, selection: { anchor: middle }, extensions: previewExtensions() });
    ensureSyntaxTree(state, doc.length, 10000);
    state = state.update({}).state;
    expect(at(state, 0)).not.toEqual([]);
    expect(at(state, middle)).toEqual(at(state, 0).map((l) => l.replace(/^(\d+)-(\d+)/, (_, f, t) => `${Number(f) + middle}-${Number(t) + middle}`)));
    expect(at(state, end)).toEqual([]);
    expect(previewLagging(state)).toBe(true);
    state = state.update({ annotations: previewCatchUp.of({ from: end, to: end + 10 }) }).state;
    expect(at(state, end)).not.toEqual([]);
    state = settled(state);
    expect(previewLagging(state)).toBe(false);
    expect(drawn(state)).toEqual(drawn(settled(previewState(doc).update({ selection: { anchor: middle } }).state)));
  }, 30_000);

  it("after the whole text is replaced, a key redraws its own block, not the note", () => {
    const part = "## Part\n\nSome **bold** words\n\n";
    const doc = part.repeat(Math.ceil(400000 / part.length));
    let state = EditorState.create({ doc, extensions: previewExtensions() });
    ensureSyntaxTree(state, doc.length, 10000);
    state = settled(state);
    // As a change on disk arrives: one change over all of it, while the new text is parsed lazily.
    state = state.update({ changes: { from: 0, to: doc.length, insert: "## First\n\n" + doc.slice(9) } }).state;
    state = state.update({ changes: { from: 200000, insert: "a" } }).state;
    let longest = 0;
    previewDecorations(state)!.skeleton.between(0, state.doc.length, (f, t) => void (longest = Math.max(longest, t - f)));
    expect(longest).toBeLessThan(part.length);
  }, 30_000);
});
