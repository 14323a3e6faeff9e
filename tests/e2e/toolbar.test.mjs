// The format toolbar in the real program's note page, used with the mouse: bold and every menu
// (heading, highlight, text colour, alignment, insert) applied once, and the saved file holds
// their Markdown forms. In a split pane of the smallest window the bar moves items into its
// "more" menu, where the mouse reaches them.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startWithMain, waitFor, selectNote } from "./harness.mjs";

const shots = process.env.QUORIN_SCREENSHOTS;
const NOTE = "开始使用/工具栏测试";
const TEXT = "# 工具栏测试\n\n加粗这里\n\n标题这里\n\n高亮这里\n\n默认高亮\n\n颜色这里\n\n居中这里\n";

let app, main, mdFile;
const draft = () => main.evaluate((p) => window.__QUORIN_TEST__.drafts.get(p)?.draft ?? null, NOTE);

after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  const dir = path.join(app.dataDir, "Notebooks", NOTE);
  mdFile = path.join(dir, "工具栏测试.md");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(mdFile, TEXT);
  await main.setViewport({ width: 1280, height: 800 });
  await selectNote(main, NOTE);
  await waitFor("the toolbar", () => main.$('.jq-note .jq-md-tb [title="加粗"]'));
  await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content"));
});

/** Selects the whole line that reads `text` with the mouse and the keyboard (or puts the cursor at its end). */
async function selectLine(text, { select = true } = {}) {
  const box = await waitFor(`the line ${text}`, () =>
    main.evaluate((text) => {
      const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent === text);
      if (!line) return null;
      const r = line.getBoundingClientRect();
      return { x: r.left + 4, y: r.top + r.height / 2 };
    }, text),
  );
  await main.mouse.click(box.x, box.y);
  await main.keyboard.press("End");
  if (select) {
    await main.keyboard.down("Shift");
    await main.keyboard.press("Home");
    await main.keyboard.up("Shift");
  }
}

const control = (selector) => waitFor(selector, () => main.$(`.jq-note .jq-md-tb ${selector}`));
async function fromMenu(trigger, entry) {
  await (await control(`[title="${trigger}"]`)).click();
  const item = await waitFor(`${entry} in ${trigger}`, async () => {
    for (const el of await main.$$(`.jq-md-tb [role="menu"] [role^="menuitem"]`)) {
      const label = await el.evaluate((e) => e.getAttribute("title") ?? e.textContent);
      if (label === entry) return el;
    }
    return null;
  });
  await item.click();
}

test("bold and each toolbar menu, applied with the mouse, are saved as their Markdown forms", async () => {
  await selectLine("加粗这里");
  await (await control('[title="加粗"]')).click();
  // The bar follows the caret: bold shows as on inside the bold text and off on a plain line.
  const bold = () => main.$eval('.jq-note .jq-md-tb [title="加粗"]', (b) => b.getAttribute("aria-pressed"));
  await waitFor("bold shown as on", async () => (await bold()) === "true", { timeout: 3000 });
  await selectLine("标题这里", { select: false });
  await waitFor("bold shown as off", async () => (await bold()) === "false", { timeout: 3000 });
  await fromMenu("标题", "二级标题");
  await selectLine("高亮这里");
  await fromMenu("高亮", "#ffd3d3");
  await selectLine("默认高亮");
  await fromMenu("高亮", "默认高亮");
  // The default highlight is drawn with a background in the program's own web view.
  const drawn = await waitFor("the drawn highlight", () =>
    main.evaluate(() => {
      const mark = [...document.querySelectorAll(".jq-note__content .cm-lp-mark")].find((m) => m.textContent === "默认高亮");
      return mark ? getComputedStyle(mark).backgroundColor : null;
    }),
  );
  assert.notEqual(drawn, "rgba(0, 0, 0, 0)");
  await selectLine("颜色这里");
  await fromMenu("字体颜色", "#007aff");
  await selectLine("居中这里", { select: false });
  await fromMenu("文字位置", "居中");
  // The insert menu, on the empty last line.
  await main.keyboard.down("Control");
  await main.keyboard.press("End");
  await main.keyboard.up("Control");
  await fromMenu("插入", "表格");
  const want =
    "# 工具栏测试\n\n**加粗这里**\n\n## 标题这里\n\n" +
    '<mark style="background-color:#ffd3d3">高亮这里</mark>\n\n' +
    "==默认高亮==\n\n" +
    '<span style="color:#007aff">颜色这里</span>\n\n' +
    '<div align="center" style="text-align:center">\n居中这里\n</div>\n' +
    "| 列1 | 列2 |\n| --- | --- |\n|  |  |";
  await waitFor("the saved file", () => fs.readFileSync(mdFile, "utf8") === want, { timeout: 10000 }).catch(() => {});
  assert.equal(await draft(), want);
  assert.equal(fs.readFileSync(mdFile, "utf8"), want);
  if (shots) await main.screenshot({ path: path.join(shots, "toolbar-applied.png") });
});

/** The smallest window, the note in the right pane of a split. */
async function splitAtSmallest() {
  await main.setViewport({ width: 900, height: 560 });
  await main.evaluate(async (p) => {
    const store = window.__QUORIN_TEST__.store;
    const tab = store.getState().tabs.find((t) => t.page.note === p);
    await store.beginTabSplit(tab.id, "horizontal");
  }, NOTE);
}

