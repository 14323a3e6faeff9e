// Editing keeps the note's structure, in the real program with the keyboard and the mouse:
// a click beside a table puts the caret under it and Enter acts there; text typed on the line
// under a table stays a line of its own and the quote below stays a quote; strikethrough at
// the start of a numbered item keeps the typed text between its marks; a link inserted in a cell
// lands in that cell; Chinese composed under a table or in a cell stays where it was typed;
// beside a code block, an image and display math the keys and 插入 › 分割线 act where the caret
// is drawn. The saved file holds what was meant.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { startWithMain, waitFor, selectNote } from "./harness.mjs";

let app, main;

after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  await main.setViewport({ width: 1280, height: 800 });
});

const table = "| Option | Default | Meaning |\n| --- | --- | --- |\n| jobs | 3 | parallel builds |\n| tint | on | colours |";

/** A note made on disk and opened once its grid is drawn; returns its file. */
async function openNote(name, text, ready) {
  const note = `开始使用/${name}`;
  const dir = path.join(app.dataDir, "Notebooks", note);
  const file = path.join(dir, `${name}.md`);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(file, text);
  await selectNote(main, note);
  await waitFor("the note's text", () => main.$$eval(".jq-note__content .cm-line", (ls, ready) => ls.some((l) => l.textContent.includes(ready)), ready));
  return file;
}

const saved = async (file, want) => {
  await waitFor("the saved file", () => fs.readFileSync(file, "utf8") === want, { timeout: 10000 }).catch(() => {});
  assert.equal(fs.readFileSync(file, "utf8"), want);
};

/** Ctrl+Z at most `presses` times, `pause` ms apart, until the file holds `want`; then it must. */
async function undoUntilSaved(file, want, presses, pause) {
  for (let i = 0; i < presses && fs.readFileSync(file, "utf8") !== want; i++) {
    await main.keyboard.down("Control");
    await main.keyboard.press("z");
    await main.keyboard.up("Control");
    await new Promise((r) => setTimeout(r, pause));
  }
  await saved(file, want);
}

/** Clicks a few pixels right of the grid's border at a fraction of its height. */
async function clickBesideGrid(fraction) {
  const at = await main.evaluate((fraction) => {
    const grid = document.querySelector(".jq-note__content .cm-lp-table").getBoundingClientRect();
    const wrap = document.querySelector(".jq-note__content .cm-lp-table-wrap").getBoundingClientRect();
    return { x: Math.max(grid.right, wrap.right) + 6, y: grid.top + grid.height * fraction };
  }, fraction);
  await main.mouse.click(at.x, at.y);
}

test("a click right of a table's border puts the caret on the line under it; Enter and typing act there", async () => {
  const file = await openNote("表格旁", `# 表格旁\n\n段落\n\n${table}\n\n后文\n`, "后文");
  await clickBesideGrid(0.85);
  await main.keyboard.press("Enter");
  await main.keyboard.type("新行", { delay: 40 });
  await saved(file, `# 表格旁\n\n段落\n\n${table}\n\n新行\n后文\n`);
});

test("text typed on the blank line under a table stays together there and the quote below stays a quote; undo takes it back", async () => {
  const text = `# 表格下\n\n${table}\n\n> Note: a quote\n`;
  const file = await openNote("表格下", text, "Note: a quote");
  await clickBesideGrid(0.85);
  await main.keyboard.type("hello world", { delay: 40 });
  await saved(file, `# 表格下\n\n${table}\n\nhello world\n> Note: a quote\n`);
  assert.equal(await main.$$eval(".jq-note__content .cm-lp-table tr", (rows) => rows.length), 3, "no row was added");
  await undoUntilSaved(file, text, 20, 150);
});

