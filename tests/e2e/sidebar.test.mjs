// The sidebar in the real program: the tree, its menus and dialogs, drag and drop, the filter,
// the resizer and the icon picker, driven with the mouse and checked on disk.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, selectNote, startApp, startWithMain, waitFor } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QUORIN_SCREENSHOTS;
const ready = (page) =>
  waitFor("the tree drawn", () => page.evaluate(() => document.querySelector(".jq-tree .jq-tree-row") !== null));
const state = (page, pick) => page.evaluate(`(${pick})(window.__QUORIN_TEST__.store.getState())`);
const refresh = (page) => page.evaluate(() => window.__QUORIN_TEST__.store.refresh());
const root = async (app, page) => (await app.invoke(page, "library_root_path")).value;
const readJson = (file) => JSON.parse(fs.readFileSync(file, "utf8"));

/** The centre of a tree row, or a point at `fraction` of its height. */
async function rowPoint(page, rowPath, fraction = 0.5) {
  return waitFor(`the row ${rowPath}`, () =>
    page.evaluate(
      (p, f) => {
        const row = [...document.querySelectorAll(".jq-tree-row")].find((e) => e.getAttribute("data-tree-path") === p);
        if (!row) return null;
        const r = row.getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height * f };
      },
      rowPath,
      fraction,
    ),
  );
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 10 });
}

const indicators = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".is-drop-before, .is-drop-after, .is-drop-into")].map((e) => e.getAttribute("data-tree-path")));

async function menuEntry(page, label) {
  return waitFor(`the menu entry ${label}`, async () => {
    for (const item of await page.$$(".jq-context-menu__item")) {
      if ((await item.evaluate((e) => e.querySelector(".jq-context-menu__label")?.textContent)) === label) return item;
    }
    return null;
  });
}

async function openMenu(page, rowPath) {
  const p = await rowPoint(page, rowPath);
  await page.mouse.click(p.x, p.y, { button: "right" });
  await waitFor("the menu", () => page.$(".jq-context-menu"));
}

const topNames = async (app, page) => (await app.invoke(page, "list_notebooks")).value.map((nb) => nb.name);

/** Trashes the sample library, so the window starts with no notebook. */
async function emptyLibrary(app, page) {
  for (const nb of (await app.invoke(page, "list_notebooks")).value) await app.invoke(page, "move_notebook_to_trash", { path: nb.id });
  await refresh(page);
}

async function makeTree(app, page, layout) {
  for (const [name, notes, children = []] of layout) {
    const nb = (await app.invoke(page, "create_notebook", { preferredName: name, parentPath: null })).value;
    for (const n of notes) await app.invoke(page, "create_note", { notebookPath: nb, title: n });
    for (const child of children) await app.invoke(page, "create_notebook", { preferredName: child, parentPath: nb });
  }
  await refresh(page);
  await page.evaluate(() => {
    const store = window.__QUORIN_TEST__.store;
    for (const nb of store.getState().notebooks) if (!store.getState().expandedNotebooks.has(nb.id)) store.toggleNotebook(nb.id);
  });
}

test("with no notebook, 新建笔记 makes a notebook and a note, shows it and offers its name; the next is 未命名笔记 2", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    await emptyLibrary(app, main);
    await (await main.$(".jq-new-note")).click();
    const input = await waitFor("the rename prompt", () => main.$(".jq-dialog input"));
    assert.equal(await input.evaluate((e) => e.value), "未命名笔记");
    const notebooks = (await app.invoke(main, "list_notebooks")).value;
    assert.deepEqual(notebooks.map((nb) => [nb.name, nb.notes.map((n) => n.title)]), [["新建笔记本", ["未命名笔记"]]]);
    assert.deepEqual(await state(main, (s) => s.selected), { note: notebooks[0].notes[0].id });
    await main.keyboard.press("Escape");
    await waitFor("the prompt closed", async () => (await main.$(".jq-dialog")) === null);

    await (await main.$(".jq-new-note")).click();
    const second = await waitFor("the second prompt", () => main.$(".jq-dialog input"));
    assert.equal(await second.evaluate((e) => e.value), "未命名笔记 2");
    // A name with spaces around it is sent without them.
    await second.click({ clickCount: 3 });
    await main.keyboard.type("  Plans  ");
    await main.keyboard.press("Enter");
    await waitFor("the renamed note", async () => (await topNames(app, main)) && (await app.invoke(main, "list_notebooks")).value[0].notes.some((n) => n.title === "Plans"));
    await rowPoint(main, "新建笔记本/Plans");
  } finally {
    await app.stop();
  }
});

