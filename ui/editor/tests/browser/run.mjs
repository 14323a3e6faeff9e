// Browser tests of NoteEditor: real key presses and mouse events in headless Chromium.
// Texts mark the selection as selection.mjs writes it.
import assert from "node:assert/strict";
import { openEditorPage } from "./harness.mjs";
import { markSelection, parseSelection } from "../selection.mjs";

const { page, errors, close } = await openEditorPage();
const tests = [];
// The file a test is written in, as `run <file>` names it.
let file = "run.mjs";
const test = (name, fn) => tests.push({ name, fn, file });

async function mount(marked, options = {}) {
  const { doc, anchor, head } = parseSelection(marked);
  await page.evaluate(
    (options, anchor, head) => {
      window.editorPage.mount(options);
      const view = window.editorPage.view();
      view.dispatch({ selection: { anchor, head } });
      view.focus();
    },
    { ...options, value: doc },
    anchor,
    head,
  );
}

const marked = async () => {
  const { text, anchor, head } = await page.evaluate(() => ({ text: window.editorPage.text(), ...window.editorPage.selection() }));
  return markSelection(text, anchor, head);
};
const head = () => page.evaluate(() => window.editorPage.selection().head);

async function press(...keys) {
  for (const k of keys) {
    const parts = k.split("+");
    const key = parts.pop();
    for (const m of parts) await page.keyboard.down(m);
    await page.keyboard.press(key);
    for (const m of parts.reverse()) await page.keyboard.up(m);
  }
}

async function coords(pos) {
  return page.evaluate((pos) => {
    const r = window.editorPage.view().coordsAtPos(pos);
    return { x: r.left + 1, y: (r.top + r.bottom) / 2 };
  }, pos);
}

const lineTexts = () => page.evaluate(() => [...document.querySelectorAll(".cm-content > .cm-line")].map((l) => l.textContent));
const codeLines = () => page.evaluate(() => document.querySelectorAll(".cm-line.cm-lp-codeblock-line").length);

// --- hidden marks ----------------------------------------------------------------

test("hidden marks are drawn away and the cursor steps over each as one position", async () => {
  await mount("# T\n|**bold** and *it*");
  assert.deepEqual(await lineTexts(), ["T", "bold and it"]);
  const seen = [await head()];
  for (let i = 0; i < 8; i++) {
    await press("ArrowRight");
    seen.push(await head());
  }
  // "**" as one step, four letters, "**" as one step, then " and"
  assert.deepEqual(seen, [4, 6, 7, 8, 9, 10, 12, 13, 14]);
  await mount("# T\n**bold**| x");
  await press("Backspace");
  assert.equal(await marked(), "# T\n**bold| x");
});

test("heading marks hide off the cursor's line wherever the grammar reads a heading", async () => {
  await mount("# T\n## Top heading\n\n> ## Quoted heading\n\n- ## Listed heading\n\n> [!note:blue:info]\n> ## Callout heading\n\nend|");
  const shown = await page.evaluate(() => [...document.querySelectorAll(".cm-content > .cm-line.cm-lp-heading-line")].map((l) => l.textContent));
  assert.equal(shown.length, 5, JSON.stringify(shown));
  assert.deepEqual(
    shown.filter((t) => t.includes("#")),
    [],
  );
});

test("every rule line has the height of one, and arrow keys and a click put the caret on it", async () => {
  await mount("# T\nabove|\n\n---\n***\n* * *\n- - -\nbelow");
  const rules = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".cm-content > .cm-line")].map((l) => ({
        rule: l.classList.contains("cm-lp-hr-line"),
        active: l.classList.contains("is-active"),
        top: Math.round(l.getBoundingClientRect().top),
        height: l.getBoundingClientRect().height,
      })),
    );
  const lines = await rules();
  assert.deepEqual(
    lines.map((l) => l.rule),
    [false, false, false, true, true, true, true, false],
  );
  const size = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".cm-lp-hr-line")).fontSize));
  for (const l of lines.filter((l) => l.rule)) assert.ok(l.height >= 1.4 * size, `a rule line ${l.height} px high at ${size} px text`);
  assert.equal(new Set(lines.map((l) => l.top)).size, lines.length);
  const onLine = () =>
    page.evaluate(() => {
      // The caret is the page's own: where the editor places it, with its height.
      const view = window.editorPage.view();
      const { head } = view.state.selection.main;
      const caret = view.coordsAtPos(head);
      return [view.state.doc.lineAt(head).number, !!caret && caret.bottom - caret.top > 0];
    });
  const seen = [];
  await press("ArrowDown");
  for (let i = 0; i < 5; i++) {
    await press("ArrowDown");
    seen.push([...(await onLine()), (await rules()).findIndex((l) => l.active) + 1]);
  }
  assert.deepEqual(seen, [
    [4, true, 4],
    [5, true, 5],
    [6, true, 6],
    [7, true, 7],
    [8, true, 0],
  ]);
  await page.screenshot({ path: process.env.RULE_SHOT ?? "/dev/null" });
  await press("ArrowUp", "ArrowUp");
  assert.deepEqual((await onLine())[0], 6);
  const second = (await rules())[4];
  const box = await page.evaluate(() => document.querySelector(".cm-content").getBoundingClientRect().left);
  await page.mouse.click(box + 40, second.top + second.height / 2);
  assert.deepEqual([...(await onLine()), (await rules()).findIndex((l) => l.active) + 1], [5, true, 5]);
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nabove\n\n---\n***\n* * *\n- - -\nbelow");
});

