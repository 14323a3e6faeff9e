// The application frame in the real program, driven with the mouse and keyboard: the start, the
// tabs and the split view, further windows, and what a close does with unsaved drafts.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, startApp, startWithMain, waitFor } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QUORIN_SCREENSHOTS;

const state = (page, pick) => page.evaluate(`(${pick})(window.__QUORIN_TEST__.store.getState())`);
const lastSegment = (p) => p.slice(p.lastIndexOf("/") + 1);
const tabTitles = (page) => page.$$eval(".jq-tab .jq-tab__title", (els) => els.map((e) => e.textContent));
const ready = (page) =>
  waitFor("the tree in the store", () => page.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));

async function tabBox(page, title) {
  const handle = await waitFor(`the tab ${title}`, async () => {
    for (const tab of await page.$$(".jq-tab")) {
      if ((await tab.$eval(".jq-tab__title", (e) => e.textContent)) === title) return tab;
    }
    return null;
  });
  return handle.boundingBox();
}

/** Opens a note by clicking its row in the notes list shown now. */
async function clickRow(page, text) {
  const row = await waitFor(`the row ${text}`, async () => {
    for (const el of await page.$$(".jqv-notes button")) if ((await el.$eval(".jqv-note-title", (e) => e.textContent)) === text) return el;
    return null;
  });
  await row.click();
}

/** Opens a notebook's page as the sidebar would. */
async function openNotebook(page, name) {
  await page.evaluate((n) => window.__QUORIN_TEST__.store.select({ notebook: n }), name);
}

async function tabMenu(page, title, entry) {
  const box = await tabBox(page, title);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
  const item = await waitFor(`the menu entry ${entry}`, async () => {
    for (const el of await page.$$(".jq-context-menu__item")) if ((await el.evaluate((e) => e.textContent)) === entry) return el;
    return null;
  });
  await item.click();
}

test("a cold start lists the sample tree into the store and shows one home tab in Chinese glyphs; a stored en gives English", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const listed = (await app.invoke(main, "list_notebooks")).value;
    assert.deepEqual(await state(main, (s) => s.notebooks), listed);
    assert.deepEqual(await state(main, (s) => [...s.expandedNotebooks]), listed.map((nb) => nb.id));
    await waitFor("the home tab", async () => (await tabTitles(main)).join() === "笔记");
    assert.equal(await main.$(".jq-banner"), null);
    await main.setViewport({ width: 900, height: 560 });
    if (shots) await main.screenshot({ path: path.join(shots, "start.png") });

    // The glyphs of the tab's title come from a CJK face, not from a fallback box.
    const cdp = await main.createCDPSession();
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: ".jq-tab__title" });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    assert.ok(fonts.some((f) => /CJK/.test(f.familyName) && f.glyphCount === 2), JSON.stringify(fonts));

    await main.evaluate(() => localStorage.setItem("quorinnote-editor.language", "en"));
    await main.reload();
    await ready(main);
    await waitFor("the English home tab", async () => (await tabTitles(main)).join() === "Notes");
    assert.equal(await main.evaluate(() => document.documentElement.lang), "en");
    assert.equal(await main.$eval(".jq-detail-search input", (e) => e.placeholder), "Search");
  } finally {
    await app.stop();
  }
});