test("drag and drop: a note onto another notebook's row; a small move is a click; a notebook over its parent drops nothing", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 1100, height: 800 });
    await ready(main);
    await emptyLibrary(app, main);
    await makeTree(app, main, [["Src", ["One", "Two"], ["Child"]], ["Dst", ["Three"]]]);
    const library = await root(app, main);
    // What a drop reads: every row carries its kind, path, title and the path it lies in.
    await rowPoint(main, "Src/Child");
    const targets = await main.evaluate(() =>
      ["Src", "Src/Child", "Src/One"].map((p) => {
        const row = document.querySelector(`.jq-tree-row[data-tree-path="${p}"]`);
        return Object.fromEntries([...row.attributes].filter((a) => /^data-(jq-)?tree-/.test(a.name)).map((a) => [a.name, a.value]));
      }),
    );
    const target = (kind, p, title, extra) => ({ "data-jq-tree-target": "true", "data-tree-kind": kind, "data-tree-path": p, "data-tree-title": title, ...extra });
    assert.deepEqual(targets, [
      target("notebook", "Src", "Src", {}),
      target("notebook", "Src/Child", "Child", { "data-tree-parent-path": "Src" }),
      target("note", "Src/One", "One", { "data-tree-notebook-path": "Src" }),
    ]);

    await drag(main, await rowPoint(main, "Src/One"), await rowPoint(main, "Dst"));
    assert.deepEqual(await indicators(main), ["Dst"]);
    assert.equal(await main.evaluate(() => document.body.classList.contains("jq-tree-dragging")), true);
    await main.mouse.up();
    await waitFor("the note moved", async () => fs.existsSync(path.join(library, "Dst", "One")));
    assert.equal(fs.existsSync(path.join(library, "Src", "One")), false);
    // The order is written right after the move.
    const dstNotes = async () => (await app.invoke(main, "list_notebooks")).value.find((nb) => nb.name === "Dst").notes.map((n) => n.title).join();
    await waitFor("One at the end of Dst", async () => (await dstNotes()) === "Three,One", { timeout: 5000 }).catch(async () =>
      assert.equal(await dstNotes(), "Three,One"),
    );
    assert.deepEqual(await indicators(main), []);
    assert.equal(await main.evaluate(() => document.body.classList.contains("jq-tree-dragging")), false);
    // The release was the drag's: the row under it was not selected.
    assert.notDeepEqual(await state(main, (s) => s.selected), { notebook: "Dst" });

    // Under 5 px the press stays a click and selects the row (once the tree shows the move, so
    // the row is where it will stay).
    await waitFor("the moved row gone from Src", () =>
      main.evaluate(() => !document.querySelector('.jq-tree-row[data-tree-path="Src/One"]')));
    const two = await rowPoint(main, "Src/Two");
    await drag(main, two, { x: two.x + 3, y: two.y + 2 });
    assert.deepEqual(await indicators(main), []);
    await main.mouse.up();
    await waitFor("the note selected", async () => JSON.stringify(await state(main, (s) => s.selected)) === JSON.stringify({ note: "Src/Two" }));
    assert.equal(fs.existsSync(path.join(library, "Src", "Two")), true);

    // A notebook over its own parent's middle: no indicator, and its release drops nothing.
    await drag(main, await rowPoint(main, "Src/Child"), await rowPoint(main, "Src"));
    assert.deepEqual(await indicators(main), []);
    // Over another notebook's middle it shows "into"; over a note row nothing.
    await main.mouse.move(...Object.values(await rowPoint(main, "Dst")), { steps: 4 });
    assert.deepEqual(await indicators(main), ["Dst"]);
    await main.mouse.move(...Object.values(await rowPoint(main, "Src/Two")), { steps: 4 });
    assert.deepEqual(await indicators(main), []);
    await main.mouse.move(...Object.values(await rowPoint(main, "Src")), { steps: 4 });
    await main.mouse.up();
    await sleep(400);
    assert.equal(fs.existsSync(path.join(library, "Src", "Child")), true);
    if (shots) await main.screenshot({ path: path.join(shots, "sidebar-drag.png") });
  } finally {
    await app.stop();
  }
});