// --- key rules ----------------------------------------------------------------------

const keyRows = [
  ["Enter splits the title", "# Ti|tle", ["Enter"], "# Ti\n# |tle"],
  ["Enter at the end of the title starts line 2", "# Title|", ["Enter"], "# Title\n|"],
  ["Enter before closing marks keeps them on their line", "# T\n**bold|**", ["Enter"], "# T\n**bold**\n|"],
  ["Enter continues a numbered list", "# T\n3) step|", ["Enter"], "# T\n3) step\n4) |"],
  ["Enter on an empty top-level item removes the marker", "# T\n- |", ["Enter"], "# T\n|"],
  ["Enter on an empty item of a tight list removes the marker", "# T\n- a\n- |", ["Enter"], "# T\n- a\n|"],
  ["Enter at the start of a heading opens a line above it", "# T\n|## Part", ["Enter"], "# T\n\n|## Part"],
  ["Enter after the hidden heading marks opens a line above it", "# T\n## |Part", ["Enter"], "# T\n\n## |Part"],
  ["Shift-Enter in a heading makes a plain line", "# T\n## Pa|rt", ["Shift+Enter"], "# T\n## Pa\n|rt"],
  ["Backspace at the title start strips its formatting", "# |**Title**", ["Backspace"], "# |Title"],
  ["a second Backspace at the title start changes nothing", "# |Title", ["Backspace"], "# |Title"],
  ["Backspace after a heading prefix makes body text", "# T\n## |Part", ["Backspace"], "# T\n|Part"],
  ["Backspace removes an empty line 2", "# T\n|\ntext", ["Backspace"], "# T\n|text"],
  ["Backspace at line 2 removes a quote marker", "# T\n|> quoted", ["Backspace"], "# T\n|quoted"],
  ["Backspace at line 2 removes a list marker", "# T\n|- item", ["Backspace"], "# T\n|item"],
  ["Backspace at line 2 removes a heading marker", "# T\n|### Sub", ["Backspace"], "# T\n|Sub"],
  ["Backspace at line 2 strips bold", "# T\n|**word**", ["Backspace"], "# T\n|word"],
  ["Backspace at line 2 keeps underscores that are not emphasis", "# T\n|x_1 and x_2", ["Backspace"], "# T\n|x_1 and x_2"],
  ["Backspace at line 2 keeps stars that are not emphasis", "# T\n|2*3*4", ["Backspace"], "# T\n|2*3*4"],
  ["Backspace at line 2 keeps equals signs that are no highlight", "# T\n|a == b == c", ["Backspace"], "# T\n|a == b == c"],
  ["Backspace in an empty code block removes it", "# T\n\n```\n|\n```", ["Backspace"], "# T\n\n|"],
  ["Backspace after a fence line does nothing", "# T\n\n```\nx\n```\n|after", ["Backspace"], "# T\n\n```\nx\n```\n|after"],
  ["Backspace after an empty nested item's marker removes one level", "# T\n\n- a\n  - |", ["Backspace"], "# T\n\n- a\n  |"],
  ["Backspace inside the marker of an empty item empties the line", "# T\n\n- a\n  -| ", ["Backspace"], "# T\n\n- a\n|"],
  ["Home, Enter on a bullet opens a line above it", "# T\n- it|em", ["Home", "Enter"], "# T\n\n|- item"],
  ["Home, Enter on a numbered item opens a line above it", "# T\n1. o|ne", ["Home", "Enter"], "# T\n\n|1. one"],
  ["Home, Enter on a task opens a line above it", "# T\n- [ ] ta|sk", ["Home", "Enter"], "# T\n\n|- [ ] task"],
  ["Home, Enter on a quote opens a line above it", "# T\n> quo|te", ["Home", "Enter"], "# T\n\n>| quote"],
  ["Home, Enter on a nested item opens a line above it", "# T\n- a\n  - b|", ["Home", "Enter"], "# T\n- a\n\n  |- b"],
  ["Enter at the start of an item's text continues the list", "# T\n- |item", ["Enter"], "# T\n-\n- |item"],
  [
    "Enter at the start of an item's text under a paragraph opens an empty item, the paragraph stays",
    "# T\n\ntext\n- |item",
    ["Enter"],
    "# T\n\ntext\n\n-\n- |item",
  ],
  ["Enter at the start of a numbered item's text under a paragraph keeps both a list", "# T\n\ntext\n1. |x", ["Enter"], "# T\n\ntext\n\n1.\n1. |x"],
  ["Enter at the start of a second item's text opens an empty item above it", "# T\n- a\n- [x] |b", ["Enter"], "# T\n- a\n- [ ]\n- [x] |b"],
  ["Enter in a quoted code block keeps the quote marks", "# T\n\n> ```\n> ls|\n> ```", ["Enter"], "# T\n\n> ```\n> ls\n> |\n> ```"],
  [
    "Enter in a callout's code block keeps the quote marks",
    "# T\n\n> [!note:blue:info]\n> ```sh\n> ls|\n> ```",
    ["Enter"],
    "# T\n\n> [!note:blue:info]\n> ```sh\n> ls\n> |\n> ```",
  ],
  ["Enter after a dash and a full-width space makes a plain line, as the preview reads it", "# T\n-\u3000x|", ["Enter"], "# T\n-\u3000x\n|"],
  ["Enter inside bold in the title closes and reopens the marks", "# **Ti|tle**", ["Enter"], "# **Ti**\n# **|tle**"],
  ["Enter inside bold in a paragraph closes and reopens the marks", "# T\n*a **b|c** d*", ["Enter"], "# T\n*a **b***\n***|c** d*"],
  ["Backspace on an empty task item takes its marker and box", "# T\n\n- [ ] a\n- [ ] |", ["Backspace"], "# T\n\n- [ ] a\n|"],
  ["Backspace on an empty nested task item keeps its indentation", "# T\n\n- a\n  - [ ] |", ["Backspace"], "# T\n\n- a\n  |"],
  ["Delete at the end of the title does not pull line 2 in", "# Title|\nbody", ["Delete"], "# Title|\nbody"],
  ["Delete at the end of the title removes an empty line 2", "# Title|\n\nbody", ["Delete"], "# Title|\nbody"],
  ["Delete at the end of the title keeps a last empty line 2", "# Title|\n", ["Delete"], "# Title|\n"],
  ["Delete at the end of a fence line does nothing", "# T\n\n```|\nx\n```", ["Delete"], "# T\n\n```|\nx\n```"],
  ["Backspace on the blank line between a paragraph and a rule keeps the rule", "# T\ntext\n|\n---", ["Backspace"], "# T\ntext\n|\n---"],
  ["Backspace at the start of a rule under a blank line keeps the rule", "# T\ntext\n\n|---", ["Backspace"], "# T\ntext\n\n|---"],
  ["Delete at the end of a paragraph over a blank line and a rule keeps the rule", "# T\ntext|\n\n---", ["Delete"], "# T\ntext|\n\n---"],
  ["Backspace on the blank line above a line of equals signs keeps it apart", "# T\ntext\n|\n===", ["Backspace"], "# T\ntext\n|\n==="],
  ["Backspace still joins the blank line above a paragraph", "# T\ntext\n|\nmore", ["Backspace"], "# T\ntext|\nmore"],
  ["typing on the blank line above a rule keeps the rule", "# T\ntext\n|\n---", ["x"], "# T\ntext\nx|\n\n---"],
  ["typing an underline under a line makes the heading", "# T\n\nTitle\n|", ["-"], "# T\n\nTitle\n-|"],
  ["Tab inserts two spaces", "# T\nab|", ["Tab"], "# T\nab  |"],
  ["Tab indents every selected line", "# T\n«a\nb\nc»", ["Tab"], "# T\n  «a\n  b\n  c»"],
  ["Shift-Tab removes a tab", "# T\n\tx|", ["Shift+Tab"], "# T\nx|"],
  ["Shift-Tab removes one space", "# T\n y|", ["Shift+Tab"], "# T\ny|"],
  ["Shift-Tab removes two spaces", "# T\n   z|", ["Shift+Tab"], "# T\n z|"],
];

