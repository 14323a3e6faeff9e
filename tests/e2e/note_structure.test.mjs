// Editing keeps the note's structure, in the real program with the keyboard and the mouse:
// a click beside a table puts the caret under it and Enter acts there; text typed on the line
// under a table stays a line of its own and the quote below stays a quote; strikethrough at
// the start of a numbered item keeps the typed text between its marks. The saved file holds
// what was meant.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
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
  for (let i = 0; i < 20 && fs.readFileSync(file, "utf8") !== text; i++) {
    await main.keyboard.down("Control");
    await main.keyboard.press("z");
    await main.keyboard.up("Control");
    await new Promise((r) => setTimeout(r, 150));
  }
  await saved(file, text);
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
