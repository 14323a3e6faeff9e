// Browser tests of the slash menu and the format toolbar, with the keyboard and the mouse:
// what "/" offers and where, each entry's effect as one undo step, the toolbar's split into
// the "more" menu, closing menus on an outside press, a table cell as the target, and the
// colour inputs that send one command per choice.
import assert from "node:assert/strict";

export default function toolbarTests({ test, page, press }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // "‸" a cursor, "«" and "»" a range: the texts here hold "|" of tables.
  const marked = async () => {
    const { text, anchor, head } = await page.evaluate(() => ({ text: window.editorPage.text(), ...window.editorPage.selection() }));
    const [from, to] = [Math.min(anchor, head), Math.max(anchor, head)];
    return from === to ? text.slice(0, from) + "‸" + text.slice(from) : text.slice(0, from) + "«" + text.slice(from, to) + "»" + text.slice(to);
  };

  async function mount(value, options = {}) {
    await page.evaluate(
      (value, options) => {
        window.editorPage.mount({ value, slash: true, ...options });
        const view = window.editorPage.view();
        view.dispatch({ selection: { anchor: value.length } });
        view.focus();
      },
      value,
      options,
    );
  }
  /** The labels the open slash menu offers once it has followed the typing, or null when none is open. */
  async function offered() {
    await sleep(150);
    await page.waitForFunction(() => window.editorPage.completionStatus() !== "pending");
    return page.evaluate(() => {
      const list = document.querySelector(".cm-tooltip-autocomplete");
      if (!list) return null;
      return [...list.querySelectorAll("li")].map((li) => ({
        label: li.querySelector(".cm-completionLabel")?.textContent,
        slashClass: li.classList.contains("jq-cm-slash-option"),
      }));
    });
  }
  async function choose(label) {
    const items = await page.$$(".cm-tooltip-autocomplete li");
    for (const li of items)
      if ((await li.evaluate((e) => e.querySelector(".cm-completionLabel").textContent)) === label) {
        await li.click();
        return;
      }
    throw new Error(`no slash entry ${label}`);
  }

  const all20 = [
    "/标题1",
    "/标题2",
    "/标题3",
    "/无序列表",
    "/有序列表",
    "/任务",
    "/引用",
    "/链接",
    "/图片",
    "/提示",
    "/代码块",
    "/分割线",
    "/粗体",
    "/斜体",
    "/下划线",
    "/删除线",
    "/高亮",
    "/行内公式",
    "/块公式",
    "/表格",
  ];

  test("the slash menu opens at the start of a word only and filters by label and detail", async () => {
    const rows = [
      ["/ at the start of a line", "", "/", all20],
      ["/标 keeps the three headings", "", "/标", ["/标题1", "/标题2", "/标题3"]],
      ["/高亮 keeps the callout by its detail", "", "/高亮", ["/提示", "/高亮"]],
      ["/katex keeps the two formulas", "", "/katex", ["/行内公式", "/块公式"]],
      ["a/ is no start of a word", "a", "/", null],
      ["a / is", "a ", "/", all20],
      ["a tab before the / counts", "a\t", "/", all20],
      ["a full-width space does not", "a\u3000", "/", null],
      ["a query nothing matches", "", "/zzz", null],
    ];
    const failures = [];
    for (const [name, before, typed, want] of rows) {
      await mount("# T\n" + before);
      await page.keyboard.type(typed);
      const got = await offered();
      if (got && !got.every((o) => o.slashClass)) failures.push(`${name}: an option without its class`);
      const labels = got && got.map((o) => o.label);
      if (JSON.stringify(labels) !== JSON.stringify(want)) failures.push(`${name}: ${JSON.stringify(labels)}`);
      await press("Escape");
    }
    assert.deepEqual(failures, []);
  });

  test("no slash menu opens inside fenced code, indented code, inline code or math", async () => {
    const rows = [
      ["a fenced block", "```sh\nls ‸\n```"],
      ["an indented block", "\n    ls ‸"],
      ["inline code", "run `ls ‸` now"],
      ["inline math", "$a ‸ b$"],
      ["display math", "$$\na ‸\n$$"],
    ];
    const failures = [];
    for (const [name, marked] of rows) {
      const value = "# T\n" + marked.replace("‸", "");
      await mount(value);
      await page.evaluate((at) => window.editorPage.view().dispatch({ selection: { anchor: at } }), 4 + marked.indexOf("‸"));
      await page.keyboard.type("/");
      const got = await offered();
      if (got) failures.push(`${name}: ${got.length} entries`);
      await press("Escape");
    }
    assert.deepEqual(failures, []);
    // Enter in the block is a line break, after code as after text.
    await mount("# T\n```sh\nls \n```");
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 13 } }));
    await page.keyboard.type("/");
    await offered();
    await press("Enter");
    assert.equal(await marked(), "# T\n```sh\nls /\n‸\n```");
    await mount("# T\n`code` ");
    await page.keyboard.type("/");
    assert.equal((await offered()).length, 20, "after inline code");
    // Dollars in inline code make no formula between them.
    await mount("# T\n`$PATH` and `$HOME` ");
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 13 } }));
    await page.keyboard.type(" /");
    assert.equal((await offered())?.length, 20, "between dollars in inline code");
  });

  test("/粗体 with Enter leaves **** with the cursor in the middle; /任务 and /提示 on their own line leave a task and a callout", async () => {
    await mount("# T\n");
    await page.keyboard.type("/粗体");
    assert.deepEqual(
      (await offered()).map((o) => o.label),
      ["/粗体"],
    );
    await press("Enter");
    assert.equal(await marked(), "# T\n**‸**");
    await page.keyboard.type("粗");
    assert.equal(await marked(), "# T\n**粗‸**");
    await mount("# T\n");
    await page.keyboard.type("/任务");
    await offered();
    await press("Enter");
    assert.equal(await marked(), "# T\n- [ ] ‸");
    await mount("# T\n");
    await page.keyboard.type("/提示");
    await offered();
    await press("Enter");
    assert.equal(await marked(), "# T\n> [!note:#fff6d6:lightbulb] «在这里输入内容»");
  });

  test("every entry that acts at once is one undo step that brings the typed query back", async () => {
    const rows = [
      ["/标题1", "x # ‸"],
      ["/标题2", "x ## ‸"],
      ["/标题3", "x ### ‸"],
      ["/无序列表", "x - ‸"],
      ["/有序列表", "x 1. ‸"],
      // The two commands act on the whole line.
      ["/任务", "- [ ] x ‸"],
      ["/引用", "x \n> ‸"],
      ["/链接", "x [‸链接文字](https://)"],
      ["/提示", "> [!note:#fff6d6:lightbulb] «x »"],
      ["/代码块", "x \n```\n‸\n```\n"],
      ["/分割线", "x \n\n---\n\n‸"],
      ["/粗体", "x **‸**"],
      ["/斜体", "x *‸*"],
      ["/下划线", "x <u>‸</u>"],
      ["/删除线", "x ~~‸~~"],
      ["/高亮", "x ==‸=="],
      ["/行内公式", "x $‸$"],
      ["/块公式", "x $$\n‸\n$$"],
      ["/表格", "x \n| 列1 | 列2 |\n| --- | --- |\n|  ‸|  |"],
    ];
    const failures = [];
    for (const [label, want] of rows) {
      await mount("# T\nx ");
      await page.keyboard.type(label);
      await offered();
      await choose(label);
      const got = await marked();
      if (got !== "# T\n" + want) failures.push(`${label}: ${JSON.stringify(got)}`);
      await press("Control+z");
      const undone = await marked();
      if (undone !== `# T\nx ${label}‸`) failures.push(`${label} undone: ${JSON.stringify(undone)}`);
    }
    assert.deepEqual(failures, []);
  });

  test("/图片 removes the query and asks the host for the image dialog", async () => {
    await mount("# T\n");
    await page.keyboard.type("/图片");
    await offered();
    await press("Enter");
    assert.equal(await marked(), "# T\n‸");
    assert.deepEqual(await page.evaluate(() => window.editorPage.hostCalls), ["slash:image"]);
  });

  // ---- the toolbar ------------------------------------------------------------------------

  const barIds = () =>
    page.evaluate(() =>
      [...document.querySelector(".jq-md-tb__tools").children].map((el) =>
        el.classList.contains("jq-md-tb__sep") ? "|" : el.classList.contains("jq-md-tb__more") ? "more" : (el.querySelector("button") ?? el).title,
      ),
    );
  async function mountBar(value, width) {
    await mount(value, { toolbar: true, toolbarWidth: width });
    await sleep(80); // the measurement runs on the next frames
  }
  async function clickTitle(title, scope = ".jq-md-tb") {
    const el = await page.$(`${scope} [title="${title}"]`);
    assert.ok(el, `no control titled ${title}`);
    await el.click();
  }

  test("a narrow bar keeps the leading items that fit beside the more button, and the more menu offers the rest", async () => {
    await mountBar("# T\n", 1000);
    assert.equal((await barIds()).length, 18);
    await mountBar("# T\n", 300);
    const ids = await barIds();
    assert.equal(ids.at(-1), "more");
    assert.ok(ids.length > 2 && !ids.includes("高亮"), JSON.stringify(ids));
    const room = await page.evaluate(() => {
      const tools = document.querySelector(".jq-md-tb__tools");
      const kids = [...tools.children].filter((el) => !el.classList.contains("jq-md-tb__more"));
      const used = kids.reduce((sum, el) => {
        const s = getComputedStyle(el);
        return sum + el.getBoundingClientRect().width + parseFloat(s.marginLeft) + parseFloat(s.marginRight);
      }, 0);
      return tools.clientWidth - used - 2 * (kids.length - 1);
    });
    assert.ok(room >= 80 - 1, `room left for the more button: ${room}`);
    await clickTitle("更多");
    const menu = await page.evaluate(() => {
      const pop = document.querySelector("body > .jq-md-tb__pop--portal");
      const kids = [...pop.children];
      const highlight = kids.find((k) => k.getAttribute("aria-label") === "高亮");
      return {
        first: kids[0].className,
        last: kids.at(-1).className,
        swatches: highlight ? [...highlight.querySelectorAll(".jq-md-tb__swatch")].map((s) => s.dataset.colour) : null,
        custom: !!pop.querySelector("input[type=color]"),
      };
    });
    assert.ok(!menu.first.includes("divider") && !menu.last.includes("divider"), JSON.stringify(menu));
    assert.deepEqual(menu.swatches, ["default", "#fff2a8", "#ffe1a6", "#ffd3d3", "#dff4c7", "#dbe8ff", "#eadcff", "#ffd8f0", "#cdeee7"]);
    assert.equal(menu.custom, false);
    await mountBar("# T\n", 90);
    assert.deepEqual(await barIds(), ["插入", "more"]);
  });

  test("the toolbar's bold on an empty line takes the typed text between its marks", async () => {
    await mountBar("# T\nabove\n", 1000);
    await clickTitle("加粗");
    await page.keyboard.type("粗");
    assert.equal(await marked(), "# T\nabove\n**粗‸**");
  });

  test("the toolbar's strikethrough and /删除线 on an empty line take the typed text between their marks and draw no code block", async () => {
    const codeLines = () => page.evaluate(() => document.querySelectorAll(".cm-line.cm-lp-codeblock-line").length);
    await mountBar("# T\nabove\n\n\n## Next", 1000);
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 11 } }));
    await clickTitle("删除线");
    await page.keyboard.type("删");
    assert.deepEqual([await marked(), await codeLines()], ["# T\nabove\n\n~~删‸~~\n## Next", 0]);
    await mount("# T\n\n## Next");
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 4 } }));
    await page.keyboard.type("/删除线");
    await offered();
    await press("Enter");
    assert.deepEqual([await marked(), await codeLines()], ["# T\n~~‸~~\n## Next", 0]);
    await page.keyboard.type("abc");
    assert.deepEqual([await marked(), await codeLines()], ["# T\n~~abc‸~~\n## Next", 0]);
  });

  test("the toolbar's buttons and menus format the selection they found, with the mouse", async () => {
    await mountBar("# T\nsome word", 1000);
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 9, head: 13 } }));
    await clickTitle("加粗");
    assert.equal(await marked(), "# T\nsome **«word»**");
    // The bar takes the new state after the frame that draws the edit.
    await page.waitForFunction(() => document.querySelector('.jq-md-tb [title="加粗"]').getAttribute("aria-pressed") === "true", { timeout: 3000 });
    await clickTitle("标题");
    const heading2 = await page.$('.jq-md-tb [role="menu"][aria-label="标题"] [role="menuitemradio"]:nth-child(2)');
    await heading2.click();
    assert.equal(await marked(), "# T\n## some **«word»**");
    await clickTitle("标题");
    assert.deepEqual(await page.$$eval('.jq-md-tb [role="menuitemradio"]', (items) => items.map((i) => i.getAttribute("aria-checked"))), [
      "false",
      "true",
      "false",
      "false",
    ]);
  });

  test("a press outside an open menu closes it; a press inside the more menu does not", async () => {
    await mountBar("# T\nbody", 1000);
    await clickTitle("插入");
    assert.ok(await page.$('.jq-md-tb [role="menu"][aria-label="插入"]'));
    await page.mouse.click(300, 400);
    // The menu goes with the next render, which a busy machine may hold back a little.
    await page.waitForSelector('.jq-md-tb [role="menu"]', { hidden: true, timeout: 3000 });
    await mountBar("# T\nbody", 300);
    await clickTitle("更多");
    const title = await page.$("body > .jq-md-tb__pop--portal .jq-md-tb__block-title");
    await title.click();
    await sleep(20);
    assert.ok(await page.$("body > .jq-md-tb__pop--portal"), "the more menu closed on a press inside it");
    await page.mouse.click(300, 400);
    await page.waitForSelector("body > .jq-md-tb__pop--portal", { hidden: true, timeout: 3000 });
  });

  test("with a table cell selected, bold shows the cell's state and formats the cell", async () => {
    await mountBar("# T\n\n| a | b |\n| --- | --- |\n| **x** | y |\n", 1000);
    await page.waitForSelector(".cm-lp-table-wrap");
    const clickCell = async (key) => {
      const box = await (await page.$(`[data-cell="${key}"] .cm-lp-cell-editor`)).boundingBox();
      await page.mouse.click(box.x + box.width * 0.6, box.y + box.height / 2);
      await page.waitForFunction((key) => document.activeElement?.closest("[data-cell]")?.dataset.cell === key, {}, key);
    };
    const pressed = () => page.$eval('.jq-md-tb [title="加粗"]', (b) => b.getAttribute("aria-pressed"));
    await clickCell("1:0");
    await page.waitForFunction(() => document.querySelector('.jq-md-tb [title="加粗"]').getAttribute("aria-pressed") === "true");
    await clickCell("1:1");
    assert.equal(await pressed(), "false");
    // With nothing selected in the cell, bold starts at the caret, as in the note.
    await clickTitle("加粗");
    await page.keyboard.type("z");
    await page.evaluate(() => window.editorPage.flushTables());
    assert.ok((await page.evaluate(() => window.editorPage.text())).includes("| **x** | y**z** |"));
    await page.waitForFunction(() => document.querySelector('.jq-md-tb [title="加粗"]').getAttribute("aria-pressed") === "true", { timeout: 3000 });
  });

  test("a colour input sends no command while the picker moves and one when the user has chosen", async () => {
    await mountBar("# T\nsome word", 1000);
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 9, head: 13 } }));
    await clickTitle("字体颜色");
    const input = '.jq-md-tb [title="自定义字体颜色"] input[type="color"]';
    await page.$eval(input, (el) => {
      for (const v of ["#111111", "#222222", "#123456"]) {
        el.value = v;
        el.dispatchEvent(new Event("input", { bubbles: true }));
      }
    });
    assert.equal(await page.evaluate(() => window.editorPage.text()), "# T\nsome word");
    assert.ok(await page.$(input), "the input stays while the picker is open");
    await page.$eval(input, (el) => el.dispatchEvent(new Event("change", { bubbles: true })));
    assert.equal(await page.evaluate(() => window.editorPage.text()), '# T\nsome <span style="color:#123456">word</span>');
    assert.equal(await page.$('.jq-md-tb [role="menu"]'), null);
  });
}