test("the Enter, Backspace, Delete and Tab rules", async () => {
  const failures = [];
  for (const [name, before, keys, after] of keyRows) {
    await mount(before);
    await press(...keys);
    const got = await marked();
    if (got !== after) failures.push(`${name}: ${JSON.stringify(before)} → ${JSON.stringify(got)}, want ${JSON.stringify(after)}`);
  }
  assert.deepEqual(failures, []);
});

test("in source mode Backspace on an alignment block's closing line deletes as usual", async () => {
  const doc = '# T\n<div align="center" style="text-align:center">\nx\n</div>|';
  await mount(doc, { sourceMode: true });
  await press("Backspace");
  assert.equal(await marked(), '# T\n<div align="center" style="text-align:center">\nx\n</div|');
  await mount(doc);
  await press("Backspace");
  assert.equal(await marked(), '# T\n<div align="center" style="text-align:center">\nx|\n</div>');
});

test("undo and redo put back the selection the user saw: keys after them act on it", async () => {
  // From the end of a paragraph into a code block, made a callout, undone and redone (the second
  // redo finds nothing): the callout's text is selected again, as the command left it.
  const start = "# T\n\nA paragraph of text|\n\n```python\nimport numpy\nx = 1\n```\n\nafter";
  const head = "> [!note:#fff6d6:lightbulb] ";
  const callout = "A paragraph of text\n> \n> ```python\n> import numpy\n> x = 1\n> ```";
  const rows = [
    ["Backspace", [], `# T\n\n${head}|\n\nafter`],
    ["Delete", [], `# T\n\n${head}|\n\nafter`],
    ["typing", ["x"], `# T\n\n${head}x|\n\nafter`],
  ];
  const failures = [];
  for (const [key, typed, want] of rows) {
    await mount(start);
    await press("Shift+ArrowDown", "Shift+ArrowDown", "Shift+ArrowDown");
    await page.evaluate(() => window.editorPage.handle().insertCallout());
    await press("Control+z");
    const undone = await marked();
    await press("Control+y", "Control+y");
    const redone = await marked();
    if (undone !== "# T\n\nA paragraph of text«\n\n```python\nimport numpy\nx = 1»\n```\n\nafter")
      failures.push(`${key}: after the undo ${JSON.stringify(undone)}`);
    if (redone !== `# T\n\n${head}«${callout}»\n\nafter`) failures.push(`${key}: after the redo ${JSON.stringify(redone)}`);
    if (typed.length) await page.keyboard.type(typed[0]);
    else await press(key);
    const got = await marked();
    if (got !== want || errors.length) failures.push(`${key}: ${JSON.stringify(got)}, want ${JSON.stringify(want)}; ${errors.splice(0).join("; ")}`);
  }
  assert.deepEqual(failures, []);
});

