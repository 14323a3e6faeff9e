// Browser tests of the table grid in the note editor, with the keyboard and the mouse:
// the delayed write-back, composition, leaving the table, the cell menu, the add
// buttons, resizing, formats from the toolbar, and positions that move.
import assert from "node:assert/strict";

export default function tableTests({ test, page }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  const table3 = "| Name | Qty | Note |\n| --- | :---: | --- |\n| apple | 3 | fresh |\n| pear | 5 | ripe |";
  const note = (table = table3, after = "\nAfter.\n") => `# T\n\nAbove.\n\n${table}\n${after}`;

  async function mount(value) {
    await page.evaluate((value) => window.editorPage.mount({ value }), value);
    await page.waitForSelector(".cm-lp-table-wrap");
  }
  const text = () => page.evaluate(() => window.editorPage.text());
  const tableText = async () => {
    const t = await text();
    const from = t.indexOf("| ");
    const end = t.indexOf("\n\n", from);
    return t.slice(from, end < 0 ? undefined : end);
  };
  const metaOf = async () => {
    const m = /<!-- jq-table (\S+) -->/.exec(await text());
    return m ? JSON.parse(decodeURIComponent(m[1])) : null;
  };

  /** Clicks right of a cell's (short) text, clear of the cell's buttons: the caret goes to its end. */
  async function clickCell(key, { focus = true } = {}) {
    const box = await (await page.$(`[data-cell="${key}"] .cm-lp-cell-editor`)).boundingBox();
    await page.mouse.click(box.x + box.width * 0.6, box.y + box.height / 2);
    if (focus) await page.waitForFunction((key) => document.activeElement?.closest("[data-cell]")?.dataset.cell === key, {}, key);
  }
  async function openMenu(key) {
    await page.hover(`[data-cell="${key}"]`);
    await page.click(`[data-cell="${key}"] .cm-lp-table-cell-trigger`);
    await page.waitForSelector(`[data-cell="${key}"] .cm-lp-table-menu`);
  }
  const menuState = (key) =>
    page.evaluate(
      (key) => Object.fromEntries([...document.querySelectorAll(`[data-cell="${key}"] .cm-lp-table-menu__item`)].map((b) => [b.dataset.action, !b.disabled])),
      key,
    );
  const clickMenu = (key, action) => page.click(`[data-cell="${key}"] .cm-lp-table-menu__item[data-action="${action}"]`);

  /** Milliseconds from the last key to the note's change, watched in the page. */
  async function watchWrite() {
    await page.evaluate(() => {
      const view = window.editorPage.view();
      const before = view.state.doc.toString();
      window.tableWatch = { lastKey: 0, wrote: 0 };
      window.addEventListener("keydown", () => (window.tableWatch.lastKey = performance.now()), { capture: true });
      const poll = () => {
        if (view.state.doc.toString() !== before) window.tableWatch.wrote = performance.now();
        else requestAnimationFrame(poll);
      };
      poll();
    });
  }

  const caret = () => page.evaluate(() => window.editorPage.selection().head);
  /** Clicks right of the grid, clear of its wrapper, at a fraction of its height. */
  async function clickBeside(fraction) {
    const wrap = await (await page.$(".cm-lp-table-wrap")).boundingBox();
    const grid = await (await page.$(".cm-lp-table")).boundingBox();
    await page.mouse.click(wrap.x + wrap.width + 8, grid.y + grid.height * fraction);
  }
  const apply = (command) => page.evaluate((c) => window.editorPage.handle().applyFormat(c), command);

  test("beside a grid the caret stands on the line above or below it, where keys and commands act", async () => {
    const value = `# T\n\nAbove.\n\n${table3}\n\n> Note: a quote\n`;
    const below = value.indexOf("\n\n> Note") + 1;
    const above = value.indexOf("\n\n| Name") + 1;
    for (const [fraction, at] of [
      [0.1, above],
      [0.5, above],
      [0.8, below],
      [0.97, below],
    ]) {
      await mount(value);
      await clickBeside(fraction);
      assert.equal(await caret(), at, `click at ${fraction} of the grid`);
    }
    await clickBeside(0.9);
    await page.keyboard.press("Enter");
    assert.equal(await text(), value.replace("|\n\n> Note", "|\n\n\n> Note"), "Enter under the grid");
    await mount(value);
    await clickBeside(0.9);
    await apply({ type: "insert", kind: "hr" });
    assert.ok((await text()).startsWith(`# T\n\nAbove.\n\n${table3}\n\n`), "a rule goes under the grid");
    assert.ok(await page.$(".cm-lp-table-wrap"), "still a table");
    // Arrow keys step over the grid, down and up.
    await mount(value);
    await page.evaluate((at) => window.editorPage.view().dispatch({ selection: { anchor: at } }), above - 1);
    await page.evaluate(() => window.editorPage.view().focus());
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await caret(), below, "down past the grid");
    await page.keyboard.press("ArrowUp");
    assert.equal(await caret(), above, "up past the grid");
    // Backspace under the grid and Delete above it never join a line to a row.
    await page.keyboard.press("Delete");
    assert.equal(await text(), value, "Delete above the grid");
    await page.evaluate((at) => window.editorPage.view().dispatch({ selection: { anchor: at } }), below);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    assert.equal(await text(), value, "Backspace under the grid");
    assert.equal(await page.$$eval(".cm-lp-table tr", (rows) => rows.length), 3, "no row joined");
  });

  test("text typed on the line under a table stays together there, the quote below stays a quote, and undo takes it back", async () => {
    const value = `# T\n\n${table3}\n\n> Note: a quote\n`;
    await mount(value);
    await clickBeside(0.9);
    await page.keyboard.type("hello world", { delay: 20 });
    await sleep(300);
    assert.equal(await text(), `# T\n\n${table3}\n\nhello world\n> Note: a quote\n`);
    assert.equal(await tableText(), table3);
    for (let i = 0; i < 20 && (await text()) !== value; i++)
      (await page.keyboard.down("Control"), await page.keyboard.press("z"), await page.keyboard.up("Control"));
    assert.equal(await text(), value, "undo returns the text before the keys");
    // At the end of the note too, and a typed "|" does not start a row under the grid.
    await mount(`# T\n\n${table3}`);
    await clickBeside(0.9);
    await page.keyboard.type("| kiwi |");
    assert.equal(await text(), `# T\n\n${table3}\n\n| kiwi |`);
  });

  test("a cell whose text begins with a fence shows its text, drawn and in its editor", async () => {
    const cells = ["```js x", "~~~", "```"];
    await mount(note(`| a | b | c |\n| --- | --- | --- |\n| ${cells.join(" | ")} |`));
    const shown = () => page.$$eval('[data-cell^="1:"] .cm-lp-cell-editor', (hosts) => hosts.map((h) => h.textContent));
    assert.deepEqual(await shown(), cells, "drawn");
    await clickCell("1:0");
    await clickCell("1:2");
    assert.deepEqual(await shown(), cells, "in their editors");
  });

  test('a link inserted in a cell goes into the cell with its address selected, written with its "|" escaped', async () => {
    await mount(note("| Name | Note |\n| --- | --- |\n| apple | see a\\|b |"));
    await clickCell("1:1");
    for (let i = 0; i < 3; i++) await chord("Shift", "ArrowLeft");
    await apply({ type: "insert", kind: "link" });
    await page.keyboard.type("example.com");
    assert.equal(await focusedCell(), "1:1");
    await sleep(300);
    assert.ok((await tableText()).includes("| apple | see [a\\|b](example.com) |"), await tableText());
    // With nothing selected: the placeholder text, then the address typed.
    await clickCell("0:0");
    await apply({ type: "insert", kind: "link" });
    await page.keyboard.type("x.org");
    await sleep(300);
    assert.ok((await tableText()).startsWith("| Name[链接文字](x.org) | Note |"), await tableText());
  });

  test("a body row with more cells than the header keeps them when another cell is edited", async () => {
    const table = "| a | b |\n| --- | --- |\n| 1 | 2 | extra cell |\n| 3 | 4 |";
    await mount(note(table));
    assert.equal(await page.$$eval('[data-cell^="1:"]', (cells) => cells.length), 2, "the grid shows the header's columns");
    await clickCell("2:0");
    await page.keyboard.type("x");
    await sleep(300);
    assert.equal(await tableText(), "| a | b |\n| --- | --- |\n| 1 | 2 | extra cell |\n| 3x | 4 |");
  });

  test("the cell's button keeps clear of right-aligned text, and typing after a row is deleted goes on where the caret was", async () => {
    await mount(note("| Name | Qty |\n| --- | ---: |\n| apple | 1234 |\n| pear | 3 |\n| fig | 8 |"));
    await clickCell("1:1");
    const overlap = await page.evaluate(() => {
      const cell = document.querySelector('[data-cell="1:1"]');
      const line = cell.querySelector(".cm-line");
      const range = document.createRange();
      range.selectNodeContents(line);
      const text = [...range.getClientRects()].at(-1);
      const button = cell.querySelector(".cm-lp-table-cell-trigger").getBoundingClientRect();
      return text.right > button.left && text.top < button.bottom;
    });
    assert.equal(overlap, false, "the last digit is not under the button");
    // Typing in one cell, a row below deleted from its own menu: the caret stays where it was.
    await clickCell("1:0");
    await openMenu("2:1");
    await clickMenu("2:1", "deleteRow");
    await page.waitForFunction(() => document.activeElement?.closest("[data-cell]")?.dataset.cell === "1:0");
    await page.keyboard.type("K");
    await sleep(300);
    assert.equal(await tableText(), "| Name | Qty |\n| --- | ---: |\n| appleK | 1234 |\n| fig | 8 |");
    // The row holding the caret deleted: the caret goes to the end of the cell in its place.
    await clickCell("1:0");
    await openMenu("1:0");
    await clickMenu("1:0", "deleteRow");
    await page.waitForFunction(() => document.activeElement?.closest("[data-cell]")?.dataset.cell === "1:0");
    await page.keyboard.type("s");
    await sleep(300);
    assert.equal(await tableText(), "| Name | Qty |\n| --- | ---: |\n| figs | 8 |");
  });

  test("typing in a cell writes the note 120 ms after the last key, and one undo in the note takes it back", async () => {
    await mount(note());
    const before = await text();
    await clickCell("1:0");
    await watchWrite();
    await page.keyboard.type("s|x", { delay: 30 });
    assert.equal(await text(), before, "nothing written while typing");
    await page.waitForFunction(() => window.tableWatch.wrote > 0, { timeout: 2000 });
    const { lastKey, wrote } = await page.evaluate(() => window.tableWatch);
    assert.ok(wrote - lastKey >= 115 && wrote - lastKey < 600, `written ${Math.round(wrote - lastKey)} ms after the last key`);
    assert.equal(await tableText(), table3.replace("| apple |", "| apples\\|x |"));
    // The caret stays in the cell through the write: typing goes on there.
    await page.keyboard.type("y");
    await sleep(300);
    assert.ok((await tableText()).includes("| apples\\|xy |"));
    // Back in the note, one undo removes the last write whole, the next one the first.
    await page.mouse.click(
      ...(await page.evaluate(() => {
        const r = [...document.querySelectorAll(".cm-line")].find((l) => l.textContent === "Above.").getBoundingClientRect();
        return [r.left + 40, r.top + r.height / 2];
      })),
    );
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
    assert.ok((await tableText()).includes("| apples\\|x |"), await tableText());
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
    assert.equal(await text(), before);
    assert.equal(await page.$eval('[data-cell="1:0"]', (c) => c.textContent.startsWith("apple") && !c.textContent.includes("s|")), true);
  });

  const focusedCell = () => page.evaluate(() => document.activeElement?.closest("[data-cell]")?.dataset.cell ?? null);
  const chord = async (...keys) => {
    for (const k of keys) await page.keyboard.down(k);
    for (const k of keys.reverse()) await page.keyboard.up(k);
  };

  test("Tab and Shift-Tab move to the next and previous cell, row by row, over merged cells; no key is lost", async () => {
    const merged = "<!-- jq-table " + encodeURIComponent(JSON.stringify({ cells: { "1:0": { colSpan: 2 }, "1:1": { hidden: true } } })) + " -->";
    await mount(note("| A | B | C |\n| --- | --- | --- |\n| x |  |  |\n|  |  |  |\n" + merged));
    await clickCell("0:2");
    // Typed without a pause: every key lands in the cell the caret is in.
    await page.keyboard.type("1");
    await page.keyboard.press("Tab");
    await page.keyboard.type("2");
    await page.keyboard.press("Tab");
    await page.keyboard.type("3");
    await page.keyboard.press("Tab");
    await page.keyboard.type("4");
    assert.equal(await focusedCell(), "2:0");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    await page.keyboard.type("5");
    assert.equal(await focusedCell(), "1:0");
    await sleep(300);
    assert.equal(await tableText(), "| A | B | C1 |\n| --- | --- | --- |\n| x25 |  | 3 |\n| 4 |  |  |\n" + merged);
    // The last cell keeps the caret on Tab, the first on Shift-Tab.
    await clickCell("2:2");
    await page.keyboard.press("Tab");
    await page.keyboard.type("!");
    await clickCell("0:0");
    await chord("Shift", "Tab");
    await page.keyboard.type("?");
    await sleep(300);
    assert.equal(await tableText(), "| A? | B | C1 |\n| --- | --- | --- |\n| x25 |  | 3 |\n| 4 |  | ! |\n" + merged);
  });

  test("after inserting a table, from the toolbar or with /表格, the caret is in the first body cell and typing fills it", async () => {
    const cases = [
      { name: "insert", value: "# T\n\npara\n\n\n\nnext", at: "# T\n\npara\n\n".length },
      { name: "slash", value: "# T\n\npara\n\n\n\nnext", at: "# T\n\npara\n\n".length, slash: true },
      { name: "end of a line", value: "# T\nabc", at: "# T\nabc".length },
    ];
    const table = (cell) => `| 列1 | 列2 |\n| --- | --- |\n| ${cell} |  |`;
    for (const c of cases) {
      await page.evaluate((c) => {
        window.editorPage.mount({ value: c.value, slash: !!c.slash });
        const view = window.editorPage.view();
        view.dispatch({ selection: { anchor: c.at } });
        view.focus();
      }, c);
      if (c.slash) {
        await page.keyboard.type("/表格");
        await page.waitForSelector(".jq-cm-slash-option");
        await sleep(150);
        await page.keyboard.press("Enter");
      } else {
        await page.evaluate(() => window.editorPage.handle().applyFormat({ type: "insert", kind: "table" }));
      }
      await page
        .waitForFunction(() => document.activeElement?.closest("[data-cell]")?.dataset.cell === "1:0", { timeout: 2000 })
        .catch(async () => assert.fail(`${c.name}: the caret is not in the first body cell: ${await text()}`));
      // A caret is drawn in the cell.
      assert.equal(await page.$eval('[data-cell="1:0"] .cm-editor', (e) => e.classList.contains("cm-focused")), true, c.name);
      await page.keyboard.type("键入");
      await sleep(300);
      const want = c.name === "end of a line" ? "# T\nabc\n" + table("键入") : "# T\n\npara\n\n" + table("键入") + "\n\nnext";
      assert.equal(await text(), want, c.name);
    }
  });

  test("a header cell merges down over the body row below it, drawn in the head; undo in a cell after a structural change reaches the note's history", async () => {
    await mount(note());
    const before = await text();
    await openMenu("0:0");
    assert.equal((await menuState("0:0")).mergeDown, true);
    await clickMenu("0:0", "mergeDown");
    await page.waitForFunction(() => document.querySelector('[data-cell="0:0"]')?.rowSpan === 2);
    assert.deepEqual(await metaOf(), { cells: { "0:0": { rowSpan: 2 }, "1:0": { hidden: true } } });
    const drawn = await page.evaluate(() => ({
      head: [...document.querySelectorAll(".cm-lp-table thead tr")].map((tr) => [...tr.children].map((c) => c.dataset.cell)),
      nameBottom: document.querySelector('[data-cell="0:0"]').getBoundingClientRect().bottom,
      qtyBottom: document.querySelector('[data-cell="1:1"]').getBoundingClientRect().bottom,
    }));
    assert.deepEqual(drawn.head, [
      ["0:0", "0:1", "0:2"],
      ["1:1", "1:2"],
    ]);
    assert.ok(Math.abs(drawn.nameBottom - drawn.qtyBottom) < 1, JSON.stringify(drawn));
    // Two structural changes, then undo from a cell twice: both go, the caret stays in a cell.
    await page.hover('[data-cell="2:2"]');
    await page.click('[data-cell="2:2"] .cm-lp-table-add--row');
    await page.waitForSelector('[data-cell="3:2"]');
    await clickCell("2:1");
    await page.keyboard.type("9");
    await chord("Control", "z");
    assert.equal(await focusedCell(), "2:1");
    assert.ok((await tableText()).includes("| apple | 3 | fresh |\n| pear | 5 | ripe |\n|  |  |  |"), await tableText());
    await chord("Control", "z");
    await page.waitForFunction(() => !document.querySelector('[data-cell="3:2"]'));
    assert.equal(await focusedCell(), "2:1");
    await chord("Control", "z");
    await page.waitForFunction(() => document.querySelector('[data-cell="1:0"]'));
    assert.equal(await text(), before);
    // Redo from the cell brings the merge back, and typing goes on in the cell.
    await chord("Control", "y");
    await page.waitForFunction(() => document.querySelector('[data-cell="0:0"]')?.rowSpan === 2);
    assert.equal(await focusedCell(), "2:1");
    await page.keyboard.type("!");
    await page.waitForFunction(() => window.editorPage.text().includes("| pear | 5! | ripe |"), { timeout: 2000 });
  });

  test("Ctrl+Z and Ctrl+Y in a cell step through the note's history, also in a table not laid out as the grid writes it", async () => {
    const value = note("|Name|Qty|\n|---|---|\n|apple|3|");
    await mount(value);
    const clickLine = async (textOf) => {
      const at = await page.evaluate((t) => {
        const r = [...document.querySelectorAll(".cm-content > .cm-line")].find((l) => l.textContent === t).getBoundingClientRect();
        return [r.right - 2, r.top + r.height / 2];
      }, textOf);
      await page.mouse.click(...at);
    };
    await clickLine("Above.");
    await page.keyboard.type("x");
    await clickCell("1:1");
    await page.keyboard.type("9");
    await sleep(300);
    const typed = note("| Name | Qty |\n| --- | --- |\n| apple | 39 |").replace("Above.", "Above.x");
    assert.equal(await text(), typed);
    const steps = [];
    for (const keys of [["z"], ["z"], ["y"], ["y"]]) {
      await clickCell("1:1");
      await chord("Control", ...keys);
      await sleep(50);
      steps.push(await text());
    }
    assert.deepEqual(steps, [value.replace("Above.", "Above.x"), value, value.replace("Above.", "Above.x"), typed]);
  });

  test("an input method's composition writes nothing until it ends", async () => {
    await mount(note());
    const before = await text();
    await clickCell("2:0");
    const cdp = await page.createCDPSession();
    await cdp.send("Input.imeSetComposition", { text: "zhong", selectionStart: 5, selectionEnd: 5 });
    await sleep(400);
    assert.equal(await text(), before, "nothing written during the composition");
    await cdp.send("Input.insertText", { text: "中" });
    await page.waitForFunction((b) => window.editorPage.text() !== b, { timeout: 2000 }, before);
    assert.ok((await tableText()).includes("| pear中 |"), await tableText());
  });

  /** An input method, as the engine sees one: each key a keydown "Process" (keyCode 229), the
   *  marked text so far and a keyup; then the commit. */
  async function compose(letters, committed) {
    const cdp = await page.createCDPSession();
    const key = (type, code) => cdp.send("Input.dispatchKeyEvent", { type, key: "Process", code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
    for (let i = 1; i <= letters.length; i++) {
      const code = "Key" + letters[i - 1].toUpperCase();
      await key("rawKeyDown", code);
      await cdp.send("Input.imeSetComposition", { text: letters.slice(0, i), selectionStart: i, selectionEnd: i });
      await key("keyUp", code);
      await sleep(30);
    }
    await cdp.send("Input.insertText", { text: committed });
    await cdp.detach();
  }

  test("Chinese composed under a table or in a cell stays on its line or in its cell, the table keeps its rows, and undo takes it back", async () => {
    const quoteUnder = `# T\n\n${table3}\n\n> Note: a quote\n`;
    const twoBlank = `# T\n\n${table3}\n\n\nAfter.\n`;
    const cases = [
      { name: "the line right under the last row", value: quoteUnder, at: () => clickBeside(0.9), want: `# T\n\n${table3}\n\n你好\n> Note: a quote\n` },
      {
        name: "the blank line after it",
        value: twoBlank,
        at: () =>
          page.evaluate(
            (at) => (window.editorPage.view().focus(), window.editorPage.view().dispatch({ selection: { anchor: at } })),
            twoBlank.indexOf("\nAfter"),
          ),
        want: `# T\n\n${table3}\n\n你好\nAfter.\n`,
      },
      { name: "the line under a table that ends the note", value: `# T\n\n${table3}`, at: () => clickBeside(0.9), want: `# T\n\n${table3}\n\n你好` },
      { name: "a cell", value: note(), at: () => clickCell("2:0"), want: note(table3.replace("| pear |", "| pear你好 |")), inCell: true },
    ];
    for (const c of cases) {
      await mount(c.value);
      await c.at();
      await compose("nihao", "你好");
      await sleep(300);
      assert.equal(await text(), c.want, c.name);
      assert.equal(await page.$$eval(".cm-lp-table tr", (rows) => rows.length), 3, `${c.name}: the table keeps its rows`);
      if (!c.inCell) {
        const line = await page.evaluate(() => [...document.querySelectorAll(".cm-content > .cm-line")].some((l) => l.textContent === "你好"));
        assert.ok(line, `${c.name}: drawn on a line of its own`);
      }
      for (let i = 0; i < 6 && (await text()) !== c.value; i++) await chord("Control", "z");
      assert.equal(await text(), c.value, `${c.name}: undo`);
    }
  });

  test("strikethrough in an empty cell takes the typed text between its marks", async () => {
    await mount(note("| Name | Note |\n| --- | --- |\n| apple |  |"));
    await clickCell("1:1");
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("x");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    assert.equal(await page.$eval('[data-cell="1:1"] .cm-content', (c) => c.textContent), "~~~~");
    await page.keyboard.type("abc");
    await page.waitForFunction(() => window.editorPage.text().includes("| apple | ~~abc~~ |"), { timeout: 2000 });
  });

  test("Enter leaves the table onto a new paragraph line under its comment; Shift-Enter breaks the line in the cell", async () => {
    const meta = "<!-- jq-table %7B%22width%22%3A500%7D -->";
    await mount(note(table3 + "\n" + meta, "Next line\n"));
    await clickCell("1:2");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Shift");
    await page.keyboard.type("more");
    // The edited cell's box grows with its second line, and its row with it.
    const sizes = await page.evaluate(() => {
      const height = (sel) => document.querySelector(sel).getBoundingClientRect().height;
      return {
        box: height('[data-cell="1:2"] .cm-lp-cell-editor'),
        text: height('[data-cell="1:2"] .cm-editor'),
        row: height('[data-cell="1:2"]'),
        nextRow: height('[data-cell="2:2"]'),
      };
    });
    assert.ok(Math.abs(sizes.box - sizes.text) < 0.5 && sizes.row > sizes.nextRow + sizes.text / 3, JSON.stringify(sizes));
    await page.keyboard.press("Enter");
    assert.equal(await text(), note(table3.replace("| fresh |", "| fresh<br>more |") + "\n" + meta + "\n", "\nNext line\n"));
    await page.keyboard.type("x");
    const after = await page.evaluate(() => {
      const t = window.editorPage.text();
      return { text: t, head: window.editorPage.selection().head, lines: [...document.querySelectorAll(".cm-content > .cm-line")].map((l) => l.textContent) };
    });
    assert.ok(after.text.includes(meta + "\n\nx\nNext line"), JSON.stringify(after.text));
    assert.equal(after.head, after.text.indexOf("x\nNext") + 1);
    // What was typed is a paragraph of its own, not a row swallowed by the grid.
    assert.ok(after.lines.includes("x"), JSON.stringify(after.lines));
    assert.equal(await page.$$eval(".cm-lp-table tbody tr", (r) => r.length), 2);
  });

  test("merge right in the header and unmerge, as the metadata keeps them; deleting a body row undoes every merge", async () => {
    await mount(note());
    await openMenu("0:0");
    assert.deepEqual(await menuState("0:0"), { mergeRight: true, mergeDown: true, unmerge: false, deleteRow: false, deleteColumn: true });
    await clickMenu("0:0", "mergeRight");
    await page.waitForFunction(() => document.querySelector('[data-cell="0:0"]')?.colSpan === 2);
    assert.deepEqual(await metaOf(), { cells: { "0:0": { colSpan: 2 }, "0:1": { hidden: true } } });
    assert.equal(await page.$('[data-cell="0:1"]'), null);
    assert.ok((await tableText()).startsWith("| Name | Qty | Note |"), "the hidden cell keeps its text");
    await openMenu("0:0");
    await clickMenu("0:0", "unmerge");
    await page.waitForSelector('[data-cell="0:1"]');
    assert.equal(await metaOf(), null);
    // Merge down in the body, then delete a row: the merge goes with it.
    await openMenu("1:1");
    await clickMenu("1:1", "mergeDown");
    await page.waitForFunction(() => document.querySelector('[data-cell="1:1"]')?.rowSpan === 2);
    assert.deepEqual(await metaOf(), { cells: { "1:1": { rowSpan: 2 }, "2:1": { hidden: true } } });
    await openMenu("1:0");
    await clickMenu("1:0", "deleteRow");
    await page.waitForFunction(() => document.querySelectorAll(".cm-lp-table tbody tr").length === 1);
    assert.equal(await metaOf(), null);
    assert.equal(await tableText(), "| Name | Qty | Note |\n| --- | :---: | --- |\n| pear | 5 | ripe |");
    assert.equal(await page.$$eval(".cm-lp-table-menu", (m) => m.length), 0, "the menu closes");
  });

  test("the cell menu opens upward at the bottom of the visible note, whole, and below elsewhere", async () => {
    await mount("# T\n\n" + "Above.\n\n".repeat(12) + table3 + "\n\n" + "Below.\n\n".repeat(40));
    const menuBox = async (key) => {
      await openMenu(key);
      const box = await page.$eval(`[data-cell="${key}"] .cm-lp-table-menu`, (m) => {
        const r = m.getBoundingClientRect();
        const cell = m.closest("[data-cell]").getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, cellTop: cell.top, cellBottom: cell.bottom };
      });
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 5);
      return box;
    };
    await page.$eval('[data-cell="2:2"]', (c) => c.scrollIntoView({ block: "end" }));
    const low = await menuBox("2:2");
    assert.ok(low.bottom <= low.cellTop + 1 && low.top >= 0, JSON.stringify(low));
    await page.$eval('[data-cell="0:0"]', (c) => c.scrollIntoView({ block: "start" }));
    const high = await menuBox("2:2");
    assert.ok(high.top > high.cellTop && high.bottom <= (await page.evaluate(() => innerHeight)), JSON.stringify(high));
  });

  test("deleting the only body row or the only column is disabled and does nothing", async () => {
    const single = "| A |\n| --- |\n| 1 |";
    await mount(note(single));
    await openMenu("1:0");
    assert.deepEqual(await menuState("1:0"), { mergeRight: false, mergeDown: false, unmerge: false, deleteRow: false, deleteColumn: false });
    await clickMenu("1:0", "deleteRow");
    await clickMenu("1:0", "deleteColumn");
    assert.equal(await tableText(), single);
    // A press outside closes the menu.
    await page.mouse.click(600, 660);
    assert.equal(await page.$(".cm-lp-table-menu"), null);
  });

  test("the add buttons add a column right of a header cell and a row below a row", async () => {
    await mount(note());
    await page.hover('[data-cell="0:0"]');
    await page.click('[data-cell="0:0"] .cm-lp-table-add--col');
    await page.waitForSelector('[data-cell="0:3"]');
    await page.hover('[data-cell="1:3"]');
    await page.click('[data-cell="1:3"] .cm-lp-table-add--row');
    await page.waitForSelector('[data-cell="3:3"]');
    assert.equal(await tableText(), "| Name |  | Qty | Note |\n| --- | --- | :---: | --- |\n| apple |  | 3 | fresh |\n|  |  |  |  |\n| pear |  | 5 | ripe |");
  });

  test("a new column of a table whose columns have stored widths gets one of its own; Tab and typing fill it inside the grid", async () => {
    const sized = "<!-- jq-table " + encodeURIComponent(JSON.stringify({ width: 600, cols: [100, 200, 300] })) + " -->";
    await mount(note(table3 + "\n" + sized));
    await page.hover('[data-cell="0:2"]');
    await page.click('[data-cell="0:2"] .cm-lp-table-add--col');
    await page.waitForSelector('[data-cell="0:3"]');
    const meta = await metaOf();
    assert.equal(meta.width, 600, "the table keeps its width");
    assert.deepEqual(meta.cols, [75, 150, 225, 150]);
    assert.deepEqual(await widths(), [75, 150, 225, 150]);
    await clickCell("1:2");
    await page.keyboard.press("Tab");
    await page.keyboard.type("kiwi");
    const drawn = await page.evaluate(() => {
      const box = (sel) => {
        const { right, height } = document.querySelector(sel).getBoundingClientRect();
        return { right, height };
      };
      return { grid: box(".cm-lp-table"), cell: box('[data-cell="1:3"]'), next: box('[data-cell="1:0"]') };
    });
    assert.ok(drawn.cell.right <= drawn.grid.right + 1 && drawn.cell.height === drawn.next.height, JSON.stringify(drawn));
    await sleep(300);
    assert.ok((await tableText()).includes("| apple | 3 | fresh | kiwi |"), await tableText());
  });

  async function drag(handle, dx) {
    const box = await (await page.$(handle)).boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y, { steps: 4 });
    await page.mouse.move(x + dx, y, { steps: 4 });
    await page.mouse.up();
  }
  const widths = () => page.$$eval(".cm-lp-table thead th", (cells) => cells.map((c) => Math.round(c.getBoundingClientRect().width)));

  test("dragging the last column's edge resizes the table within its limits; an inner edge moves only two columns", async () => {
    await mount(note());
    const before = await widths();
    await page.hover('[data-cell="0:2"]');
    await drag('[data-cell="0:2"] .cm-lp-table-resize--col', -300);
    await sleep(50);
    let meta = await metaOf();
    const tableWidth = await page.$eval(".cm-lp-table", (t) => Math.round(t.getBoundingClientRect().width));
    assert.equal(meta.width, tableWidth);
    assert.equal(meta.cols.length, 3);
    assert.ok(Math.abs(meta.width - (before.reduce((a, b) => a + b) - 300)) <= 2, JSON.stringify(meta));
    await page.hover('[data-cell="0:2"]');
    await drag('[data-cell="0:2"] .cm-lp-table-resize--col', 5000);
    meta = await metaOf();
    const inner = await page.$eval(
      ".cm-lp-table-wrap",
      (w) => w.clientWidth - parseFloat(getComputedStyle(w).paddingLeft) - parseFloat(getComputedStyle(w).paddingRight),
    );
    assert.equal(meta.width, Math.floor(inner));
    const cols = meta.cols;
    await page.hover('[data-cell="0:0"]');
    await drag('[data-cell="0:0"] .cm-lp-table-resize--col', 5000);
    meta = await metaOf();
    assert.equal(meta.cols[0] + meta.cols[1], cols[0] + cols[1]);
    assert.equal(meta.cols[1], 40);
    assert.equal(meta.cols[2], cols[2]);
    assert.deepEqual(await widths(), meta.cols);
  });

  test("bold from the toolbar with a cell selected and no selection in it starts bold at the caret", async () => {
    await mount(note());
    await clickCell("2:2");
    await page.evaluate(() => window.editorPage.handle().applyFormat({ type: "bold" }));
    await page.keyboard.type("st");
    await page.evaluate(() => window.editorPage.flushTables());
    assert.ok((await tableText()).includes("| ripe**st** |"), await tableText());
    await page.evaluate(() => window.editorPage.handle().applyFormat({ type: "align", align: "right" }));
    assert.deepEqual(await metaOf(), { cells: { "2:2": { align: "right" } } });
    assert.equal(await page.$eval('[data-cell="2:2"]', (c) => c.style.textAlign), "right");
    const marks = await page.evaluate(() => window.editorPage.handle().getFormatMarks());
    assert.equal(marks.bold, true);
    assert.equal(marks.align, "right");
    // A press in the note outside the table hands formatting back to the note.
    await page.mouse.click(600, 660);
    assert.equal((await page.evaluate(() => window.editorPage.handle().getFormatMarks())).bold, false);
  });

  test("typing above a table keeps its grid; a redraw keeps a pending cell edit; a newer text wins", async () => {
    await mount(note());
    await page.evaluate(() => {
      window.firstWrap = document.querySelector(".cm-lp-table-wrap");
      window.firstEditor = document.querySelector('[data-cell="1:0"] .cm-lp-cell-editor');
    });
    await page.mouse.click(
      ...(await page.evaluate(() => {
        const r = [...document.querySelectorAll(".cm-line")].find((l) => l.textContent === "Above.").getBoundingClientRect();
        return [r.left + 10, r.top + r.height / 2];
      })),
    );
    await page.keyboard.press("End");
    await page.keyboard.type(" More words", { delay: 10 });
    await page.keyboard.press("Enter");
    await page.keyboard.type("A new line.", { delay: 10 });
    await sleep(100);
    assert.equal(await page.evaluate(() => document.querySelector(".cm-lp-table-wrap") === window.firstWrap), true);
    assert.equal(await page.evaluate(() => document.querySelector('[data-cell="1:0"] .cm-lp-cell-editor') === window.firstEditor), true);
    // The grid's write still lands in the right place after the table moved down.
    await clickCell("1:0");
    await page.keyboard.type("!");
    await sleep(300);
    assert.ok((await text()).includes("Above. More words\nA new line.\n\n| Name | Qty | Note |\n| --- | :---: | --- |\n| apple! |"), await text());
    // A redraw before the write fires (a switch to source mode) still writes the edit.
    await clickCell("2:0");
    await page.keyboard.type("?");
    await page.evaluate(() => window.editorPage.setProps({ sourceMode: true }));
    await sleep(50);
    assert.ok((await text()).includes("| pear? |"), await text());
    // A newer text from outside replaces the table before the write: it wins.
    await page.evaluate(() => window.editorPage.setProps({ sourceMode: false }));
    await page.waitForSelector(".cm-lp-table-wrap");
    await clickCell("2:0");
    await page.keyboard.type("#");
    await page.evaluate(() => window.editorPage.setValue("# T\n\n| A | B |\n| --- | --- |\n| x | y |\n"));
    await sleep(300);
    assert.equal(await text(), "# T\n\n| A | B |\n| --- | --- |\n| x | y |\n");
  });

  test("a cell that grows the grid before its write moves the note's text under it in the note editor's heights too", async () => {
    await mount(note());
    await clickCell("1:2");
    const at = await page.evaluate(async () => {
      const view = window.editorPage.view();
      const cell = view.constructor.findFromDOM(document.activeElement.closest(".cm-editor"));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const after = () => {
        const pos = view.state.doc.toString().indexOf("After.");
        return { mapped: Math.round(view.lineBlockAt(pos).top + view.documentTop), drawn: Math.round(view.coordsAtPos(pos).top) };
      };
      const before = after();
      cell.dispatch(cell.state.replaceSelection("\n\n\n\n"));
      for (let i = 0; i < 4; i++) await frame();
      return { before, grown: after(), written: view.state.doc.toString().includes("<br>") };
    });
    assert.ok(at.grown.drawn > at.before.drawn + 40, JSON.stringify(at));
    assert.ok(Math.abs(at.grown.mapped - at.before.mapped - (at.grown.drawn - at.before.drawn)) <= 2, JSON.stringify(at));
  });

  test("reading mode: the grid has no controls and typing in a cell changes nothing", async () => {
    await page.evaluate((value) => window.editorPage.mount({ value, readOnly: true }), note());
    await page.waitForSelector(".cm-lp-table-wrap");
    assert.equal(await page.$$eval(".cm-lp-table-resize, .cm-lp-table-add, .cm-lp-table-cell-trigger", (e) => e.length), 0);
    await clickCell("1:0", { focus: false });
    await page.keyboard.type("zz");
    await page.keyboard.press("Enter");
    await sleep(300);
    assert.equal(await text(), note());
    assert.equal(await page.$eval('[data-cell="1:0"] .cm-content', (c) => c.getAttribute("aria-readonly")), "true");
  });

  test("in a long note of tables, the tables come into view drawn as grids: scrolled to, jumped to, at the end", async () => {
    const sections = Array.from({ length: 2400 }, (_, i) => `Paragraph ${i}.\n\n| a | b |\n| --- | --- |\n| x${i} | y |\n`);
    await mount("# T\n\n" + sections.join("\n"));
    const frames = (n) =>
      page.evaluate(
        (n) =>
          new Promise((r) => {
            const step = (k) => (k ? requestAnimationFrame(() => step(k - 1)) : r());
            step(n);
          }),
        n,
      );
    // The lines and grids drawn inside the scroller's box, once they settle: a part the syntax
    // tree has not reached yet shows as text until it has.
    const inView = async () => {
      const look = () =>
        page.evaluate(() => {
          const box = window.editorPage.view().scrollDOM.getBoundingClientRect();
          const shown = (el) => {
            const r = el.getBoundingClientRect();
            return r.bottom > box.top && r.top < box.bottom;
          };
          return {
            rawRows: [...document.querySelectorAll(".cm-content > .cm-line")].filter(shown).filter((l) => l.textContent.startsWith("|")).length,
            grids: [...document.querySelectorAll(".cm-lp-table-wrap")].filter(shown).map((g) => g.textContent.match(/x\d+/)?.[0]),
          };
        });
      let seen = await look();
      for (let i = 0; i < 50 && seen.rawRows; i++) {
        await sleep(100);
        seen = await look();
      }
      return seen;
    };
    for (const at of [0.5, 0.9, 0.25, 1]) {
      await page.evaluate((at) => {
        const s = window.editorPage.view().scrollDOM;
        s.scrollTop = (s.scrollHeight - s.clientHeight) * at;
      }, at);
      await frames(2);
      const seen = await inView();
      assert.equal(seen.rawRows, 0, `scrolled to ${at}: no table shown as its text`);
      assert.ok(seen.grids.length > 0, `scrolled to ${at}: grids in view`);
    }
    // A jump of the cursor far from the lines drawn (as the outline or a search hit makes one).
    await page.evaluate(() => {
      const view = window.editorPage.view();
      const at = view.state.doc.toString().indexOf("Paragraph 1700.");
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    });
    await frames(2);
    let seen = await inView();
    assert.equal(seen.rawRows, 0);
    assert.ok(seen.grids.includes("x1700"), `the table after the cursor's paragraph is in view: ${seen.grids}`);
    await page.evaluate(() => window.editorPage.view().focus());
    await page.keyboard.down("Control");
    await page.keyboard.press("End");
    await page.keyboard.up("Control");
    await frames(3);
    seen = await inView();
    assert.equal(seen.rawRows, 0);
    assert.ok(seen.grids.includes("x2399"), `the last table is in view: ${seen.grids}`);
  });

  test("screenshots of the grid at the smallest window", async () => {
    await page.setViewport({ width: 900, height: 560 });
    const meta =
      "<!-- jq-table " +
      encodeURIComponent(JSON.stringify({ cells: { "0:0": { colSpan: 2 }, "0:1": { hidden: true }, "1:2": { bold: true, bg: "#ffe08a" } } })) +
      " -->";
    await mount(note("| 项目 | 负责人 | 状态 |\n| --- | :---: | ---: |\n| 前端 | 小王 | 进行中 |\n| 后端 | 小李 | done |\n" + meta));
    const drawn = await text();
    await clickCell("2:1");
    await page.hover('[data-cell="2:1"]');
    await page.click('[data-cell="2:1"] .cm-lp-table-cell-trigger');
    await page.screenshot({ path: `${process.env.SHOTS ?? "/tmp"}/table-grid.png` });
    // Whole-cell styles are drawn as Markdown in the cell; the note changes only at a write.
    const shown = await page.$eval('[data-cell="1:2"] .cm-lp-cell-editor', (c) => [
      c.textContent,
      !!c.querySelector(".cm-lp-mark"),
      !!c.querySelector(".cm-lp-strong"),
    ]);
    assert.deepEqual(shown, ["进行中", true, true]);
    assert.equal(await text(), drawn);
    await page.setViewport({ width: 1000, height: 700 });
  });
}