test("strikethrough at the start of a numbered item, then typing: the text goes between the marks and the item stays an item", async () => {
  const file = await openNote("删除线", "# 删除线\n\n1. 第一步：消元\n2. 第二步：回代求解\n", "第二步：回代求解");
  const at = await main.evaluate(() => {
    const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent.includes("第二步"));
    const r = line.getBoundingClientRect();
    return { x: r.right - 4, y: r.top + r.height / 2 };
  });
  await main.mouse.click(at.x, at.y);
  // Home goes before "2.", which shows as typed; three steps right is the start of the text.
  await main.keyboard.press("Home");
  for (let i = 0; i < 3; i++) await main.keyboard.press("ArrowRight");
  await main.click('.jq-note .jq-md-tb [title="删除线"]');
  await main.keyboard.type("新", { delay: 40 });
  await saved(file, "# 删除线\n\n1. 第一步：消元\n2. ~~新~~第二步：回代求解\n");
  assert.equal(await main.$$eval(".jq-note__content .cm-lp-codeblock-line", (ls) => ls.length), 0, "no code block drawn");
});

const focusedCell = () => main.evaluate(() => document.activeElement?.closest(".jq-note__content [data-cell]")?.dataset.cell ?? null);

/** Clicks right of a cell's text, clear of its buttons: the caret goes to the text's end. */
async function clickCell(key) {
  const box = await (await main.$(`.jq-note__content [data-cell="${key}"] .cm-lp-cell-editor`)).boundingBox();
  await main.mouse.click(box.x + box.width * 0.8, box.y + box.height / 2);
  await waitFor(`the caret in cell ${key}`, async () => (await focusedCell()) === key, { timeout: 3000 });
}

test('插入 › 链接 in a cell writes a link in that cell, its address typed over the selected one, valid for the grammar with its "|" escaped', async () => {
  const file = await openNote("单元格链接", `# 单元格链接\n\n${table}\n\n后文\n`, "后文");
  await clickCell("1:2");
  await main.keyboard.down("Control");
  await main.keyboard.down("Shift");
  await main.keyboard.press("ArrowLeft");
  await main.keyboard.up("Shift");
  await main.keyboard.up("Control");
  await main.click('.jq-note .jq-md-tb [title="插入"]');
  const entry = await waitFor("the link entry", async () => {
    for (const el of await main.$$('.jq-md-tb [role="menu"] [role^="menuitem"]')) if ((await el.evaluate((e) => e.textContent)) === "链接") return el;
    return null;
  });
  await entry.click();
  await main.keyboard.type("https://example.org/a|b", { delay: 20 });
  const want = `# 单元格链接\n\n${table.replace("| parallel builds |", "| parallel [builds](https://example.org/a\\|b) |")}\n\n后文\n`;
  await saved(file, want);
  assert.equal(await focusedCell(), "1:2");
  const html = execFileSync("cmark-gfm", ["-e", "table", file], { encoding: "utf8" });
  assert.match(html, /<td>parallel <a href="https:\/\/example\.org\/a%7Cb">builds<\/a><\/td>/);
});

/** An input method's keys over the debugging port: each a keydown "Process" (keyCode 229) with
 *  the marked text so far and a keyup, then the commit. */