// --- title rules -----------------------------------------------------------------------

test("Mod-a selects from line 2 in live preview and everything in source mode", async () => {
  await mount("# Title\nbody|\nmore");
  await press("Control+a");
  assert.equal(await marked(), "# Title\n«body\nmore»");
  await mount("# Title\nbody|\nmore", { sourceMode: true });
  await press("Control+a");
  assert.equal(await marked(), "«# Title\nbody\nmore»");
});

test("Mod-a in reading mode selects from line 2 too, in the editor and on screen", async () => {
  await mount("# Title\nbody|\nmore", { readOnly: true });
  await page.click(".cm-content .cm-line:last-child");
  await press("Control+a");
  assert.equal(await marked(), "# Title\n«body\nmore»");
  assert.equal(await page.evaluate(() => window.getSelection().toString()), "body\nmore");
});

// --- the stock Markdown support ------------------------------------------------------------

test("pasting a web address over selected words makes them a link; elsewhere it pastes as text", async () => {
  const paste = (text) =>
    page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      window.editorPage.view().contentDOM.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  await mount("# T\nsee «the docs» here");
  await paste("https://example.com/a");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nsee [the docs](https://example.com/a) here");
  await mount("# T\nsee «the docs» here");
  await paste("not a link");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nsee not a link here");
});

test("a selection dragged from the body into the title stops at line 2; a click in the title places the cursor", async () => {
  await mount("# Title\nline two\nline three|");
  const start = await coords(20);
  const title = await coords(3);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(title.x, title.y, { steps: 6 });
  await page.mouse.up();
  const sel = await page.evaluate(() => window.editorPage.selection());
  assert.deepEqual(sel, { anchor: 20, head: 8 });
  await page.mouse.click(title.x, title.y);
  const cursor = await page.evaluate(() => window.editorPage.selection());
  assert.equal(cursor.anchor, cursor.head);
  assert.ok(cursor.head <= 7, `cursor in the title, at ${cursor.head}`);
});

test("a click below the last line appends a line break and puts the cursor there", async () => {
  await mount("# Title\nlast|");
  const box = await page.evaluate(() => {
    const view = window.editorPage.view();
    const r = view.coordsAtPos(view.state.doc.length);
    return { x: r.left, y: r.bottom };
  });
  await page.mouse.click(box.x, box.y + 40);
  assert.equal(await marked(), "# Title\nlast\n|");
});

test("a note holding only its title shows the hint on line 2 until something is typed", async () => {
  await mount("# Title\n|", { placeholder: "输入 / 插入内容" });
  const hint = () => page.evaluate(() => document.querySelector(".cm-lp-blank-hint")?.textContent ?? null);
  assert.equal(await hint(), "输入 / 插入内容");
  await page.keyboard.type("x");
  assert.equal(await hint(), null);
});

test("the title metadata line is drawn under the title, not in source mode", async () => {
  await mount("# Title\nbody|", { titleMeta: { timeLabel: "最近修改 今天" } });
  const meta = () => page.evaluate(() => document.querySelector(".cm-lp-title-meta")?.textContent ?? null);
  assert.equal(await meta(), "最近修改 今天");
  await mount("# Title\nbody|", { titleMeta: { timeLabel: "x" }, sourceMode: true });
  assert.equal(await meta(), null);
});

test("typing at the end of the title, above its metadata line, keeps the line break", async () => {
  await mount("# Plain\nbody\n", { titleMeta: { timeLabel: "最近修改 今天" } });
  const box = await (await page.$(".cm-line")).boundingBox();
  await page.mouse.click(box.x + box.width - 4, box.y + box.height / 2);
  await press("End");
  await page.keyboard.type(" 2");
  assert.equal(await marked(), "# Plain 2|\nbody\n");
  assert.equal(await page.evaluate(() => document.querySelector(".cm-lp-title-meta")?.textContent ?? null), "最近修改 今天");
});

// --- task boxes and reading mode -------------------------------------------------------------

test("clicking a task box ticks it in one undo step and strikes the text", async () => {
  await mount("# T\n- [ ] task|\nafter");
  await page.click(".cm-lp-taskbox");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\n- [x] task\nafter");
  assert.ok(await page.$(".cm-lp-task-done-text"));
  assert.equal(await page.evaluate(() => document.querySelector(".cm-lp-taskbox").getAttribute("aria-pressed")), "true");
  await press("Control+z");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\n- [ ] task\nafter");
});

test("reading mode: typing changes nothing, a new value is shown and not reported back", async () => {
  await mount("# T\nbody|", { readOnly: true });
  assert.ok(await page.$(".jq-cm-editor.is-reading"));
  await page.click(".cm-content");
  await page.keyboard.type("zz");
  await press("Backspace", "Enter");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nbody");
  await page.evaluate(() => window.editorPage.setValue("# T\nnew text"));
  assert.deepEqual(await lineTexts(), ["T", "new text"]);
  assert.deepEqual(await page.evaluate(() => window.editorPage.changes), []);
  assert.equal(await page.evaluate(() => document.querySelector(".cm-lp-taskbox")), null);
});

test("a long note draws what comes into view before that frame: after a jump to its end no mark shows", async () => {
  const part = "## Part\n\nSome **bold** words\n\n";
  await mount("|# T\n" + part.repeat(6000));
  const shown = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const view = window.editorPage.view();
        view.dispatch({ selection: { anchor: view.state.doc.length }, scrollIntoView: true });
        requestAnimationFrame(() => {
          const lines = [...document.querySelectorAll(".cm-content > .cm-line")].filter((l) => l.getBoundingClientRect().bottom > 0);
          resolve({
            last: view.state.doc.lineAt(view.viewport.to).number,
            lines: lines.length,
            raw: lines.filter((l) => l.textContent.includes("**")).length,
          });
        });
      }),
  );
  assert.ok(shown.last > 20000, JSON.stringify(shown));
  assert.ok(shown.lines > 10, JSON.stringify(shown));
  assert.equal(shown.raw, 0);
});

