// Tables in the real program's note page, typed into with the keyboard: a table inserted from
// the toolbar's insert menu or with "/表格" takes the typed text in its first body cell, and Tab
// and Shift-Tab move between the cells without losing a key. The saved file holds every key.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startWithMain, waitFor, selectNote } from "./harness.mjs";

const shots = process.env.QUORIN_SCREENSHOTS;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let app, main;

after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  await main.setViewport({ width: 1280, height: 800 });
});

/** A note made on disk and opened; returns its file. */
async function openNote(name, text) {
  const note = `开始使用/${name}`;
  const dir = path.join(app.dataDir, "Notebooks", note);
  const file = path.join(dir, `${name}.md`);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(file, text);
  await selectNote(main, note);
  await waitFor("the note's text", () => main.$$eval(".jq-note__content .cm-line", (ls) => ls.some((l) => l.textContent === "段落二")));
  return file;
}

/** Clicks the middle one of the three empty lines under the line that reads `text`. */
async function clickBetween(text) {
  const at = await main.evaluate((text) => {
    const all = [...document.querySelectorAll(".jq-note__content .cm-line")];
    const r = all[all.findIndex((l) => l.textContent === text) + 2].getBoundingClientRect();
    return { x: r.left + 4, y: r.top + r.height / 2 };
  }, text);
  await main.mouse.click(at.x, at.y);
}

const focusedCell = () => main.evaluate(() => document.activeElement?.closest(".jq-note__content [data-cell]")?.dataset.cell ?? null);

async function typeAcrossCells() {
  await waitFor("the caret in the first body cell", async () => (await focusedCell()) === "1:0", { timeout: 3000 });
  // The caret is drawn there.
  assert.equal(await main.$eval('.jq-note__content [data-cell="1:0"] .cm-editor', (e) => e.classList.contains("cm-focused")), true);
  await main.keyboard.type("键入", { delay: 40 });
  await main.keyboard.press("Tab");
  await main.keyboard.type("二", { delay: 40 });
  await main.keyboard.down("Shift");
  await main.keyboard.press("Tab");
  await main.keyboard.up("Shift");
  await main.keyboard.type("!", { delay: 40 });
}

test("a table inserted from the insert menu takes the typed keys in its first body cell; Tab and Shift-Tab move between cells", async () => {
  const file = await openNote("插入表格", "# 插入表格\n\n段落一\n\n\n\n段落二\n");
  await clickBetween("段落一");
  await main.click('.jq-note .jq-md-tb [title="插入"]');
  const entry = await waitFor("the table entry", async () => {
    for (const el of await main.$$('.jq-md-tb [role="menu"] [role^="menuitem"]')) if ((await el.evaluate((e) => e.textContent)) === "表格") return el;
    return null;
  });
  await entry.click();
  await typeAcrossCells();
  const want = "# 插入表格\n\n段落一\n\n| 列1 | 列2 |\n| --- | --- |\n| 键入! | 二 |\n\n段落二\n";
  await waitFor("the saved file", () => fs.readFileSync(file, "utf8") === want, { timeout: 10000 }).catch(() => {});
  assert.equal(fs.readFileSync(file, "utf8"), want);
  if (shots) await main.screenshot({ path: path.join(shots, "table-inserted-typed.png") });
});

test('"/表格" puts the caret in the first body cell; what is typed fills it, the blank line above stays', async () => {
  const file = await openNote("斜杠表格", "# 斜杠表格\n\n段落一\n\n\n\n段落二\n");
  await clickBetween("段落一");
  await main.keyboard.type("/表格", { delay: 40 });
  await waitFor("the slash menu", () => main.$(".jq-cm-slash-option"));
  // The list takes Enter only a moment after it opens (CodeMirror's guard against a key meant for the text).
  await sleep(200);
  await main.keyboard.press("Enter");
  await typeAcrossCells();
  const want = "# 斜杠表格\n\n段落一\n\n| 列1 | 列2 |\n| --- | --- |\n| 键入! | 二 |\n\n段落二\n";
  await waitFor("the saved file", () => fs.readFileSync(file, "utf8") === want, { timeout: 10000 }).catch(() => {});
  assert.equal(fs.readFileSync(file, "utf8"), want);
});

/** Whether the engine's caret of the focused field shows, sampled every 100 ms for 1.5 s. */
const caretSeen = () =>
  main.evaluate(async () => {
    const seen = new Set();
    for (let i = 0; i < 15; i++) {
      const field = document.activeElement;
      seen.add(getComputedStyle(field.matches(".cm-content") ? field.querySelector(".cm-line") : field).caretColor !== "rgba(0, 0, 0, 0)");
      await new Promise((r) => setTimeout(r, 100));
    }
    return [...seen].sort();
  });

test("the caret of a table cell and of the search box blinks after a key, as the note's caret does", async () => {
  await openNote("光标闪烁", "# 光标闪烁\n\n段落一\n\n| 名称 | 说明 |\n| --- | --- |\n| 苹果 | 红色 |\n\n段落二\n");
  const cell = await waitFor("the grid", () => main.$('.jq-note__content [data-cell="1:1"]'));
  const box = await cell.boundingBox();
  await main.mouse.click(box.x + box.width * 0.8, box.y + box.height / 2);
  await waitFor("the cell's caret", async () => (await focusedCell()) === "1:1", { timeout: 3000 });
  await main.keyboard.press("ArrowLeft");
  assert.deepEqual(await caretSeen(), [false, true], "the cell's caret blinks");
  await main.focus('.jq-detail-search input[type="search"]');
  await main.keyboard.press("ArrowLeft");
  assert.deepEqual(await caretSeen(), [false, true], "the search box's caret blinks");
});