test("reordering notebooks by drag and by 上移 / 下移 writes the order and survives a restart", async () => {
  let app = await startApp();
  const home = app.home;
  let main = await app.page("main");
  try {
    await main.setViewport({ width: 1100, height: 800 });
    await ready(main);
    await emptyLibrary(app, main);
    await makeTree(app, main, [["A", []], ["B", []], ["C", []]]);
    const library = await root(app, main);

    await drag(main, await rowPoint(main, "C"), await rowPoint(main, "A", 0.05));
    assert.deepEqual(await indicators(main), ["A"]);
    await main.mouse.up();
    await waitFor("C first", async () => (await topNames(app, main)).join() === "C,A,B");
    // The menu works on the tree as the window shows it: wait for the window's refresh.
    await waitFor("C first in the window", async () => (await state(main, (s) => s.notebooks.map((nb) => nb.name).join())) === "C,A,B");

    await openMenu(main, "A");
    await (await menuEntry(main, "下移")).click();
    await waitFor("A after B", async () => (await topNames(app, main)).join() === "C,B,A");
    await waitFor("A after B in the window", async () => (await state(main, (s) => s.notebooks.map((nb) => nb.name).join())) === "C,B,A");
    await openMenu(main, "C");
    const up = await menuEntry(main, "上移");
    assert.equal(await up.evaluate((e) => e.getAttribute("aria-disabled")), "true");
    await main.keyboard.press("Escape");
    assert.deepEqual(readJson(path.join(library, ".order.json")).notebooks.slice(-3), ["C", "B", "A"]);
  } finally {
    app.ownHome = false;
    await app.stop();
  }
  app = await startApp({ home });
  try {
    main = await app.page("main");
    await ready(main);
    const drawn = await waitFor("three rows", async () => {
      const rows = await main.$$eval(".jq-tree-row.is-notebook", (rs) =>
        rs.sort((a, b) => a.getBoundingClientRect().y - b.getBoundingClientRect().y).map((r) => r.getAttribute("data-tree-path")),
      );
      return rows.length >= 3 ? rows : null;
    });
    assert.deepEqual(drawn.slice(-3), ["C", "B", "A"]);
  } finally {
    app.ownHome = true;
    await app.stop();
  }
});

test("the filter: letter case, a direct child's note keeps its parent, a match two levels down is hidden", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await emptyLibrary(app, main);
    await makeTree(app, main, [["Work", ["Plan"], ["Projects"]], ["Home", ["Milk"]]]);
    const projects = "Work/Projects";
    const deep = (await app.invoke(main, "create_notebook", { preferredName: "Deep", parentPath: projects })).value;
    await app.invoke(main, "create_note", { notebookPath: projects, title: "Roadmap" });
    await app.invoke(main, "create_note", { notebookPath: deep, title: "Secret" });
    await refresh(main);
    const search = await main.$(".jq-detail-search input");
    const rows = () =>
      main.$$eval(".jq-tree-row", (rs) =>
        rs.sort((a, b) => a.getBoundingClientRect().y - b.getBoundingClientRect().y).map((r) => r.querySelector(".jq-sidebar-row__title").textContent),
      );
    const filter = async (text, expected) => {
      await search.click({ clickCount: 3 });
      await main.keyboard.press("Backspace");
      if (text) await main.keyboard.type(text);
      await waitFor(`the rows for "${text}"`, async () => JSON.stringify(await rows()) === JSON.stringify(expected), { timeout: 5000 }).catch(async (e) => {
        assert.deepEqual(await rows(), expected, String(e));
      });
    };
    await filter("work", ["Work"]);
    await filter("road", ["Work", "Projects", "Roadmap"]);
    await filter("secret", []);
    await filter("MILK", ["Home", "Milk"]);
    // A note made by another program shows with the next tick, unasked.
    const eggs = path.join(await root(app, main), "Home", "Eggs");
    fs.mkdirSync(eggs, { recursive: true });
    fs.writeFileSync(path.join(eggs, "Eggs.md"), "# Eggs\n");
    await search.click({ clickCount: 3 });
    await main.keyboard.press("Backspace");
    await main.keyboard.type("eggs");
    await waitFor("the note made outside", async () => JSON.stringify(await rows()) === JSON.stringify(["Home", "Eggs"]), { timeout: 15000 });
  } finally {
    await app.stop();
  }
});