test("a dark start has its appearance on the document before the first paint", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await main.evaluate(() => localStorage.setItem("quorinnote-editor.appearance.mode", "dark"));
    await main.reload();
    await ready(main);
    // The paint entry is reported once the compositor has shown the frame, which under load can
    // come after the tree reached the store.
    await waitFor("the first paint entry", () => main.evaluate(() => performance.getEntriesByName("first-paint").length > 0));
    const { applied, painted, theme, background } = await main.evaluate(() => ({
      applied: performance.getEntriesByName("jq-appearance-start")[0]?.startTime ?? null,
      painted: performance.getEntriesByName("first-paint")[0]?.startTime ?? null,
      theme: document.documentElement.getAttribute("data-theme"),
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.equal(theme, "dark");
    assert.equal(background, "rgb(28, 28, 30)");
    assert.ok(applied !== null && painted !== null && applied <= painted, `appearance at ${applied} ms, first paint at ${painted} ms`);
  } finally {
    await app.stop();
  }
});

test("tabs: 3 px is a click and 4 px a drag, pinning, close all, the split ratio, and a trash behind every tab", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    await openNotebook(main, "开始使用");
    await clickRow(main, "从这里开始");
    await tabBox(main, "从这里开始");
    await main.evaluate(() => window.__QUORIN_TEST__.store.select({ notebook: "开始使用" }));
    await clickRow(main, "编辑与排版示例");
    await waitFor("four tabs", async () => (await tabTitles(main)).length === 4);
    assert.deepEqual(await tabTitles(main), ["笔记", "开始使用", "从这里开始", "编辑与排版示例"]);

    // A press, 3 px of travel and a release activate the tab; 4 px drag it instead.
    const home = await tabBox(main, "笔记");
    await main.mouse.move(home.x + 30, home.y + 15);
    await main.mouse.down();
    await main.mouse.move(home.x + 33, home.y + 15);
    await main.mouse.up();
    await waitFor("home active", async () => (await state(main, (s) => s.selected)) === "workspaceHome");

    const last = await tabBox(main, "编辑与排版示例");
    await main.mouse.move(last.x + 30, last.y + 15);
    await main.mouse.down();
    await main.mouse.move(last.x + 26, last.y + 15);
    assert.equal(await main.$eval(".jq-tab.is-dragging .jq-tab__title", (e) => e.textContent), "编辑与排版示例");
    await main.mouse.move(home.x + 5, home.y + 15, { steps: 4 });
    await main.mouse.up();
    assert.deepEqual(await tabTitles(main), ["编辑与排版示例", "笔记", "开始使用", "从这里开始"]);
    assert.equal(await state(main, (s) => s.selected), "workspaceHome", "a drag does not activate");

    // Pinning moves the tab to the front; close all keeps it.
    await tabMenu(main, "从这里开始", "固定");
    await waitFor("pinned first", async () => (await tabTitles(main))[0] === "从这里开始");
    assert.equal(await main.$eval(".jq-tab", (e) => e.classList.contains("is-pinned")), true);
    assert.equal(await main.$eval(".jq-tab .jq-tab__pin", (e) => getComputedStyle(e).color), "rgb(0, 122, 255)", "the pin in the accent colour");
    await tabMenu(main, "笔记", "全部关闭");
    await waitFor("only the pinned tab", async () => (await tabTitles(main)).join() === "从这里开始");
    await tabMenu(main, "从这里开始", "取消固定");
    await main.evaluate(() => window.__QUORIN_TEST__.store.select({ notebook: "开始使用" }));
    await tabMenu(main, "开始使用", "全部关闭");
    await waitFor("one home tab", async () => (await tabTitles(main)).join() === "笔记");

    // The split: the divider's ratio stops at 0.8 and at 0.2.
    await openNotebook(main, "开始使用");
    await clickRow(main, "从这里开始");
    await tabMenu(main, "从这里开始", "左右分屏");
    await waitFor("the split", () => main.$(".jq-split.is-horizontal"));
    const divider = await (await main.$(".jq-split__divider")).boundingBox();
    await main.mouse.move(divider.x, divider.y + 100);
    await main.mouse.down();
    await main.mouse.move(880, divider.y + 100, { steps: 5 });
    assert.equal(await state(main, (s) => s.split.ratio), 0.8);
    await main.mouse.move(5, divider.y + 100, { steps: 5 });
    await main.mouse.up();
    assert.equal(await state(main, (s) => s.split.ratio), 0.2);
    if (shots) await main.screenshot({ path: path.join(shots, "split.png") });

    // The narrow left pane keeps its active tab in view: 笔记 is brought back with 向左滚动.
    const homeInView = () =>
      main.$$eval(".jq-split__pane:first-child .jq-tab", (tabs) => {
        const strip = tabs[0].parentElement.getBoundingClientRect();
        const r = tabs[0].getBoundingClientRect();
        return r.left >= strip.left - 1 && r.right <= strip.right + 1;
      });
    assert.equal(await homeInView(), false);
    await main.click(".jq-split__pane:first-child .jq-tabbar__scroll-btn[title=向左滚动]");
    await waitFor("笔记 in view", homeInView);
    // Trashing the notebook behind every tab leaves one home tab and no split.
    await tabMenu(main, "笔记", "关闭");
    await waitFor("home closed", async () => !(await tabTitles(main)).includes("笔记"));
    await main.evaluate(() => window.__QUORIN_TEST__.store.deleteNotebook("开始使用"));
    await waitFor("one home tab", async () => (await tabTitles(main)).join() === "笔记");
    assert.equal(await main.$(".jq-split"), null);
    assert.match(await state(main, (s) => s.activeTabId), /^tab-home-/);
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("at 900 px with ten tabs a cut title ends in an ellipsis under its full title; a narrower window keeps the active tab in view", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 1200, height: 760 });
    await ready(main);
    const notes = (await app.invoke(main, "list_notebooks")).value.flatMap(function all(nb) {
      return [...nb.notes.map((n) => n.id), ...nb.children.flatMap(all)];
    });
    for (const note of notes) await main.evaluate((p) => window.__QUORIN_TEST__.store.select({ note: p }), note);
    await waitFor("ten tabs", async () => (await tabTitles(main)).length === 10);
    await sleep(300);
    await main.setViewport({ width: 900, height: 560 });
    await waitFor("the overflow", () => main.$(".jq-tabbar.is-overflow"));
    await sleep(300);
    const bar = await main.evaluate(() => {
      const strip = document.querySelector(".jq-tabbar__strip").getBoundingClientRect();
      const active = document.querySelector(".jq-tab.is-active").getBoundingClientRect();
      const canvas = document.createElement("canvas").getContext("2d");
      return {
        activeInView: active.left >= strip.left - 1 && active.right <= strip.right + 1,
        buttons: [...document.querySelectorAll(".jq-tabbar__scroll-btn")].map((b) => [b.title, b.disabled]),
        tabs: [...document.querySelectorAll(".jq-tab")].map((tab) => {
          const title = tab.querySelector(".jq-tab__title");
          canvas.font = getComputedStyle(title).font;
          return {
            tooltip: tab.title,
            text: title.textContent,
            cut: title.scrollWidth > title.clientWidth,
            room: title.getBoundingClientRect().width,
            // What the ellipsis needs: the first character and the ellipsis itself.
            need: canvas.measureText(title.textContent[0] + "…").width,
          };
        }),
      };
    });
    if (shots) await main.screenshot({ path: path.join(shots, "tabs-900.png"), clip: { x: 0, y: 0, width: 900, height: 80 } });
    assert.ok(bar.activeInView, "the active tab in view after the window narrowed");
    assert.deepEqual(bar.buttons, [["向左滚动", false], ["向右滚动", true]]);
    assert.ok(bar.tabs.filter((t) => t.cut).length >= 5, JSON.stringify(bar.tabs));
    for (const t of bar.tabs) {
      assert.equal(t.tooltip, t.text, "the tooltip is the full title");
      if (t.cut) assert.ok(t.room + 0.5 >= t.need, `${t.text}: ${t.room} px for a cut title, ${t.need} px needed for a character and the ellipsis`);
    }
  } finally {
    await app.stop();
  }
});