test("a long note's lines look the same wherever they are drawn: after scrolls, at the cursor and after a key far down", async () => {
  const part = "## Part\n\nSome **bold** words\n\n";
  await mount("# T\n" + part.repeat(3000) + "## |Last\n\n" + part.repeat(3000));
  // Parsed to the end, so every line can be drawn from the tree.
  await page.evaluate(() => window.editorPage.parseTo(window.editorPage.view().state.doc.length));
  // Every drawn line of the note: a heading with its class and no marks, a body line with its bold drawn.
  const drawn = () =>
    page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const lines = [...document.querySelectorAll(".cm-content > .cm-line")].filter((l) => /Part|Last|bold/.test(l.textContent));
            resolve({
              count: lines.length,
              bad: lines
                .filter((l) =>
                  /Part|Last/.test(l.textContent)
                    ? !l.classList.contains("cm-lp-h2-line") || l.textContent.includes("#")
                    : l.textContent.includes("**") || !l.querySelector(".cm-lp-strong"),
                )
                .map((l) => l.className + " " + l.textContent)
                .slice(0, 3),
            });
          }),
        ),
    );
  const scrollTo = (where) =>
    page.evaluate((where) => {
      const s = window.editorPage.view().scrollDOM;
      s.scrollTop = where * (s.scrollHeight - s.clientHeight);
    }, where);
  for (const where of [0.25, 0, 0.9, 1]) {
    await scrollTo(where);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    const seen = await drawn();
    assert.ok(seen.count > 5 && seen.bad.length === 0, `at ${where}: ${JSON.stringify(seen)}`);
  }
  // The cursor's line, far from the view, is drawn by the view too; a key brings it into view.
  await page.keyboard.type("x");
  const typed = await drawn();
  assert.ok(typed.count > 5 && typed.bad.length === 0, JSON.stringify(typed));
  assert.ok(await page.evaluate(() => [...document.querySelectorAll(".cm-lp-h2-line")].some((l) => l.textContent === "xLast")));
});

test("typed text reaches the owner once per frame, and a value given meanwhile does not drop it", async () => {
  await mount("# T\nbody|");
  const nextFrame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
  await page.keyboard.type("xyz");
  await nextFrame();
  const reported = await page.evaluate(() => window.editorPage.changes.slice());
  assert.ok(reported.length >= 1 && reported.length <= 3, JSON.stringify(reported));
  assert.equal(reported.at(-1), "# T\nbodyxyz");
  // A key and a new value in the same task: the unreported key wins and is reported.
  await page.evaluate(() => {
    const view = window.editorPage.view();
    view.dispatch({ changes: { from: view.state.doc.length, insert: "!" }, userEvent: "input.type" });
    window.editorPage.setValue("# T\nbody from elsewhere");
  });
  await nextFrame();
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nbodyxyz!");
  assert.equal(await page.evaluate(() => window.editorPage.changes.at(-1)), "# T\nbodyxyz!");
});

test("a new value from the host keeps the cursor in the text around what changed", async () => {
  const rows = [
    ["a renamed title", "# T\nbo|dy\nmore", "# Title\nbody\nmore", "# Title\nbo|dy\nmore"],
    ["a line changed below", "# T\nbo|dy\nmore", "# T\nbody\nless", "# T\nbo|dy\nless"],
    ["the cursor's word changed", "# T\nbo|dy\nmore", "# T\nbeing\nmore", "# T\nbeing|\nmore"],
  ];
  for (const [name, before, value, want] of rows) {
    await mount(before);
    await page.evaluate((v) => window.editorPage.setValue(v), value);
    assert.equal(await marked(), want, name);
  }
});

test("an owner's late answer to an older report does not bring that text back", async () => {
  await mount("# T\nbody|", { holdAnswers: true });
  const nextFrame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
  await page.keyboard.type("a");
  await nextFrame();
  await page.keyboard.type("b");
  await nextFrame();
  assert.deepEqual(await page.evaluate(() => window.editorPage.changes.slice(-2)), ["# T\nbodya", "# T\nbodyab"]);
  await page.evaluate(() => window.editorPage.answer());
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nbodyab");
  await page.evaluate(() => window.editorPage.answer());
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nbodyab");
  // A value from elsewhere still replaces the text.
  await page.evaluate(() => window.editorPage.setValue("# T\nfrom disk"));
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nfrom disk");
});