test("a modal dialog keeps the focus: Tab and Shift-Tab go round its controls and never reach the page", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const note = "开始使用/从这里开始";
    const DIALOG = ".jq-dialog-backdrop, dialog[open]";
    // The focused control of the open dialog by its text or label (a field as "input"), or where else it is.
    const focused = () =>
      main.evaluate((sel) => {
        const el = document.activeElement;
        if (!el?.closest(sel)) return `outside the dialog: ${el?.tagName} ${el?.className}`;
        return el.tagName === "INPUT" ? "input" : el.getAttribute("aria-label") ?? el.textContent.trim();
      }, DIALOG);
    const stops = () =>
      main.$$eval(`:is(${DIALOG}) :is(button, input):not(:disabled)`, (els) =>
        els
          .filter((e) => e.getClientRects().length > 0)
          .map((e) => (e.tagName === "INPUT" ? "input" : e.getAttribute("aria-label") ?? e.textContent.trim())),
      );
    const press = async (back) => {
      if (back) await main.keyboard.down("Shift");
      await main.keyboard.press("Tab");
      if (back) await main.keyboard.up("Shift");
      return focused();
    };
    const fromTree = (entry) => async () => {
      await openMenu(main, note);
      await (await menuEntry(main, entry)).click();
    };
    const imageDialog = async () => {
      await selectNote(main, note);
      await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content"));
      await main.click(".jq-note__content .cm-content");
      await (await waitFor("插入", () => main.$('.jq-note .jq-md-tb [title="插入"]'))).click();
      await (await waitFor("图片 in 插入", async () => {
        for (const el of await main.$$('.jq-md-tb [role="menu"] [role^="menuitem"]')) if ((await el.evaluate((e) => e.textContent)).startsWith("图片")) return el;
        return null;
      })).click();
    };
    const dialogs = [
      { name: "删除笔记", open: fromTree("删除笔记") },
      { name: "重命名", open: fromTree("重命名") },
      { name: "移动笔记…", open: fromTree("移动笔记…") },
      { name: "the image dialog", open: imageDialog },
    ];
    for (const { name, open } of dialogs) {
      await open();
      await waitFor(`${name} open`, () => main.$(DIALOG));
      // The focus starts inside the dialog: the move dialog on its chosen notebook.
      const initial = await waitFor(`${name}: the focus inside`, async () => {
        const at = await focused();
        return at.startsWith("outside") ? null : at;
      }, { timeout: 2000 }).catch(() => focused());
      assert.ok(!initial.startsWith("outside"), `${name}: the focus starts inside the dialog (${initial})`);
      if (name === "移动笔记…") assert.equal(await main.evaluate(() => document.activeElement.classList.contains("is-selected")), true);
      const order = await stops();
      assert.ok(order.length >= 2, name);
      // Round the dialog once forward and once back: every step lands on the next control in turn.
      const start = order.indexOf(await press(false));
      assert.ok(start >= 0, `${name}: the first Tab stays in the dialog`);
      for (let i = 1; i <= order.length; i++) assert.equal(await press(false), order[(start + i) % order.length], `${name}: Tab ${i}`);
      for (let i = 1; i <= order.length; i++) {
        assert.equal(await press(true), order[(start - i + 2 * order.length) % order.length], `${name}: Shift-Tab ${i}`);
      }
      if (name === "删除笔记") {
        // Enter on 取消, once Tab has reached it, cancels.
        while ((await focused()) !== "取消") await press(false);
        await main.keyboard.press("Enter");
      } else {
        await main.keyboard.press("Escape");
      }
      await waitFor(`${name} closed`, async () => !(await main.$(DIALOG)));
    }
    assert.equal((await app.invoke(main, "list_notebooks")).value[0].notes[0].id, note, "every dialog was cancelled");
    assert.deepEqual((await app.invoke(main, "list_trash")).value, []);
  } finally {
    await app.stop();
  }
});