/** What each pane of the split shows: its tabs, the active one, and the text of its page. */
const panes = (page) =>
  page.$$eval(".jq-split__pane", (els) =>
    els.map((p) => ({
      tabs: [...p.querySelectorAll(".jq-tab__title")].map((e) => e.textContent),
      active: p.querySelector(".jq-tab.is-active .jq-tab__title")?.textContent ?? null,
      text: p.querySelector(".jq-split__body")?.innerText ?? "",
    })),
  );

async function clickText(page, selector, text) {
  const el = await waitFor(`${selector} ${text}`, async () => {
    for (const e of await page.$$(selector)) if ((await e.evaluate((x) => x.textContent.trim())) === text) return e;
    return null;
  });
  await el.click();
}

/** Runs an entry of a tree row's menu in the sidebar. */
async function treeMenu(page, rowPath, entry) {
  const row = await waitFor(`the row ${rowPath}`, () => page.$(`.jq-tree-row[data-tree-path="${rowPath}"]`));
  const box = await row.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
  await clickText(page, ".jq-context-menu__item", entry);
}

test("a rename or a move from the sidebar in split view keeps every tab in its pane and every pane on its page", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const rename = (note, title) => async () => {
      await treeMenu(main, note, "重命名");
      await waitFor("the rename prompt", () => main.$(".jq-dialog__input"));
      await main.keyboard.type(title);
      await main.keyboard.press("Enter");
    };
    const move = (note, notebook) => async () => {
      await treeMenu(main, note, "移动笔记…");
      await clickText(main, ".jq-move-dialog__item", notebook);
      await clickText(main, ".jq-dialog__btn", "移动");
    };
    const click = async (box) => main.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const openRow = async (note) => click(await (await waitFor(`the row ${note}`, () => main.$(`.jq-tree-row[data-tree-path="${note}"]`))).boundingBox());
    // The left pane shows 设置, or a pinned note; the right pane the note that changes.
    const leftSettings = async (note) => {
      await clickText(main, ".jq-sidebar__footer button", "设置");
      await openRow(note);
      await tabMenu(main, lastSegment(note), "左右分屏");
      await waitFor("the split", () => main.$(".jq-split"));
      return { tabs: ["笔记", "设置"], active: "设置", shows: "通用设置" };
    };
    const leftPinned = async (note) => {
      await openRow("学习与记录/阅读笔记");
      await tabMenu(main, "阅读笔记", "固定");
      await openRow(note);
      await tabMenu(main, lastSegment(note), "左右分屏");
      await waitFor("the split", () => main.$(".jq-split"));
      await click(await tabBox(main, "阅读笔记"));
      await click(await tabBox(main, lastSegment(note)));
      return { tabs: ["阅读笔记", "笔记"], active: "阅读笔记", shows: "阅读笔记" };
    };
    const cases = [
      { left: leftSettings, note: "开始使用/从这里开始", change: rename, to: "起点", shown: "起点" },
      { left: leftPinned, note: "开始使用/编辑与排版示例", change: rename, to: "排版", shown: "排版" },
      { left: leftSettings, note: "开始使用/图片、公式与资料", change: move, to: "学习与记录", shown: "图片、公式与资料" },
      { left: leftPinned, note: "开始使用/保存、导入与备份", change: move, to: "工作与计划", shown: "保存、导入与备份" },
    ];
    for (const c of cases) {
      const what = `${c.change === rename ? "rename" : "move"} of ${c.note} beside ${c.left === leftSettings ? "设置" : "a pinned note"}`;
      const left = await c.left(c.note);
      assert.equal(await state(main, (s) => s.split?.focusedPane), "secondary", what);
      await c.change(c.note, c.to)();
      await waitFor(`the ${what} in the tree`, async () => !(await main.$(`.jq-tree-row[data-tree-path="${c.note}"]`)));
      await sleep(300);
      const [l, r] = await panes(main);
      assert.deepEqual([l.tabs, l.active], [left.tabs, left.active], what);
      assert.ok(l.text.includes(left.shows), `${what}: the left pane shows ${left.shows}`);
      assert.deepEqual([r.tabs, r.active], [[c.shown], c.shown], what);
      assert.ok(r.text.includes(c.shown), `${what}: the right pane shows the note`);
      if (shots) await main.screenshot({ path: path.join(shots, `split-${cases.indexOf(c)}.png`) });
      // Back to one home tab for the next case.
      await main.evaluate(async () => {
        const store = window.__QUORIN_TEST__.store;
        for (const t of store.getState().tabs) if (t.isPinned) store.toggleTabPin(t.id);
        await store.closeAllTabs();
      });
    }
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("a page opened in a new window; a rename and a language change in one window reach the other", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await openNotebook(main, "学习与记录");
    await clickRow(main, "阅读笔记");
    await tabMenu(main, "阅读笔记", "收藏");
    await waitFor("the favourite", async () => (await state(main, (s) => s.favoriteKeys)).includes("note:学习与记录/阅读笔记"));
    await tabMenu(main, "阅读笔记", "在新窗口打开");
    const label = await waitFor("the new window", async () =>
      (await app.shell(main, "windows.list")).value.find((l) => l !== "main"));
    assert.match(label, /^content-[0-9a-z]+-[0-9a-z]{4}$/);
    const other = await app.page(label);
    await ready(other);
    assert.equal(
      await other.evaluate(() => location.search),
      "?bootstrap=" + encodeURIComponent("note:学习与记录/阅读笔记"),
    );
    await waitFor("the note's tab", async () => (await tabTitles(other)).includes("阅读笔记"));
    assert.deepEqual(await state(other, (s) => s.selected), { note: "学习与记录/阅读笔记" });

    // A rename in the new window: the first window's tab and favourite follow.
    await other.evaluate(() => window.__QUORIN_TEST__.store.renameNote("学习与记录/阅读笔记", "读书笔记"));
    await waitFor("the retargeted tab", async () => (await tabTitles(main)).includes("读书笔记"));
    assert.deepEqual(await state(main, (s) => s.selected), { note: "学习与记录/读书笔记" });
    assert.ok((await state(main, (s) => s.favoriteKeys)).includes("note:学习与记录/读书笔记"));

    // A language change in the first window relabels the second.
    await main.evaluate(() => localStorage.setItem("quorinnote-editor.language", "en"));
    await main.evaluate(() => window.dispatchEvent(new StorageEvent("storage", { key: "quorinnote-editor.language" })));
    await waitFor("the second window in English", async () => (await tabTitles(other)).includes("Notes"));
  } finally {
    await app.stop();
  }
});