test("at the smallest window, in a split pane, the more menu reaches every item the bar has no room for", async () => {
  await splitAtSmallest();
  await waitFor("the more button", () => main.$(".jq-note .jq-md-tb__more"));
  const inBar = await main.$$eval(".jq-note .jq-md-tb__tools > :not(.jq-md-tb__more)", (els) => els.length);
  assert.ok(inBar >= 1);
  await (await control(".jq-md-tb__more")).click();
  const menu = await waitFor("the more menu", () => main.$("body > .jq-md-tb__pop--portal"));
  const fits = await menu.evaluate((m) => {
    const r = m.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
  });
  assert.ok(fits, "the more menu lies inside the window");
  if (shots) await main.screenshot({ path: path.join(shots, "toolbar-900-split-more.png") });
  // Its last entry is reached by scrolling the menu with the mouse wheel, then pressed.
  const box = await menu.boundingBox();
  await main.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await main.mouse.wheel({ deltaY: 2000 });
  const last = await waitFor("the last entry in view", async () => {
    const el = await main.$("body > .jq-md-tb__pop--portal > :last-child");
    const r = await el.boundingBox();
    return r && r.y + r.height <= box.y + box.height + 1 ? el : null;
  });
  assert.equal(await last.evaluate((e) => e.textContent), "隐藏工具栏");
  await last.click();
  await waitFor("the reveal bar", () => main.$('.jq-note .jq-md-tb--reveal [title="显示工具栏"]'));
  await (await main.$('.jq-note [title="显示工具栏"]')).click();
  await waitFor("the toolbar again", () => main.$('.jq-note .jq-md-tb [title="插入"]'));
  await main.evaluate(() => window.__QUORIN_TEST__.store.endTabSplit());
});

test("an open more menu stays under its button while the window is resized, wider and narrower", async () => {
  await splitAtSmallest();
  await (await control(".jq-md-tb__more")).click();
  await waitFor("the more menu", () => main.$("body > .jq-md-tb__pop--portal"));
  // The menu's right edge on the button's, its top 4 px below it; where the button is, too.
  const placement = () =>
    main.evaluate(() => {
      const b = document.querySelector(".jq-note .jq-md-tb__more").getBoundingClientRect();
      const m = document.querySelector("body > .jq-md-tb__pop--portal").getBoundingClientRect();
      return { right: Math.round(m.right - b.right), below: Math.round(m.top - b.bottom), button: Math.round(b.right) };
    });
  const seen = new Set([(await placement()).button]);
  for (const width of [1100, 900, 1000]) {
    await main.setViewport({ width, height: 560 });
    const at = await waitFor(`the bar drawn at ${width} px`, async () => {
      const first = await placement();
      await new Promise((r) => setTimeout(r, 300));
      const again = await placement();
      return JSON.stringify(first) === JSON.stringify(again) ? again : null;
    });
    assert.deepEqual({ right: at.right, below: at.below }, { right: 0, below: 4 }, `at ${width} px`);
    seen.add(at.button);
  }
  assert.ok(seen.size >= 3, "the button moved with each width");
  if (shots) await main.screenshot({ path: path.join(shots, "toolbar-more-after-resize.png") });
  await main.keyboard.press("Escape");
  await main.evaluate(() => window.__QUORIN_TEST__.store.endTabSplit());
});

test("strikethrough on an empty line saves the typed text between its marks, and the rest of the note stays text", async () => {
  const note = "开始使用/删除线测试";
  const dir = path.join(app.dataDir, "Notebooks", note);
  const file = path.join(dir, "删除线测试.md");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(file, "# 删除线测试\n\n上文\n\n\n\n## 后文\n\n正文\n");
  await main.setViewport({ width: 1280, height: 800 });
  await selectNote(main, note);
  const lines = () => main.$$eval(".jq-note__content .cm-line", (ls) => ls.map((l) => [l.textContent, l.className]));
  await waitFor("the note's lines", async () => (await lines()).some(([text]) => text === "后文"));
  // The middle one of the three empty lines between the two paragraphs.
  const empty = await main.evaluate(() => {
    const all = [...document.querySelectorAll(".jq-note__content .cm-line")];
    const r = all[all.findIndex((l) => l.textContent === "上文") + 2].getBoundingClientRect();
    return { x: r.left + 4, y: r.top + r.height / 2 };
  });
  await main.mouse.click(empty.x, empty.y);
  await (await control('[title="删除线"]')).click();
  await main.keyboard.type("删");
  const want = "# 删除线测试\n\n上文\n\n~~删~~\n\n## 后文\n\n正文\n";
  await waitFor("the saved file", () => fs.readFileSync(file, "utf8") === want, { timeout: 10000 }).catch(() => {});
  assert.equal(fs.readFileSync(file, "utf8"), want);
  const drawn = await lines();
  assert.deepEqual(drawn.filter(([, cls]) => cls.includes("codeblock")), []);
  assert.ok(drawn.some(([text, cls]) => text === "后文" && cls.includes("cm-lp-h2-line")), JSON.stringify(drawn));
  if (shots) await main.screenshot({ path: path.join(shots, "toolbar-strike-empty-line.png") });
});