test("the resizer clamps to 200–360 and the width survives a reload; collapsing leaves the 56 px rail", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    const width = () => main.$eval(".jq-sidebar", (e) => e.getBoundingClientRect().width);
    const handle = async () => {
      const r = await main.$eval(".jq-sidebar__resizer", (e) => {
        const b = e.getBoundingClientRect();
        return { x: b.x + b.width / 2, y: b.y + 200 };
      });
      return r;
    };
    let h = await handle();
    await drag(main, h, { x: h.x + 600, y: h.y });
    await main.mouse.up();
    assert.equal(await width(), 360);
    h = await handle();
    await drag(main, h, { x: h.x - 400, y: h.y });
    await main.mouse.up();
    assert.equal(await width(), 200);
    h = await handle();
    await drag(main, h, { x: h.x + 57.4, y: h.y });
    await main.mouse.up();
    await sleep(200);
    assert.equal(await main.evaluate(() => localStorage.getItem("jq.sidebarWidth")), "257");
    await main.reload();
    await ready(main);
    await sleep(300);
    assert.equal(await width(), 257);

    await (await main.$(".jq-sidebar__traffic-btn")).click();
    await sleep(400);
    assert.equal(await width(), 56);
    assert.equal(await main.$(".jq-sidebar__resizer"), null);
    assert.equal(await main.$(".jq-tree"), null);
    if (shots) await main.screenshot({ path: path.join(shots, "sidebar-collapsed.png") });
    await (await main.$(".jq-sidebar__traffic-btn")).click();
    await sleep(400);
    assert.equal(await width(), 257);
  } finally {
    await app.stop();
  }
});

test("at the largest interface font size the tree's rows are as tall as their type and follow each other, and the size reads on one line", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const rows = () =>
      main.evaluate(() =>
        [...document.querySelectorAll(".jq-tree-row")]
          .map((row) => {
            const title = row.querySelector(".jq-sidebar-row__title");
            const s = getComputedStyle(title);
            return { top: row.getBoundingClientRect().top, height: row.getBoundingClientRect().height, font: parseFloat(s.fontSize), line: parseFloat(s.lineHeight) };
          })
          .sort((a, b) => a.top - b.top),
      );
    assert.deepEqual(new Set((await rows()).map((r) => [r.height, r.font, r.line].join())), new Set(["30,13,16"]));

    await (await main.waitForSelector(".jq-sidebar__footer .jq-sidebar-row:last-child")).click();
    const slider = await main.waitForSelector("#jqv-font-size");
    await slider.focus();
    await main.keyboard.press("End");
    await waitFor("the font size applied", async () => (await rows())[0]?.font === 20);
    const drawn = await rows();
    assert.ok(drawn.length >= 5, `${drawn.length} rows`);
    for (const [i, r] of drawn.entries()) {
      assert.ok(r.line >= 1.15 * r.font, `row ${i}: line height ${r.line} for ${r.font} px type`);
      assert.equal(r.height, 14 + r.line, `row ${i}`);
      if (i > 0) assert.equal(r.top - drawn[i - 1].top, r.height, `row ${i} follows the one above`);
    }
    const value = await main.$eval(".jqv-settings__font output", (e) => ({ text: e.textContent, height: e.getBoundingClientRect().height, font: parseFloat(getComputedStyle(e).fontSize) }));
    assert.equal(value.text, "20 pt");
    assert.ok(value.height < 2 * value.font, `the value is ${value.height} px high at ${value.font} px`);
    if (shots) await main.screenshot({ path: path.join(shots, "sidebar-font-20.png") });
  } finally {
    await app.stop();
  }
});