// --- inline formats ---------------------------------------------------------------------------

test("inline toggles keep the selected letters and undo in one step each", async () => {
  await mount("# T\n**w|ord**");
  await press("Shift+ArrowRight", "Shift+ArrowRight", "Control+b");
  assert.equal(await marked(), "# T\n**w**«or»**d**");
  await press("Control+z");
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n**word**");
  await mount("# T\n«word»");
  await press("Control+i");
  assert.equal(await marked(), "# T\n*«word»*");
  await press("Control+u");
  assert.equal(await marked(), "# T\n*<u>«word»</u>*");
  await press("Control+Shift+x");
  assert.equal(await marked(), "# T\n*<u>~~«word»~~</u>*".replace("<u>~~«word»~~</u>", "~~«word»~~"));
  await press("Control+z");
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n*<u>word</u>*");
  await press("Control+z");
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n*word*");
});

test("bold with nothing selected: the typed text lands between the marks, on an empty line too", async () => {
  const rows = [
    ["mid-line", "# T\n前文|\nx", "# T\n前文**粗|**\nx"],
    ["on an empty line", "# T\n|\nx", "# T\n**粗|**\nx"],
    ["on the last, empty line", "# T\na\n|", "# T\na\n**粗|**"],
    ["on a blank line of spaces", "# T\n  |", "# T\n  **粗|**"],
  ];
  const failures = [];
  for (const [name, before, after] of rows) {
    await mount(before);
    await press("Control+b");
    await page.keyboard.type("粗");
    const got = await marked();
    if (got !== after) failures.push(`${name}: ${JSON.stringify(got)}, want ${JSON.stringify(after)}`);
  }
  assert.deepEqual(failures, []);
  // Left untyped, the marks are drawn as they stand while the cursor is in them, and as a rule once it leaves.
  await mount("# T\n|\nx");
  await press("Control+b");
  assert.deepEqual(await lineTexts(), ["T", "****", "x"]);
  await press("ArrowDown");
  assert.deepEqual(await lineTexts(), ["T", "", "x"]);
  assert.ok(await page.$(".cm-line.cm-lp-hr-line"));
});

test("strikethrough with nothing selected on an empty line: the typed text lands between the marks, and no code block is drawn", async () => {
  const rows = [
    ["typing Chinese", "# T\n|\n\n## Next", "删", "# T\n~~删|~~\n\n## Next"],
    ["typing Latin letters", "# T\n|\n\n## Next", "abc", "# T\n~~abc|~~\n\n## Next"],
    ["right under a paragraph", "# T\nabove\n|\n## Next", "删", "# T\nabove\n~~删|~~\n## Next"],
    ["on the last line", "# T\na\n|", "删", "# T\na\n~~删|~~"],
  ];
  const failures = [];
  for (const [name, before, typed, after] of rows) {
    await mount(before);
    await press("Control+Shift+x");
    const shown = await lineTexts();
    if (!shown.includes("~~~~") || (await codeLines())) failures.push(`${name}: drawn ${JSON.stringify(shown)} with ${await codeLines()} code lines`);
    await page.keyboard.type(typed);
    const got = await marked();
    if (got !== after || (await codeLines())) failures.push(`${name}: ${JSON.stringify(got)}, want ${JSON.stringify(after)}; ${await codeLines()} code lines`);
  }
  assert.deepEqual(failures, []);
  // The heading below stays a heading while the marks wait for the text.
  await mount("# T\n|\n\n## Next");
  await press("Control+Shift+x");
  assert.deepEqual(await lineTexts(), ["T", "~~~~", "", "Next"]);
  // Left untyped, the marks are the fence the text holds once the cursor leaves.
  await press("ArrowDown");
  assert.ok((await codeLines()) > 0);
});

test("a pair command with nothing selected at the start of a list item or quote: the typed text lands between the marks", async () => {
  const rows = [
    ["strike at the start of a numbered item", "# T\n1. 第一步\n2. |第二步", "Control+Shift+x", "新", "# T\n1. 第一步\n2. ~~新|~~第二步"],
    ["strike on an empty item", "# T\n- a\n- |", "Control+Shift+x", "例题", "# T\n- a\n- ~~例题|~~"],
    ["strike at the start of a quote", "# T\n> |quoted", "Control+Shift+x", "新", "# T\n> ~~新|~~quoted"],
    ["bold on an empty item", "# T\n- a\n- |", "Control+b", "粗", "# T\n- a\n- **粗|**"],
    ["italic after a lone star in a quote", "# T\n> *|", "Control+i", "abc", "# T\n> **abc|*"],
    ["strike at the start of a paragraph line before a word", "# T\n|text\n\nafter", "Control+Shift+x", "abc", "# T\n~~abc|~~text\n\nafter"],
    ["strike at the start of a paragraph's second line", "# T\nfirst\n|second", "Control+Shift+x", "新", "# T\nfirst\n~~新|~~second"],
  ];
  const failures = [];
  for (const [name, before, key, typed, after] of rows) {
    await mount(before);
    await press(key);
    // Before the text is typed too: the marks are no fence, and the caret is drawn between them.
    const waiting = [await codeLines(), await page.evaluate(() => window.editorPage.caretDrawn())];
    if (waiting[0] || !waiting[1]) failures.push(`${name}: before typing, ${waiting[0]} code lines and the caret drawn: ${waiting[1]}`);
    await page.keyboard.type(typed);
    const got = await marked();
    if (got !== after || (await codeLines())) failures.push(`${name}: ${JSON.stringify(got)}, want ${JSON.stringify(after)}; ${await codeLines()} code lines`);
  }
  assert.deepEqual(failures, []);
});

