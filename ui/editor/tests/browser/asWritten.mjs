// Browser tests: what a line shows is what its Markdown says. Each row gives a note, the line
// looked at, the text it shows (a typeset formula as ⟨math⟩) and the runs of text drawn in a
// format, read from the computed style, so a look from the syntax colours counts as much as
// one from the preview: i italic, b bold, a the accent colour, c another colour, m monospace.
// Runs given as null: none but in the syntax colours (of HTML, of comments).
import assert from "node:assert/strict";

const rows = [
  ["a display formula stays as typed", "# T\n$$ \\bar{x} = \\frac{1}{n}\\sum_{i=1}^{n} x_i $$|", 1, "$$ \\bar{x} = \\frac{1}{n}\\sum_{i=1}^{n} x_i $$", []],
  ["inline math under the cursor shows its source", "# T\n$x_|1 + y_2$", 1, "$x_1 + y_2$", []],
  ["a star pair in a formula is TeX, emphasis after it is drawn", "# T\n$a*b|*c$ and *d*", 1, "$a*b*c$ and d", [["i", "d"]]],
  ["marks crossing into a formula stay as typed", "# T\n*a $b* c$ ~~d $e~~ f$ [g $h](u) i$\n|", 1, "*a ⟨math⟩ ~~d ⟨math⟩ [g ⟨math⟩", []],
  ["a formula inside bold is typeset and the bold drawn", "# T\n**$x$ y**\n|", 1, "⟨math⟩ y", [["b", " y"]]],
  [
    "dollars in inline code are code, no formula",
    "# T\nset `$PATH` and `$HOME`|",
    1,
    "set $PATH and $HOME",
    [
      ["m", "$PATH"],
      ["m", "$HOME"],
    ],
  ],
  [
    "brackets without a definition are text",
    "# T\nuse array[0] and [optional] args, cmd [-v] [file]|",
    1,
    "use array[0] and [optional] args, cmd [-v] [file]",
    [],
  ],
  ["a bracketed word in a quote is text", "# T\n> [!tip] not a callout|", 1, " [!tip] not a callout", []],
  ["a title with brackets and a hash", "# a#b [x]|", 0, "a#b [x]", [["b", "a#b [x]"]]],
  [
    "references a definition resolves are links, others text",
    "# T\nsee [docs], [api][ref], [Ref][] and [none]|\n\n[docs]: http://a\n[REF]: http://b",
    1,
    "see docs, api[ref], Ref[] and [none]",
    [
      ["a", "docs"],
      ["a", "api[ref]"],
      ["a", "Ref[]"],
    ],
  ],
  [
    "an inline link shows its text",
    "# T\n[site](address) [e]()|",
    1,
    "site e",
    [
      ["a", "site"],
      ["a", "e"],
    ],
  ],
  ["double brackets stay as typed", "# T\n[[page]]|", 1, "[[page]]", []],
  ["underscores inside words stay, as in a title", "# 20-lezer_markdown_README|", 0, "20-lezer_markdown_README", [["b", "20-lezer_markdown_README"]]],
  [
    "underscores inside words stay, emphasis between words is drawn",
    "# T\nuse max_old_space_size or _this_ and __that__|",
    1,
    "use max_old_space_size or this and that",
    [
      ["i", "this"],
      ["b", "that"],
    ],
  ],
  ["stars with white space inside stay", "# T\nitalic* and bold*, see /* note */|", 1, "italic* and bold*, see /* note */", []],
  ["indented code keeps its underscores and stars", "# T\n\n    BUILD_SHARED_LIBS=OFF *x*\n    - [ ] not a task\n|", 2, "    BUILD_SHARED_LIBS=OFF *x*", []],
  ["an indented code line that looks like a task is code", "# T\n\n    - [ ] not a task\n    > nor a quote\n|", 2, "    - [ ] not a task", []],
  [
    "an HTML attribute keeps its underscores",
    '# T\nsee <a id="ERR_ACCESS_DENIED"></a> and <u>under</u>|',
    1,
    'see <a id="ERR_ACCESS_DENIED"></a> and under',
    null,
  ],
  ["a comment keeps its underscores", "# T\n\n<!-- throws ERR_INVALID_ARG_TYPE -->\n|", 2, "<!-- throws ERR_INVALID_ARG_TYPE -->", null],
  ["a reference label keeps its underscores", "# T\n\n[`ERR_BAD_PORT`]: errors.md#err_bad_port\n|", 2, "[`ERR_BAD_PORT`] ", []],
  ["a numbered marker keeps the accent colour", "# T\n1. one|", 1, "1. one", [["a", "1."]]],
  ["a bullet keeps the accent colour", "# T\n- one|", 1, "•one", [["ba", "•"]]],
];

export default function asWrittenTests({ test, page, mount }) {
  const look = (n) =>
    page.evaluate((n) => {
      const line = document.querySelectorAll(".cm-content > .cm-line")[n];
      const base = getComputedStyle(line).color;
      const probe = line.closest(".cm-editor").parentElement.appendChild(document.createElement("i"));
      probe.style.color = "var(--jq-accent, #3375fa)";
      const accent = getComputedStyle(probe).color;
      probe.remove();
      let text = "";
      const runs = [];
      let formula = null;
      const walk = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      for (let node = walk.nextNode(); node; node = walk.nextNode()) {
        const math = node.parentElement.closest(".cm-lp-math-inline");
        if (math) {
          if (math !== formula) text += "⟨math⟩";
          formula = math;
          continue;
        }
        const s = getComputedStyle(node.parentElement);
        const marks =
          (s.fontStyle === "italic" ? "i" : "") +
          (Number(s.fontWeight) >= 600 ? "b" : "") +
          (s.color === accent ? "a" : s.color !== base ? "c" : "") +
          (s.fontFamily.includes("monospace") ? "m" : "");
        text += node.data;
        const last = runs[runs.length - 1];
        if (last && last.marks === marks && last.end === text.length - node.data.length) {
          last.text += node.data;
          last.end = text.length;
        } else runs.push({ marks, text: node.data, end: text.length });
      }
      return { text, runs: runs.filter((r) => r.marks).map((r) => [r.marks, r.text]) };
    }, n);

  test("lines show what their Markdown says: formulas, brackets, numbered markers", async () => {
    const failures = [];
    for (const [name, doc, n, text, runs] of rows) {
      await mount(doc);
      await page.evaluate(() => document.querySelector(".cm-lp-math-inline") && new Promise((r) => setTimeout(r, 50)));
      const got = await look(n);
      if (runs === null) got.runs = got.runs.filter(([marks]) => marks.replace(/^i?c$/, ""));
      try {
        assert.deepEqual(got, { text, runs: runs ?? [] });
      } catch {
        failures.push(`${name}: ${JSON.stringify(got)}`);
      }
    }
    assert.deepEqual(failures, []);
  });

  test("a heading in a quote or a list item is drawn as a heading: line class and size agree", async () => {
    const sizes = () =>
      page.evaluate(() =>
        [...document.querySelectorAll(".cm-content > .cm-line")].map((l) => {
          const text = [...l.querySelectorAll("span")].filter((s) => s.textContent.includes("Head")).pop();
          return [l.classList.contains("cm-lp-h1-line"), text ? getComputedStyle(text).fontSize : null];
        }),
      );
    await mount("# T\n# Heading\n> # Heading\n- # Heading|");
    const [, plain, quoted, listed] = await sizes();
    assert.equal(plain[0], true);
    assert.deepEqual(quoted, plain);
    assert.deepEqual(listed, plain);
  });
}