/** Types a text at the end of the note the window shows, with the keyboard; resolves with the
 *  draft it left in the window's draft store (not yet saved: autosave waits 600 ms). */
async function typeDraft(page, notePath, typed) {
  await waitFor("the note's editor", () => page.$(".jq-note__content .cm-content[contenteditable=true]"));
  await page.click(".jq-note__content .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await page.keyboard.type(typed);
  return waitFor("the typed draft", () =>
    page.evaluate(
      (p, t) => {
        const drafts = window.__QUORIN_TEST__.drafts;
        drafts.flushPendingEdits();
        const draft = drafts.get(p)?.draft;
        return draft?.endsWith(t) ? draft : null;
      },
      notePath,
      typed,
    ),
  );
}

async function openWindow(app, main, label, page) {
  assert.equal((await app.shell(main, "windows.create", label, { url: "/?bootstrap=" + encodeURIComponent(page) })).ok, true);
  const w = await app.page(label);
  await ready(w);
  return w;
}

const labels = async (app, page) => (await app.shell(page, "windows.list")).value.sort();
const notePath = "工作与计划/每周计划";

test("closing a window writes its draft first; a conflict keeps it open and usable", async () => {
  const { app, main } = await startWithMain();
  const file = () => path.join(app.dataDir, "Notebooks", notePath, "每周计划.md");
  try {
    await ready(main);
    const a = await openWindow(app, main, "content-a", "note:" + notePath);
    const draft = await typeDraft(a, notePath, " Written before the window went.");
    await app.shell(main, "windows.close", "content-a");
    await waitFor("content-a gone", async () => (await labels(app, main)).join() === "main");
    assert.equal(fs.readFileSync(file(), "utf8"), draft);

    const b = await openWindow(app, main, "content-b", "note:" + notePath);
    await typeDraft(b, notePath, " Mine.");
    fs.writeFileSync(file(), "# 每周计划\n\nChanged by another program.\n");
    await app.shell(main, "windows.close", "content-b");
    const shown = await waitFor("the kept-open message", () =>
      b.evaluate(() =>
        [...document.querySelectorAll(".jqv-save-problems [role=alert]")].map((e) => e.textContent).find((t) => t.startsWith("尚未保存")),
      ));
    assert.match(shown, /^尚未保存，窗口保持打开：CONFLICT: /);
    assert.deepEqual(await labels(app, main), ["content-b", "main"]);
    assert.equal(await b.$(".jqv-closing"), null);
    // Still usable: typing reaches the page again.
    await b.click(".jq-detail-search input");
    await b.keyboard.type("plan");
    assert.equal(await state(b, (s) => s.searchText), "plan");
    assert.equal(fs.readFileSync(file(), "utf8"), "# 每周计划\n\nChanged by another program.\n");
  } finally {
    await app.stop();
  }
});

test("a quit where one window fails keeps both open", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const other = await openWindow(app, main, "content-q", "note:" + notePath);
    await typeDraft(other, notePath, " Mine.");
    fs.writeFileSync(path.join(app.dataDir, "Notebooks", notePath, "每周计划.md"), "# 每周计划\n\nTheirs.\n");
    await app.invoke(main, "test_tray_menu", { item: "tray-quit" });
    await waitFor("the failure shown", () => other.$(".jqv-save-problems [role=alert]"));
    await sleep(500);
    assert.deepEqual(await labels(app, main), ["content-q", "main"]);
    for (const page of [main, other]) assert.equal(await page.$(".jqv-closing"), null, "released");
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
  }
});

