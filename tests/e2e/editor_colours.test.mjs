// The editor's tints in the program's own web view, which drops any colour it cannot parse: inline
// code, a quote, a code block, a done task and a table head are drawn with the theme's colours.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startWithMain, waitFor, selectNote } from "./harness.mjs";

const shots = process.env.QUORIN_SCREENSHOTS;
const NOTE = "开始使用/颜色测试";
const TEXT =
  "# 颜色测试\n\n行内 `代码` 在这里，==高亮的字== 也在\n\n> 引用的话\n\n- [x] 做完的事\n\n```js\nconst a = 1;\n```\n\n| 列1 | 列2 |\n| --- | --- |\n| 甲 | 乙 |\n\n最后一行\n";

let app, main;
after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  const dir = path.join(app.dataDir, "Notebooks", NOTE);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "颜色测试.md"), TEXT);
  await main.setViewport({ width: 1280, height: 800 });
  await selectNote(main, NOTE);
  await waitFor("the table", () => main.$(".jq-note__content .cm-lp-table thead th"));
});

const drawn = () =>
  main.evaluate(() => {
    const style = (selector) => {
      const el = document.querySelector(`.jq-note__content ${selector}`);
      return el ? getComputedStyle(el) : null;
    };
    return {
      code: style(".cm-lp-code")?.backgroundColor,
      quote: style(".cm-line.cm-lp-quote")?.backgroundColor,
      quoteRule: style(".cm-line.cm-lp-quote")?.borderLeftColor,
      block: style(".cm-line.cm-lp-codeblock-line")?.backgroundImage,
      task: style(".cm-lp-task-item.is-checked")?.color,
      head: style(".cm-lp-table thead th")?.backgroundImage,
      mark: style(".cm-lp-mark")?.backgroundColor,
      markInk: style(".cm-lp-mark")?.color,
    };
  });

test("the editor's tints are drawn with the theme's colours in light and dark", async () => {
  // Highlights are light colours in both appearances, so their text stays dark on the dark page.
  for (const [theme, text, markInk] of [
    ["light", "29, 29, 31", "rgb(29, 29, 31)"],
    ["dark", "245, 245, 247", "rgb(31, 35, 40)"],
  ]) {
    await main.evaluate((theme) => document.documentElement.setAttribute("data-theme", theme), theme);
    // The cells fade their background over 0.14 s.
    await new Promise((done) => setTimeout(done, 400));
    const got = await drawn();
    const tint = `rgba\\(${text}, 0\\.\\d+\\)`;
    for (const key of ["code", "quote", "quoteRule", "task"]) assert.match(got[key] ?? "", new RegExp(`^${tint}$`), `${theme} ${key}: ${got[key]}`);
    assert.equal(got.mark, "rgba(255, 242, 168, 0.78)", `${theme} mark`);
    assert.equal(got.markInk, markInk, `${theme} mark text`);
    for (const key of ["block", "head"]) assert.match(got[key] ?? "", new RegExp(tint), `${theme} ${key}: ${got[key]}`);
    if (shots) await main.screenshot({ path: path.join(shots, `editor-colours-${theme}.png`) });
  }
});