async function compose(letters, committed) {
  const cdp = await main.target().createCDPSession();
  const key = (type, code) => cdp.send("Input.dispatchKeyEvent", { type, key: "Process", code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
  for (let i = 1; i <= letters.length; i++) {
    const code = "Key" + letters[i - 1].toUpperCase();
    await key("rawKeyDown", code);
    await cdp.send("Input.imeSetComposition", { text: letters.slice(0, i), selectionStart: i, selectionEnd: i });
    await key("keyUp", code);
    await new Promise((r) => setTimeout(r, 40));
  }
  await cdp.send("Input.insertText", { text: committed });
  await cdp.detach();
}

test("Chinese composed on the line under a table stays on that line, in a cell stays in the cell; the table keeps its rows and undo takes it back", async () => {
  const text = `# 输入法\n\n${table}\n\n> Note: a quote\n`;
  const file = await openNote("输入法", text, "Note: a quote");
  await clickBesideGrid(0.85);
  await compose("nihao", "你好");
  const under = `# 输入法\n\n${table}\n\n你好\n> Note: a quote\n`;
  await saved(file, under);
  await clickCell("2:0");
  await compose("zhongwen", "中文");
  await saved(file, under.replace("| tint |", "| tint中文 |"));
  assert.equal(await main.$$eval(".jq-note__content .cm-lp-table tr", (rows) => rows.length), 3, "no row was added");
  await undoUntilSaved(file, text, 10, 700);
});

/** A click a few pixels right of an element's box, at a fraction of its height. */
async function clickRightOf(selector, fraction = 0.5, pick = (els) => els[0]) {
  const at = await main.evaluate(
    (selector, fraction, pick) => {
      const el = new Function("els", `return (${pick})(els)`)([...document.querySelectorAll(selector)]);
      const r = el.getBoundingClientRect();
      return { x: r.right + 6, y: r.top + r.height * fraction };
    },
    selector,
    fraction,
    String(pick),
  );
  await main.mouse.click(at.x, at.y);
}

/** The drawn caret's height and whether it stands on a line of text. */
const caret = () =>
  main.evaluate(() => {
    const r = document.querySelector(".jq-note__content .cm-cursor")?.getBoundingClientRect();
    const line =
      r &&
      [...document.querySelectorAll(".jq-note__content .cm-content > .cm-line")].find((l) => {
        const b = l.getBoundingClientRect();
        return b.height > 0 && r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
      });
    return { height: r ? Math.round(r.height) : 0, onLine: !!line };
  });

test("beside a code block, an image and display math, the keys and 插入 › 分割线 act where the caret is drawn; the fences stay whole", async () => {
  const name = "块旁";
  const dir = path.join(app.dataDir, "Notebooks", "开始使用", name);
  fs.mkdirSync(path.join(dir, "assets"), { recursive: true });
  fs.copyFileSync("/usr/share/icons/hicolor/48x48/apps/chromium.png", path.join(dir, "assets", "pic.png"));
  const text = "# 块旁\n\n```python\nx = 1\ny = 2\n```\n后文\n\n![图](assets/pic.png)\n\n$$\na^2 + b^2\n$$\n\n结尾\n";
  const file = await openNote(name, text, "结尾");
  await waitFor("the image", () => main.evaluate(() => document.querySelector(".jq-note__content .cm-lp-image-wrap img")?.complete === true));
  // Right of the code box at its last line, then one step right: the line under the block.
  await clickRightOf(".jq-note__content .cm-line.cm-lp-codeblock-content-last", 0.7);
  await main.keyboard.press("ArrowRight");
  const drawn = await caret();
  assert.ok(drawn.height > 0 && drawn.onLine, `the caret is drawn on a line: ${JSON.stringify(drawn)}`);
  await main.keyboard.type("新", { delay: 40 });
  // Right of the image: Enter and typing make a line under it.
  await clickRightOf(".jq-note__content .cm-lp-image-wrap");
  await main.keyboard.press("Enter");
  await main.keyboard.type("图后", { delay: 40 });
  // Right of the closing "$$": 插入 › 分割线 goes under the formula.
  await clickRightOf(".jq-note__content .cm-content > .cm-line", 0.5, (els) => els.filter((l) => l.textContent === "$$").at(-1));
  await main.click('.jq-note .jq-md-tb [title="插入"]');
  const divider = await waitFor("分割线", async () => {
    for (const el of await main.$$('.jq-md-tb [role="menu"] [role^="menuitem"]')) if ((await el.evaluate((e) => e.textContent)) === "分割线") return el;
    return null;
  });
  await divider.click();
  await saved(file, "# 块旁\n\n```python\nx = 1\ny = 2\n```\n新后文\n\n![图](assets/pic.png)\n图后\n\n$$\na^2 + b^2\n$$\n\n---\n\n\n\n结尾\n");
  assert.equal(await main.$$eval(".jq-note__content .cm-line.cm-lp-codeblock-line", (ls) => ls.length), 4, "the block stays two code lines and two fences");
});