test("while the closing overlay shows, keys, paste, drops and clicks change nothing", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const w = await openWindow(app, main, "content-o", "workspaceHome");
    // Hold the window's save, as a slow disk would, so the overlay stays.
    await w.evaluate(() => {
      const drafts = window.__QUORIN_TEST__.drafts;
      const flush = drafts.flush.bind(drafts);
      drafts.flush = () => new Promise((resolve, reject) => (window.__release = () => flush().then(resolve, reject)));
    });
    await w.click(".jq-detail-search input");
    await app.shell(main, "windows.close", "content-o");
    await waitFor("the overlay", () => w.$(".jqv-closing"));
    assert.equal(await w.$eval(".jqv-closing", (e) => e.textContent), "正在保存，请稍候…");
    await w.keyboard.type("abc");
    await w.evaluate(() => {
      const input = document.querySelector(".jq-detail-search input");
      const data = new DataTransfer();
      data.setData("text/plain", "pasted");
      input.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      input.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await w.mouse.click(300, 200);
    await clickRowIfAny(w);
    assert.equal(await state(w, (s) => s.searchText), "");
    assert.deepEqual(await state(w, (s) => [s.selected, s.tabs.length]), ["workspaceHome", 1]);
    // The release ends the window: under load it can go before the evaluation's answer comes back.
    await w.evaluate(() => window.__release()).catch(() => null);
    await waitFor("content-o gone", async () => (await labels(app, main)).join() === "main");
  } finally {
    await app.stop();
  }
});