test("block commands never make code lines or fences into list items or split a fenced block from its quote", async () => {
  await mount("# T\n«a\n```\n- x\n```\nb»");
  await apply({ type: "ol" });
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n1. a\n```\n- x\n```\n2. b");
  await mount("# T\npara«graph\n```\nco»de\n```\nafter");
  await apply({ type: "insert", kind: "callout" });
  const text = (await marked()).replace(/[«»|]/g, "");
  const lines = text.split("\n");
  const fences = lines.filter((l) => l.includes("```"));
  assert.equal(fences.length, 2, text);
  assert.ok(fences.every((l) => l.startsWith(">")) || fences.every((l) => !l.startsWith(">")), text);
  assert.equal(lines.at(-1), "after", text);
});

test("a tilde fence typed as one is still a code block", async () => {
  const rows = [
    ["~~~ and Enter", "~~~", ["Enter"], "# T\n~~~\n|"],
    ["~~~~js", "~~~~js", [], "# T\n~~~~js|"],
  ];
  const failures = [];
  for (const [name, typed, keys, after] of rows) {
    await mount("# T\n|");
    await page.keyboard.type(typed);
    await press(...keys);
    const got = await marked();
    const code = await codeLines();
    if (!got.startsWith(after) || !code) failures.push(`${name}: ${JSON.stringify(got)} with ${code} code lines`);
  }
  assert.deepEqual(failures, []);
});

test("bold over three lines bolds each line, and again takes it off each", async () => {
  await mount("# T\n«one\n**two**\nthree»");
  await press("Control+b");
  assert.equal(await marked(), "# T\n«**one**\n**two**\n**three**»");
  await press("Control+b");
  assert.equal(await marked(), "# T\n«one\ntwo\nthree»");
  await press("Control+z");
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n**one**\n**two**\n**three**");
});

// --- block commands -----------------------------------------------------------------------

const apply = (command) => page.evaluate((c) => window.editorPage.handle().applyFormat(c), command);

test("each pair mark over one line and over two goes on with its key and comes off with it again", async () => {
  const rows = [
    ["Control+b", "**", "**"],
    ["Control+i", "*", "*"],
    ["Control+u", "<u>", "</u>"],
    ["Control+Shift+x", "~~", "~~"],
    [{ type: "highlight" }, "==", "=="],
  ];
  const failures = [];
  for (const [key, open, close] of rows) {
    for (const [before, on] of [
      ["«aa»", `${open}«aa»${close}`],
      ["«aa\nbb»", `«${open}aa${close}\n${open}bb${close}»`],
    ]) {
      await mount(`# T\n${before}\n\nafter`);
      const run = () => (typeof key === "string" ? press(key) : apply(key));
      await run();
      const once = [await marked(), await lineTexts(), await codeLines()];
      await run();
      const twice = [await marked(), await lineTexts(), await codeLines()];
      const drawn = ["T", ...before.replace(/[«»]/g, "").split("\n"), "", "after"];
      const want = [
        [`# T\n${on}\n\nafter`, drawn, 0],
        [`# T\n${before}\n\nafter`, drawn, 0],
      ];
      if (JSON.stringify([once, twice]) !== JSON.stringify(want))
        failures.push(`${JSON.stringify(key)} on ${JSON.stringify(before)}: ${JSON.stringify([once, twice])}`);
    }
  }
  assert.deepEqual(failures, []);
});

test("block commands: Setext to ATX, numbered list over a blank line that stays blank, callout from mixed lines", async () => {
  await mount("# T\nTitle|\n===\n");
  await apply({ type: "heading", level: 2 });
  assert.equal(await marked(), "# T\n## Title|\n");
  await mount("# T\n«a\n\nb»");
  await apply({ type: "ol" });
  assert.equal((await marked()).replace(/[«»|]/g, ""), "# T\n1. a\n\n2. b");
  await mount("# T\n«- a\n> b»");
  await page.evaluate(() => window.editorPage.handle().insertCallout());
  assert.equal(await marked(), "# T\n> [!note:#fff6d6:lightbulb] «a\n> b»");
  await press("Control+z");
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\n- a\n> b");
});

