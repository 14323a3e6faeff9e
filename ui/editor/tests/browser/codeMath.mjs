// Browser tests of code blocks and inline math: typing a block, its language selector, copy
// button and exit strip, and which formulas are typeset where the cursor is.
import assert from "node:assert/strict";

export default function codeMathTests({ test, page, mount, marked, press }) {
  const text = () => page.evaluate(() => window.editorPage.text());
  const box = (selector) =>
    page.evaluate((s) => {
      const el = document.querySelector(s);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    }, selector);
  const click = async (selector) => {
    const b = await box(selector);
    assert.ok(b, `no ${selector}`);
    await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  };
  const lines = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".cm-content > .cm-line")].map((l) => {
        const bare = l.cloneNode(true);
        bare.querySelectorAll(".cm-lp-code-language").forEach((w) => w.remove());
        return { cls: l.className, height: l.getBoundingClientRect().height, text: bare.textContent };
      }),
    );

  test("code blocks: typed fences make a framed block that shows Python, with fences of no height", async () => {
    await mount("# T\n|");
    await page.keyboard.type("```py");
    await press("Enter");
    await page.keyboard.type("x = 1");
    await press("Enter");
    await page.keyboard.type("```");
    assert.equal(await text(), "# T\n```py\nx = 1\n```");
    const shown = await lines();
    assert.deepEqual(
      shown
        .map((l) => [l.text, l.cls.includes("cm-lp-codeblock-line"), l.height])
        .filter((l) => l[1])
        .map((l) => [l[0], l[2] === 0]),
      [
        ["", true],
        ["x = 1复制", false],
        ["", true],
      ],
    );
    const select = await page.evaluate(() => {
      const s = document.querySelector(".cm-lp-code-language");
      return { value: s.value, label: s.selectedOptions[0].textContent, options: s.options.length, name: s.getAttribute("aria-label") };
    });
    assert.deepEqual(select, { value: "python", label: "Python", options: 19, name: "代码语言" });
  });

  test("code blocks: the syntax colours follow a change of appearance while the note is open", async () => {
    await mount('# T\n```py\nx = "s"\n```\n|');
    const stringColour = () =>
      page.evaluate(() => {
        const span = [...document.querySelectorAll(".cm-lp-codeblock-line span")].find((s) => s.textContent === '"s"');
        return span ? getComputedStyle(span).color : null;
      });
    // The language's colours load on demand.
    const waitForColour = async () => {
      for (let i = 0; i < 50; i++) {
        const c = await stringColour();
        if (c) return c;
        await new Promise((r) => setTimeout(r, 100));
      }
      return null;
    };
    const light = await waitForColour();
    assert.ok(light, "no string token");
    try {
      await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      const dark = await stringColour();
      assert.notEqual(dark, light);
    } finally {
      await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    assert.equal(await stringColour(), light);
  });

  test("code blocks: choosing 纯文本 writes the bare fence in one undo step; a changed opening line is left alone", async () => {
    await mount("# T\n  ```py\nx = 1\n```\n|after");
    await click(".cm-lp-code-language");
    await press("Home", "Enter");
    assert.equal(await text(), "# T\n  ```\nx = 1\n```\nafter");
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("cm-content")), true);
    await press("Control+z");
    assert.equal(await text(), "# T\n  ```py\nx = 1\n```\nafter");
    // An unknown word gets a choice of its own rather than plain text.
    await mount("# T\n```mermaid\ngraph TD\n```\n|");
    assert.deepEqual(
      await page.evaluate(() => {
        const s = document.querySelector(".cm-lp-code-language");
        return [s.value, s.selectedOptions[0].textContent, s.options.length];
      }),
      ["mermaid", "mermaid", 20],
    );
    // The selector was drawn from "```mermaid"; the line changes before the choice lands.
    const ignored = await page.evaluate(() => {
      const view = window.editorPage.view();
      const select = document.querySelector(".cm-lp-code-language");
      view.dispatch({ changes: { from: 4, to: 14, insert: "```mermaidx" } });
      select.value = "python";
      select.dispatchEvent(new Event("change"));
      return window.editorPage.text();
    });
    assert.equal(ignored, "# T\n```mermaidx\ngraph TD\n```\n");
  });

  test("code blocks: a fence in a quote is a block; 纯文本 keeps its quote marks and copy leaves them out", async () => {
    await page.browserContext().overridePermissions(new URL(page.url()).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await mount("# T\n> ```js app.js\n> let a = 1;\n> ```\n|after");
    assert.deepEqual(await page.evaluate(() => document.querySelector(".cm-lp-code-language").value), "javascript");
    await page.hover(".cm-lp-codeblock-copy-line");
    await click(".cm-lp-code-copy");
    await page.waitForFunction(() => document.querySelector(".cm-lp-code-copy").textContent === "已复制");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "let a = 1;");
    await click(".cm-lp-code-language");
    await press("Home", "Enter");
    assert.equal(await text(), "# T\n> ```\n> let a = 1;\n> ```\nafter");
  });

  test("code blocks: copy puts only the code on the clipboard and says so for 1.2 s", async () => {
    await page.browserContext().overridePermissions(new URL(page.url()).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await mount("# T\n```js\nlet a = 1;\nlet b = 2;\n```\n|");
    const before = await page.evaluate(() => window.editorPage.selection().head);
    await page.hover(".cm-lp-codeblock-copy-line");
    await click(".cm-lp-code-copy");
    await page.waitForFunction(() => document.querySelector(".cm-lp-code-copy").textContent === "已复制");
    assert.equal(await page.evaluate(() => document.querySelector(".cm-lp-code-copy__icon")), null);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "let a = 1;\nlet b = 2;");
    assert.equal(await page.evaluate(() => window.editorPage.selection().head), before);
    await new Promise((r) => setTimeout(r, 1300));
    assert.deepEqual(
      await page.evaluate(() => {
        const b = document.querySelector(".cm-lp-code-copy");
        return [b.textContent, !!b.querySelector(".cm-lp-code-copy__icon")];
      }),
      ["复制", true],
    );
  });

  test("code blocks: the exit strip shows after a closed block at the end or before text, and opens a line", async () => {
    const rows = [
      ["# T\n```\nx", 0],
      ["# T\n```\nx\n```\n\nafter", 0],
      ["# T\n```\nx\n```\nafter", 1],
      ["# T\n````\n```\nx\n````", 1],
      ["# T\n```\n```", 1],
    ];
    for (const [doc, strips] of rows) {
      await mount(doc);
      assert.equal(await page.evaluate(() => document.querySelectorAll(".cm-lp-code-exit").length), strips, doc);
    }
    await mount("# T\n```\nx\n```");
    await click(".cm-lp-code-exit");
    assert.equal(await marked(), "# T\n```\nx\n```\n|");
    assert.equal(await page.evaluate(() => document.querySelectorAll(".cm-lp-code-exit").length), 0);
    // Typing text on the blank line below brings the strip back.
    await page.keyboard.type("y");
    assert.equal(await page.evaluate(() => document.querySelectorAll(".cm-lp-code-exit").length), 1);
  });

  const formulas = () =>
    page.evaluate(() => [...document.querySelectorAll(".cm-lp-math-inline")].map((m) => (m.querySelector(".katex") ? "katex" : m.textContent)));
  const typeset = () => page.waitForFunction(() => [...document.querySelectorAll(".cm-lp-math-inline")].every((m) => m.querySelector(".katex")));

  test("code blocks: the caret never rests on a fence line, and no key joins a line to one", async () => {
    const note = (body) => `# T\n\nabove\n\`\`\`python\n${body}\n\`\`\`\nbelow`;
    const quoted = (body) => `# T\n\n> above\n> \`\`\`python\n> ${body}\n> \`\`\`\n> below`;
    const listed = (body) => `# T\n\n- above\n  \`\`\`python\n  ${body}\n  \`\`\`\n- below`;
    const rows = [
      ["ArrowLeft at the start of the code goes to the line above", note("|x = 1"), ["ArrowLeft"], "Q", note("x = 1").replace("above", "aboveQ|")],
      ["ArrowRight at the end of the line above goes into the code", note("x = 1").replace("above", "above|"), ["ArrowRight"], "Q", note("Q|x = 1")],
      ["ArrowRight at the end of the code goes to the line below", note("x = 1|"), ["ArrowRight"], "Q", note("x = 1").replace("below", "Q|below")],
      ["ArrowLeft at the start of the line below goes into the code", note("x = 1").replace("below", "|below"), ["ArrowLeft"], "Q", note("x = 1Q|")],
      ["Backspace at the start of the code does nothing", note("|x = 1"), ["Backspace"], "", note("|x = 1")],
      ["Delete at the end of the code does nothing", note("x = 1|"), ["Delete"], "", note("x = 1|")],
      ["Delete at the end of the line above does nothing", note("x = 1").replace("above", "above|"), ["Delete"], "", note("x = 1").replace("above", "above|")],
      ["Backspace in the code still deletes", note("x = 1|"), ["Backspace"], "", note("x = |")],
      ["Backspace at the start of quoted code does nothing", quoted("|x = 1"), ["Backspace"], "", quoted("|x = 1")],
      ["Backspace at the start of an item's code does nothing", listed("|x = 1"), ["Backspace"], "", listed("|x = 1")],
      ["Backspace in quoted code still deletes", quoted("x|"), ["Backspace"], "", quoted("|")],
    ];
    const failures = [];
    for (const [name, before, keys, typed, after] of rows) {
      await mount(before);
      await press(...keys);
      const drawn = await page.evaluate(() => window.editorPage.caretDrawn());
      if (typed) await page.keyboard.type(typed);
      const got = await marked();
      if (got !== after || !drawn) failures.push(`${name}: ${JSON.stringify(got)}, want ${JSON.stringify(after)}; caret drawn there: ${drawn}`);
    }
    assert.deepEqual(failures, []);
  });

  test("math: which dollar texts are typeset with the cursor elsewhere", async () => {
    const rows = [
      ["|# T\n$x^2$", 1],
      ["|# T\n$$x^2$$", 0],
      ["|# T\n\\$5 and \\$6", 0],
      ["|# T\n$ $", 0],
      ["|# T\n$a", 0],
      ["|# T\n`$x$` and $y$", 1],
      ["|# T\n```\n$x$\n```", 0],
    ];
    for (const [doc, count] of rows) {
      await mount(doc);
      await typeset();
      assert.deepEqual(await formulas(), Array(count).fill("katex"), doc);
    }
  });

  test("math: the cursor inside a formula shows its source, walking out typesets it again", async () => {
    await mount("# T\nsee |$x^2$ ok");
    assert.deepEqual(await formulas(), []);
    await press("End");
    await typeset();
    assert.deepEqual(await formulas(), ["katex"]);
    // Assistive technology reads the source from the label; the typeset boxes are hidden from it.
    const spoken = () =>
      page.evaluate(() => {
        const m = document.querySelector(".cm-lp-math-inline");
        return [m.getAttribute("role"), m.getAttribute("aria-label"), m.querySelector(".katex-html").getAttribute("aria-hidden")];
      });
    assert.deepEqual(await spoken(), ["math", "x^2", "true"]);
    const lineText = () => page.evaluate(() => document.querySelectorAll(".cm-content > .cm-line")[1].textContent);
    await click(".cm-lp-math-inline");
    assert.deepEqual(await formulas(), []);
    assert.equal(await lineText(), "see $x^2$ ok");
    await press("Home", "ArrowRight", "ArrowRight", "ArrowRight");
    assert.deepEqual(await formulas(), ["katex"]);
    await press("ArrowRight");
    assert.deepEqual(await formulas(), []);
    await press("ArrowRight", "ArrowRight");
    assert.equal(await marked(), "# T\nsee $x|^2$ ok");
  });

  test("math: after a failed KaTeX load the source shows marked, and the next formula drawn loads it and is typeset", async () => {
    await mount("|# T\nsee $x^2$ ok", { katexFailures: 1 });
    await page.waitForFunction(() => document.querySelector(".cm-lp-math-inline.is-error"));
    assert.deepEqual(await formulas(), ["$x^2$"]);
    // Into the formula and out again: it is drawn anew, and that load succeeds.
    await click(".cm-lp-math-inline");
    assert.deepEqual(await formulas(), []);
    await press("End");
    await typeset();
    assert.deepEqual(await formulas(), ["katex"]);
    assert.equal(await page.evaluate(() => document.querySelectorAll(".cm-lp-math-inline.is-error").length), 0);
  });
}