test("the icon picker stores a built-in id, and an uploaded 3000 × 3000 PNG as a PNG data URL within 128 × 128", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    await emptyLibrary(app, main);
    await makeTree(app, main, [["Icons", ["Face"]]]);
    const library = await root(app, main);

    await openMenu(main, "Icons");
    await (await menuEntry(main, "更改图标…")).click();
    const star = await waitFor("the star", () => main.$('.jq-icon-picker__cell[title="星星"]'));
    const marked = () => main.$$eval(".jq-icon-picker__cell", (cells) => [cells.length, ...cells.filter((c) => c.classList.contains("is-on")).map((c) => c.title)]);
    // A new notebook's icon is the alias "folder.fill": no cell is marked.
    assert.deepEqual(await marked(), [25]);
    if (shots) await main.screenshot({ path: path.join(shots, "sidebar-icon-picker.png") });
    await star.click();
    await waitFor("the notebook's icon", () => readJson(path.join(library, "Icons", ".notebook.json")).icon === "star");
    assert.equal(readJson(path.join(library, "Icons", ".notebook.json")).colorHex, null);
    await waitFor("the picker closed", async () => (await main.$(".jq-icon-picker")) === null);
    await waitFor("the star in the tree", () => main.evaluate(() => window.__QUORIN_TEST__.store.getState().notebooks.some((nb) => nb.icon === "star")));
    await openMenu(main, "Icons");
    await (await menuEntry(main, "更改图标…")).click();
    await waitFor("the picker", () => main.$(".jq-icon-picker"));
    assert.deepEqual(await marked(), [25, "星星"]);
    await main.keyboard.press("Escape");
    await waitFor("the picker closed", async () => (await main.$(".jq-icon-picker")) === null);

    const png = await main.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 3000;
      c.height = 3000;
      const g = c.getContext("2d");
      g.fillStyle = "#c33";
      g.fillRect(0, 0, 3000, 3000);
      return c.toDataURL("image/png").split(",")[1];
    });
    const file = path.join(app.home, "big.png");
    fs.writeFileSync(file, Buffer.from(png, "base64"));
    await openMenu(main, "Icons/Face");
    await (await menuEntry(main, "更改图标…")).click();
    await waitFor("the picker", () => main.$(".jq-icon-picker"));
    await (await main.$('.jq-icon-picker input[type="file"]')).uploadFile(file);
    const meta = path.join(library, "Icons", "Face", ".note.json");
    const icon = await waitFor("the uploaded icon", () => {
      const value = fs.existsSync(meta) ? readJson(meta).icon : "";
      return value.startsWith("data:") ? value : null;
    });
    assert.match(icon, /^data:image\/png;base64,/);
    const size = await main.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, icon);
    assert.deepEqual(size, [128, 128]);
    assert.equal(await main.$(".jq-icon-picker"), null);
    await waitFor("the image in the row", () => main.$('.jq-tree-row[data-tree-path="Icons/Face"] img.jq-lib-icon--image'));
  } finally {
    await app.stop();
  }
});

test("导入 › Markdown 文件… from a notebook's menu imports into it and the footer says so", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    await emptyLibrary(app, main);
    await makeTree(app, main, [["Inbox", []]]);
    const file = path.join(app.home, "Imported note.md");
    fs.writeFileSync(file, "# Imported note\n\nText.\n");

    await openMenu(main, "Inbox");
    const entry = await menuEntry(main, "导入");
    const box = await entry.boundingBox();
    await main.mouse.move(box.x + 20, box.y + box.height / 2);
    await (await menuEntry(main, "Markdown 文件…")).click();
    await waitFor("the open dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: file })).value === 1);
    const line = await waitFor("the footer line", () => main.$(".jq-sidebar__transfer[role=status]"));
    await waitFor("the message", async () => /^已导入 1 篇笔记到「/.test(await line.evaluate((e) => e.textContent)));
    const inbox = (await app.invoke(main, "list_notebooks")).value.find((nb) => nb.name === "Inbox");
    const imported = [...inbox.notes, ...inbox.children.flatMap((c) => c.notes)];
    assert.equal(imported.length, 1);

    // 删除笔记 asks first, then moves the note to the trash.
    await waitFor("the imported row", () => main.evaluate(() => window.__QUORIN_TEST__.store.getState().notebooks.length > 0));
    await main.evaluate(() => {
      const store = window.__QUORIN_TEST__.store;
      const walk = (list) => list.flatMap((nb) => [nb.id, ...walk(nb.children)]);
      for (const id of walk(store.getState().notebooks)) if (!store.getState().expandedNotebooks.has(id)) store.toggleNotebook(id);
    });
    const trashed = (await app.invoke(main, "list_trash")).value.length;
    await openMenu(main, imported[0].id);
    await (await menuEntry(main, "删除笔记")).click();
    const dialog = await waitFor("the confirmation", () => main.$(".jq-dialog"));
    assert.equal(await dialog.$eval(".jq-dialog__message", (e) => e.textContent), `确定将「${imported[0].title}」移到回收站？`);
    await (await dialog.$(".jq-dialog__btn.is-danger")).click();
    await waitFor("the note in the trash", async () => (await app.invoke(main, "list_trash")).value.length === trashed + 1);
    await waitFor("the row gone", async () => (await main.$(`.jq-tree-row[data-tree-path="${imported[0].id}"]`)) === null);
  } finally {
    await app.stop();
  }
});