test("block insertions start on a line of their own; block formats leave the title and the blank lines between lines", async () => {
  const table = "| 列1 | 列2 |\n| --- | --- |\n|  |  |";
  const rows = [
    ["# T\nabc|", { type: "insert", kind: "table" }, "# T\nabc\n" + table],
    ["# T\nab|c", { type: "insert", kind: "table" }, "# T\nab\n" + table + "\n\nc"],
    ["# T\nabc|", { type: "insert", kind: "hr" }, "# T\nabc\n\n---\n\n"],
    ["# T\nabc|", { type: "insert", kind: "code" }, "# T\nabc\n```\n\n```\n"],
    ["# T\nabc|", { type: "insert", kind: "quote" }, "# T\nabc\n> "],
    ["# T\nx«yz»", { type: "insert", kind: "quote" }, "# T\n> xyz"],
    ["# Ti|tle\nbody", { type: "heading", level: 2 }, "# Title\nbody"],
    ["# Ti|tle\nbody", { type: "ul" }, "# Title\nbody"],
    ["# T\n«a\n\nb»", { type: "heading", level: 3 }, "# T\n### a\n\n### b"],
    ["# T\n«a\n\nb»", { type: "todo" }, "# T\n- [ ] a\n\n- [ ] b"],
    ["# T\n«a\n\nb»", { type: "insert", kind: "quote" }, "# T\n> a\n\n> b"],
  ];
  const failures = [];
  for (const [text, command, want] of rows) {
    await mount(text);
    await apply(command);
    const got = await page.evaluate(() => window.editorPage.text());
    if (got !== want) failures.push(`${JSON.stringify(text)} ${JSON.stringify(command)}: ${JSON.stringify(got)}`);
  }
  assert.deepEqual(failures, []);
});

test("alignment wraps lines in hidden div lines and never wraps the title", async () => {
  await mount("# Title\npara|");
  await apply({ type: "align", align: "center" });
  assert.equal(await page.evaluate(() => window.editorPage.text()), '# Title\n<div align="center" style="text-align:center">\npara\n</div>');
  const boundaries = await page.evaluate(() =>
    [...document.querySelectorAll(".cm-line.cm-lp-align-boundary")].map((l) => [l.textContent, l.getBoundingClientRect().height]),
  );
  assert.deepEqual(boundaries, [
    ["", 0],
    ["", 0],
  ]);
  await apply({ type: "align", align: "left" });
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# Title\npara");
  await mount("# Ti|tle\npara");
  await apply({ type: "align", align: "right" });
  assert.equal(await page.evaluate(() => window.editorPage.text()), "# Title\npara");
});

// --- links ------------------------------------------------------------------------------

test("an inserted link shows its source with the address selected: typing replaces it, an arrow key edits it", async () => {
  const rows = [
    ["typed over", [], "https://example.org"],
    ["typed after", ["ArrowRight"], "example.org/a"],
  ];
  for (const [name, keys, typed] of rows) {
    await mount("# T\nsee «docs» here");
    await apply({ type: "insert", kind: "link" });
    assert.deepEqual(await lineTexts(), ["T", "see [docs](https://) here"], name);
    await press(...keys);
    await page.keyboard.type(typed);
    const address = keys.length ? "https://" + typed : typed;
    assert.equal(await marked(), `# T\nsee [docs](${address}|) here`, name);
    // Out of the link, its source hides again.
    await press("End");
    assert.deepEqual(await lineTexts(), ["T", "see docs here"], name);
  }
  // The cursor walking into a link shows it, and out of it hides it.
  await mount("# T\nsee [docs](https://x.org)| here");
  await press("ArrowLeft");
  assert.equal(await head(), 13);
  assert.deepEqual(await lineTexts(), ["T", "see [docs](https://x.org) here"]);
  await press("Home");
  assert.deepEqual(await lineTexts(), ["T", "see docs here"]);
});

const files = {
  "images.mjs": { test, page, errors },
  "tables.mjs": { test, page, errors },
  "codeMath.mjs": { test, page, mount, marked, press },
  "callouts.mjs": { test, page, mount, marked, press },
  "asWritten.mjs": { test, page, mount },
  "toolbar.mjs": { test, page, press },
  "randomEdits.mjs": { test, page, press, errors },
  "titleLine.mjs": { test, page, mount, marked, press },
  "caret.mjs": { test, page, mount, press },
  "realMarkdown.mjs": { test, page, errors },
};
for (const [name, helpers] of Object.entries(files)) {
  file = name;
  (await import(`./${name}`)).default(helpers);
}

// --- run --------------------------------------------------------------------------------

// `run [file.mjs…] [text…]`: the tests of the files named (all files by default) whose names hold
// one of the texts (any name by default). A run that selects none fails.
const args = process.argv.slice(2);
const known = ["run.mjs", ...Object.keys(files)];
const chosenFiles = args.filter((a) => a.endsWith(".mjs")).map((a) => a.split("/").pop());
const texts = args.filter((a) => !a.endsWith(".mjs"));
const unknown = chosenFiles.filter((f) => !known.includes(f));
const chosen = tests.filter((t) => (chosenFiles.length === 0 || chosenFiles.includes(t.file)) && (texts.length === 0 || texts.some((x) => t.name.includes(x))));
if (unknown.length || chosen.length === 0) {
  await close();
  console.error(unknown.length ? `no browser test file ${unknown.join(", ")}; the files are ${known.join(", ")}` : `no browser test matches ${args.join(" ")}`);
  process.exit(1);
}
let failed = 0;
for (const t of chosen) {
  errors.length = 0;
  try {
    await t.fn();
    if (errors.length) throw new Error("page errors: " + errors.join("; "));
    console.log(`  ok    ${t.name}`);
  } catch (err) {
    failed++;
    console.log(
      `  FAIL  ${t.name}\n        ${String(err.message ?? err)
        .split("\n")
        .join("\n        ")}`,
    );
  }
}
await close();
console.log(failed ? `${failed} of ${chosen.length} browser tests failed` : `all ${chosen.length} browser tests passed`);
process.exit(failed ? 1 : 0);