async function clickRowIfAny(page) {
  const box = await page.evaluate(() => {
    const r = document.querySelector(".jqv-notes button")?.getBoundingClientRect();
    return r ? { x: r.x + 10, y: r.y + 5 } : null;
  });
  if (box) await page.mouse.click(box.x, box.y);
}

/** The whole ticks of a window in a trace that starts and ends amid ticks: each one ends with list_trash. */
function wholeTicks(trace, win) {
  const ticks = [];
  let current = null;
  for (const [w, command, p] of trace) {
    if (w !== win) continue;
    if (current) current.push(p ? `${command} ${p}` : command);
    if (command === "list_trash") {
      if (current) ticks.push(current);
      current = [];
    }
  }
  return ticks;
}

test("an idle tick sends the tree, the trash and one read per open note, and draws nothing", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const other = await openWindow(app, main, "content-idle", "workspaceHome");
    // The sample library has nine notes; a tenth makes ten tabs.
    await main.evaluate(() => window.__QUORIN_TEST__.store.createNoteInNotebook("开始使用"));
    const notes = (await app.invoke(main, "list_notebooks")).value.flatMap(function all(nb) {
      return [...nb.notes.map((n) => n.id), ...nb.children.flatMap(all)];
    });
    assert.ok(notes.length >= 10);
    for (const note of notes.slice(0, 10)) await main.evaluate((p) => window.__QUORIN_TEST__.store.select({ note: p }), note);
    await waitFor("ten note tabs", async () => (await state(main, (s) => s.tabs.length)) === 11);
    await sleep(3000);
    await app.invoke(main, "test_command_trace");
    const before = await main.evaluate(() => ({ ...window.__QUORIN_TEST__.renders }));
    // A loaded machine stretches the ticks: gather the trace until two whole ones have gone by.
    const trace = [];
    await waitFor("two whole ticks in each window", async () => {
      await sleep(1000);
      trace.push(...(await app.invoke(main, "test_command_trace")).value);
      return wholeTicks(trace, "main").length >= 2 && wholeTicks(trace, "content-idle").length >= 2;
    }, { timeout: 40000 });
    const after = await main.evaluate(() => ({ ...window.__QUORIN_TEST__.renders }));
    const reads = notes.slice(0, 10).map((p) => `read_note ${p}`).sort();
    for (const tick of wholeTicks(trace, "main")) {
      assert.deepEqual([...tick.slice(0, -2).sort(), ...tick.slice(-2)], [...reads, "list_notebooks", "list_trash"], JSON.stringify(trace));
    }
    // The second window has no note open: its ticks list the tree and the trash only.
    for (const tick of wholeTicks(trace, "content-idle")) assert.deepEqual(tick, ["list_notebooks", "list_trash"]);
    assert.deepEqual(after, before, "no part of the frame drew again");
    await other.evaluate(() => 0);
  } finally {
    await app.stop();
  }
});
