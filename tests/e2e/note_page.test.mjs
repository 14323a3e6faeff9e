// The note page in the real program, typed into with the keyboard: the title line and the rename
// by title, autosave and recovery, changes made outside the program, the version history and the
// reveal of a search hit.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, startApp, startWithMain, waitFor, selectNote } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QUORIN_SCREENSHOTS;
const NOTEBOOK = "工作与计划";

const state = (page, pick) => page.evaluate(`(${pick})(window.__QUORIN_TEST__.store.getState())`);
const ready = (page) =>
  waitFor("the tree in the store", () => page.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
const noteFile = (app, notePath) => path.join(app.dataDir, "Notebooks", notePath, path.basename(notePath) + ".md");
const entryOf = (page, notePath) => page.evaluate((p) => window.__QUORIN_TEST__.drafts.get(p) ?? null, notePath);

/** A note folder made on disk, as another program would leave it. */
function writeNote(app, name, text) {
  const dir = path.join(app.dataDir, "Notebooks", NOTEBOOK, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name + ".md"), text);
  return `${NOTEBOOK}/${name}`;
}

/** Opens a note as the sidebar does and waits for its editor. */
async function openNote(page, notePath) {
  await selectNote(page, notePath);
  await waitFor("the note's editor", () => page.$(".jq-note__content .cm-content"));
  await waitFor("the loaded note", async () => (await state(page, (s) => s.notePath)) === notePath);
}

/** Starts the program at the smallest window, opens a note made with this text, and runs `body`. */
async function atSmallestWindow(name, text, body) {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    const notePath = writeNote(app, name, text);
    await openNote(main, notePath);
    await body(app, main, notePath);
  } finally {
    await app.stop();
  }
}

/** The text of the note's editor as it holds it. */
const editorText = (page) =>
  page.evaluate(() => {
    const lines = [...document.querySelectorAll(".jq-note__content .cm-content .cm-line")];
    return lines.map((l) => l.textContent).join("\n");
  });

/** Puts the cursor at the end of line 1 with the mouse and the keyboard. */
async function toEndOfTitle(page) {
  const line = await page.$(".jq-note__content .cm-content .cm-line");
  const box = await line.boundingBox();
  await page.mouse.click(box.x + box.width - 4, box.y + box.height / 2);
  await page.keyboard.press("End");
}

async function toEndOfNote(page) {
  await page.click(".jq-note__content .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
}

async function trace(app, page) {
  return (await app.invoke(page, "test_command_trace")).value.map(([, c]) => c);
}

async function menuEntry(page, label) {
  const item = await waitFor(`the menu entry ${label}`, async () => {
    for (const el of await page.$$(".jq-context-menu__item")) {
      if ((await el.evaluate((e) => e.querySelector(".jq-context-menu__label")?.textContent ?? e.textContent)) === label) return el;
    }
    return null;
  });
  await item.click();
}

test("line 1: a note without a heading shows its name; a changed title renames it after 900 ms; the old name typed back or a bad title sends nothing", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Plain", "Just the body.\n");
    await openNote(main, notePath);
    await waitFor("the title line", async () => (await editorText(main)).startsWith("Plain\nJust the body."));
    assert.equal(await state(main, (s) => s.noteDraft), "# Plain\nJust the body.\n");
    await waitFor("the title saved", () => fs.readFileSync(noteFile(app, notePath), "utf8") === "# Plain\nJust the body.\n");

    await toEndOfTitle(main);
    await trace(app, main);
    // Typed, then taken back within 900 ms: no rename.
    await main.keyboard.type("X");
    await sleep(400);
    await main.keyboard.press("Backspace");
    await sleep(1400);
    assert.ok(!(await trace(app, main)).includes("rename_note"));

    // ":" and a leading "." are never sent; the banner says why the note keeps its name.
    await main.keyboard.type(":b");
    await sleep(1400);
    assert.equal(await main.$eval(".jq-banner__text", (e) => e.textContent), "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
    await main.keyboard.press("Backspace");
    await main.keyboard.press("Backspace");
    await main.keyboard.press("Home");
    await main.keyboard.type(".");
    await sleep(1400);
    await main.keyboard.press("Backspace");
    await sleep(1400);
    assert.ok(!(await trace(app, main)).includes("rename_note"));

    await main.keyboard.press("End");
    const typedAt = Date.now();
    await main.keyboard.type(" 2");
    const renamed = `${NOTEBOOK}/Plain 2`;
    await waitFor("the renamed note", async () => (await state(main, (s) => s.notePath)) === renamed, { timeout: 5000 });
    const took = Date.now() - typedAt;
    assert.ok(took >= 850, `renamed ${took} ms after the last key`);
    assert.equal((await trace(app, main)).filter((c) => c === "rename_note").length, 1);
    assert.ok(fs.existsSync(noteFile(app, renamed)));
    assert.ok(!fs.existsSync(path.join(app.dataDir, "Notebooks", notePath)));
    await waitFor("the tab renamed", async () =>
      (await main.$$eval(".jq-tab .jq-tab__title", (els) => els.map((e) => e.textContent))).includes("Plain 2"));
    assert.deepEqual(await state(main, (s) => s.tabs.map((t) => t.page.note).filter(Boolean)), [renamed]);
    // The new page shows the same text and goes on typing into the renamed note.
    await toEndOfNote(main);
    await main.keyboard.type(" More.");
    await waitFor("the typing saved", () => fs.readFileSync(noteFile(app, renamed), "utf8") === "# Plain 2\nJust the body.\n More.");
  } finally {
    await app.stop();
  }
});

test("line 1: a title too long for the file system keeps the note's name; the banner says the limit in the interface's language, with the system's text", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Plain", "# Plain\nJust the body.\n");
    await openNote(main, notePath);
    await toEndOfTitle(main);
    // 300 Chinese characters are 900 bytes in UTF-8: the note's "<title>.md" takes 255.
    await main.keyboard.type("长".repeat(300));
    const system = "File name too long (os error 36)";
    const chinese = `名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（${system}）`;
    await waitFor("the banner", async () => (await main.$eval(".jq-banner__text", (e) => e.textContent).catch(() => null)) === chinese, { timeout: 5000 });
    assert.ok(fs.existsSync(noteFile(app, notePath)));

    await main.evaluate(() => localStorage.setItem("quorinnote-editor.language", "en"));
    await main.evaluate(() => window.dispatchEvent(new StorageEvent("storage", { key: "quorinnote-editor.language" })));
    const english = `The name is too long: the file system here allows names of at most 252 bytes, and each Chinese character takes 3 bytes in UTF-8 (${system})`;
    await waitFor("the banner in English", async () => (await main.$eval(".jq-banner__text", (e) => e.textContent)) === english);
    assert.deepEqual(fs.readdirSync(path.join(app.dataDir, "Notebooks", NOTEBOOK)).filter((n) => n.startsWith("Plain") || n.startsWith("长")), ["Plain"]);
  } finally {
    await app.stop();
  }
});

test("line 1: typing on into the body across the rename by title: the editor keeps the focus and its cursor, and the file holds every key", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Typing", "# Typing\n\nBody.\n");
    await openNote(main, notePath);
    await waitFor("the title line", async () => (await editorText(main)).startsWith("Typing\n"));
    await toEndOfTitle(main);
    await main.keyboard.type(" 2");
    await main.keyboard.press("Enter");
    // 40 keys, one every 70 ms: the rename runs about a second after the last title key.
    const keys = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const renamed = `${NOTEBOOK}/Typing 2`;
    let renamedAt = -1;
    for (let i = 0; i < keys.length; i++) {
      await main.keyboard.type(keys[i]);
      if (renamedAt < 0 && (await state(main, (s) => s.notePath)) === renamed) renamedAt = i;
      await sleep(70);
    }
    assert.ok(renamedAt > 0 && renamedAt < keys.length - 5, `renamed after key ${renamedAt}`);
    // After a pause the keys still reach the editor, at its cursor.
    await sleep(1500);
    await main.keyboard.type(" end");
    const want = `# Typing 2\n${keys} end\n\nBody.\n`;
    await waitFor("every key in the file", () => fs.existsSync(noteFile(app, renamed)) && fs.readFileSync(noteFile(app, renamed), "utf8") === want, { timeout: 5000 }).catch(
      () => assert.equal(fs.existsSync(noteFile(app, renamed)) ? fs.readFileSync(noteFile(app, renamed), "utf8") : null, want),
    );
    assert.ok(await main.evaluate(() => !!document.activeElement?.closest(".jq-note__content .cm-content")), "the editor has the focus");
  } finally {
    await app.stop();
  }
});

test("Home, then Enter, on a list or quote line opens an empty line above it and keeps the item whole", async () => {
  const items = ["- item", "1. one", "- [ ] task", "> quote"];
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Keys", "# Keys\n\n" + items.join("\n\n") + "\n");
    await openNote(main, notePath);
    const draft = async () => (await entryOf(main, notePath))?.draft;
    for (const item of items) {
      const before = await draft();
      // The end of the item's line, with the mouse and the keyboard.
      const content = item.replace(/^(?:- \[ \]|-|1\.|>) /, "");
      const box = await waitFor(`the line ${content}`, () =>
        main.evaluate((content) => {
          const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent.endsWith(content));
          const r = line?.getBoundingClientRect();
          return r ? { x: r.right - 4, y: r.top + r.height / 2 } : null;
        }, content),
      );
      await main.mouse.click(box.x, box.y);
      await main.keyboard.press("End");
      await main.keyboard.press("Home");
      await main.keyboard.press("Enter");
      const want = before.replace("\n" + item + "\n", "\n\n" + item + "\n");
      await waitFor(`${item}: the line above`, async () => (await draft()) === want, { timeout: 3000 }).catch(async () =>
        assert.equal(await draft(), want, item),
      );
    }
    const want = "# Keys\n\n" + items.map((i) => "\n" + i).join("\n\n") + "\n";
    await waitFor("the file", () => fs.readFileSync(noteFile(app, notePath), "utf8") === want);
  } finally {
    await app.stop();
  }
});

test("line 1: a title typed just before its tab is left or closed still renames the note, which keeps the typed title", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const tabTitles = () => main.$$eval(".jq-tab .jq-tab__title", (els) => els.map((e) => e.textContent));
    const clickTab = async (title, close = false) => {
      for (const tab of await main.$$(".jq-tab")) {
        if ((await tab.$eval(".jq-tab__title", (e) => e.textContent)) !== title) continue;
        await (close ? (await tab.$(".jq-tab__close")).click() : tab.click());
        return;
      }
      throw new Error(`no tab ${title}`);
    };
    for (const [name, leave] of [["Left", "click"], ["Closed", "close"]]) {
      const notePath = writeNote(app, name, `# ${name}\n\nBody.\n`);
      await openNote(main, notePath);
      await waitFor("the title line", async () => (await editorText(main)).startsWith(`${name}\n`));
      await toEndOfTitle(main);
      await main.keyboard.type(" 2");
      // Well inside the 900 ms after the last key.
      if (leave === "click") await clickTab("笔记");
      else await clickTab(name, true);
      const renamed = `${NOTEBOOK}/${name} 2`;
      await waitFor(`${name}: the renamed note`, () => fs.existsSync(noteFile(app, renamed)), { timeout: 5000 });
      assert.equal(fs.readFileSync(noteFile(app, renamed), "utf8"), `# ${name} 2\n\nBody.\n`);
      assert.ok(!fs.existsSync(path.join(app.dataDir, "Notebooks", notePath)));
      if (leave === "click") await waitFor("the tab renamed", async () => (await tabTitles()).includes(`${name} 2`));
    }
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("line 1: a title typed just before the window closes or the program quits still renames the note on disk", needsTestBuild, async () => {
  for (const [name, end] of [["Closed", "close"], ["Quit", "quit"]]) {
    const { app, main } = await startWithMain();
    try {
      await ready(main);
      const notePath = writeNote(app, name, `# ${name}\n\nBody.\n`);
      await openNote(main, notePath);
      await waitFor("the title line", async () => (await editorText(main)).startsWith(`${name}\n`));
      await toEndOfTitle(main);
      await main.keyboard.type(" 2");
      // Well inside the 900 ms after the last key. The page may answer before the reply reaches it.
      if (end === "close") await app.shell(main, "windows.close").catch(() => null);
      else await app.invoke(main, "test_tray_menu", { item: "tray-quit" }).catch(() => null);
      assert.deepEqual(await app.exited, { code: 0, signal: null }, name);
      const renamed = `${NOTEBOOK}/${name} 2`;
      assert.equal(fs.readFileSync(noteFile(app, renamed), "utf8"), `# ${name} 2\n\nBody.\n`, name);
      assert.ok(!fs.existsSync(path.join(app.dataDir, "Notebooks", notePath)), name);
    } finally {
      await app.stop();
    }
  }
});

test("typed text reaches the file, survives closing and reopening the window, and a kill inside the autosave delay is offered again", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-note-"));
  let app;
  try {
    app = await startApp({ home });
    let main = await app.page("main");
    await ready(main);
    const notePath = `${NOTEBOOK}/每周计划`;
    const disk = fs.readFileSync(noteFile(app, notePath), "utf8");

    assert.equal((await app.shell(main, "windows.create", "content-n", { url: "/?bootstrap=" + encodeURIComponent("note:" + notePath) })).ok, true);
    let win = await app.page("content-n");
    await ready(win);
    await waitFor("the note's editor", () => win.$(".jq-note__content .cm-content"));
    await toEndOfNote(win);
    await win.keyboard.type("Typed in a window.");
    await waitFor("autosave", () => fs.readFileSync(noteFile(app, notePath), "utf8").endsWith("Typed in a window."));
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), disk.replace(/\n*$/, "\n") + "Typed in a window.");
    await waitFor("the saved state", () => win.$(".jq-note-statusbar__dot.is-saved"));
    await app.shell(main, "windows.close", "content-n");
    await waitFor("the window gone", async () => (await app.shell(main, "windows.list")).value.length === 1);
    assert.equal((await app.shell(main, "windows.create", "content-m", { url: "/?bootstrap=" + encodeURIComponent("note:" + notePath) })).ok, true);
    win = await app.page("content-m");
    await ready(win);
    await waitFor("the text again", async () => (await state(win, (s) => s.noteDraft)).endsWith("Typed in a window."));
    await waitFor("the note's editor", () => win.$(".jq-note__content .cm-content"));
    await toEndOfNote(win);
    await waitFor("the editor showing it", async () => (await editorText(win)).includes("Typed in a window."));
    await app.shell(main, "windows.close", "content-m");

    // Typed in the main window and killed 200 ms later, before autosave.
    await openNote(main, notePath);
    await sleep(1500); // the start-up's own storage writes land first
    const saved = fs.readFileSync(noteFile(app, notePath), "utf8");
    await toEndOfNote(main);
    await main.keyboard.type(" Lost?");
    await sleep(200);
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), saved);
    app.proc.kill("SIGKILL");
    await app.exited;
    await app.stop();

    app = await startApp({ home });
    main = await app.page("main");
    await ready(main);
    const entry = await waitFor("the recovered draft", () => entryOf(main, notePath));
    assert.deepEqual([entry.draft, entry.base, entry.error], [saved + " Lost?", saved, "发现上次未保存的草稿"]);
    await waitFor("the problems panel", () => main.$(".jqv-save-problems"));
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), saved);
  } finally {
    if (app) await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test("an outside edit of a clean note shows within 2.5 s; of a note with typed edits it is a conflict and the file stays as it is", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Outside", "# Outside\n\nFirst.\n");
    await openNote(main, notePath);
    await waitFor("the note shown", async () => (await editorText(main)).includes("First."));
    const changedAt = Date.now();
    fs.writeFileSync(noteFile(app, notePath), "# Outside\n\nChanged elsewhere.\n");
    await waitFor("the outside text", async () => (await editorText(main)).includes("Changed elsewhere."), { timeout: 4000 });
    assert.ok(Date.now() - changedAt < 3200, `shown after ${Date.now() - changedAt} ms`);

    await toEndOfNote(main);
    await main.keyboard.type(" Mine.");
    const theirs = "# Outside\n\nTheirs.\n";
    fs.writeFileSync(noteFile(app, notePath), theirs);
    const problem = await waitFor("the conflict in the problems panel", () =>
      main.evaluate(() => document.querySelector(".jqv-save-problems")?.textContent ?? null), { timeout: 6000 });
    assert.match(problem, /CONFLICT|外部修改|已被修改|冲突/);
    await waitFor("the failed state", () => main.$(".jq-note-statusbar__dot.is-error"));
    assert.ok((await editorText(main)).includes(" Mine."));
    assert.equal(await state(main, (s) => s.noteDraft), "# Outside\n\nChanged elsewhere.\n Mine.");
    await sleep(1500);
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), theirs);
  } finally {
    await app.stop();
  }
});

/** Clicks the problems panel's button of that text once it is there (in the problem of that
 *  note, when one is named). */
async function problemButton(page, text, notePath = null) {
  const button = await waitFor(`the button ${text}`, async () =>
    (await page.evaluateHandle((t, p) =>
      [...document.querySelectorAll(".jqv-save-problems button")].find((b) =>
        b.textContent === t && (p === null || b.closest(".jqv-save-problems__item")?.querySelector("strong")?.textContent === p)) ?? null, text, notePath)).asElement(),
    { timeout: 6000 });
  await button.click();
}

/** A note opened, its folder deleted as another program would, then typed into. */
async function typeIntoGone(app, page, name) {
  const notePath = writeNote(app, name, `# ${name}\n\nFirst.\n`);
  await openNote(page, notePath);
  fs.rmSync(path.dirname(noteFile(app, notePath)), { recursive: true });
  await toEndOfNote(page);
  await page.keyboard.type(" Mine.");
  return notePath;
}

test("a note deleted on disk while typed into: its draft copy takes the tab, so later typing and closing the tab reach the copy; a discarded draft's page takes no more typing", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = await typeIntoGone(app, main, "Gone");
    await problemButton(main, "将草稿另存为副本");
    const copy = `${notePath} 冲突副本`;
    await waitFor("the copy in the tab", async () => (await state(main, (s) => s.notePath)) === copy);
    assert.deepEqual(await state(main, (s) => s.tabs.map((t) => t.title)), ["笔记", "Gone 冲突副本"]);
    // The tab names the copy before its page is drawn: click the copy's editor, not the old one.
    await waitFor("the copy's editor", () => main.$eval(".jq-note__content .cm-content .cm-line", (l) => l.textContent === "Gone 冲突副本").catch(() => false));
    await toEndOfNote(main);
    await main.keyboard.type(" Later.");
    await waitFor("the typing in the copy's draft", async () => / Mine\.\s+Later\.$/.test((await entryOf(main, copy))?.draft));
    await main.click(".jq-tab.is-active .jq-tab__close");
    await waitFor("the tab closed", async () => (await state(main, (s) => s.tabs.length)) === 1);
    assert.match(fs.readFileSync(noteFile(app, copy), "utf8"), /^# Gone 冲突副本\n\nFirst\.\s+Mine\.\s+Later\.\s*$/);

    const other = await typeIntoGone(app, main, "Gone too");
    await problemButton(main, "放弃草稿");
    await (await waitFor("the confirmation", () => main.$(".jq-dialog .jq-dialog__btn.is-danger"))).click();
    await waitFor("the draft let go", async () => (await entryOf(main, other)) === null);
    await waitFor("the editor read-only", () => main.$('.jq-note__content .cm-content[aria-readonly="true"]'));
    await main.click(".jq-note__content .cm-content");
    await main.keyboard.type("Lost?");
    assert.ok(!(await editorText(main)).includes("Lost?"));
  } finally {
    await app.stop();
  }
});

// A note that is gone while its page shows it, each way it can go: the page and its status bar
// say so. While its draft is there the page takes the typing into it; once the draft is gone
// too, a key typed into it is refused in plain view, not dropped in silence.
test("a gone note (its file deleted on disk; trashed from another window, then 关闭提示 or 放弃草稿) is named gone in the page and its status bar; it takes keys only while its draft is kept", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    assert.equal((await app.shell(main, "windows.create", "content-t", { url: "/" })).ok, true);
    const other = await app.page("content-t");
    const trashElsewhere = (notePath) => app.invoke(other, "move_note_to_trash", { path: notePath });
    const MISSING_NOTICE = "原笔记已不存在（文件已删除或已移到回收站）。输入仍保留在草稿中，可另存为副本。";
    const DROPPED_NOTICE = "原笔记已不存在（文件已删除或已移到回收站），此页面不再接受输入。";
    const cases = [
      ["its Markdown file deleted on disk", async (notePath) => fs.rmSync(noteFile(app, notePath)), MISSING_NOTICE],
      ["trashed from another window, then 关闭提示", async (notePath) => {
        await trashElsewhere(notePath);
        await problemButton(main, "关闭提示", notePath);
      }, DROPPED_NOTICE],
      ["typed into, trashed from another window, then 放弃草稿", async (notePath) => {
        await toEndOfNote(main);
        await main.keyboard.type(" Unsaved.");
        await trashElsewhere(notePath);
        await problemButton(main, "放弃草稿", notePath);
        await (await waitFor("the confirmation", () => main.$(".jq-dialog .jq-dialog__btn.is-danger"))).click();
      }, DROPPED_NOTICE],
    ];
    for (const [i, [how, makeGone, notice]] of cases.entries()) {
      const notePath = writeNote(app, `Gone ${i}`, `# Gone ${i}\n\nFirst.\n`);
      await openNote(main, notePath);
      await makeGone(notePath);
      const sync = await waitFor(`${how}: the status`, () =>
        main.evaluate(() => {
          const el = document.querySelector(".jq-note-statusbar__sync");
          return el?.querySelector(".is-gone") ? el.textContent : null;
        }), { timeout: 6000 });
      assert.equal(sync, "笔记已不存在", how);
      assert.equal(await waitFor(`${how}: the notice`, () => main.$eval(".jq-note-gone", (e) => e.firstChild.textContent).catch(() => null)), notice, how);
      const before = await editorText(main);
      if (notice === DROPPED_NOTICE) {
        await waitFor(`${how}: the editor read-only`, () => main.$('.jq-note__content .cm-content[aria-readonly="true"]'));
        await main.click(".jq-note__content .cm-content");
        await main.keyboard.type("Lost?");
        assert.equal(await editorText(main), before, how);
      } else {
        await toEndOfNote(main);
        await main.keyboard.type(" Kept.");
        assert.equal(await editorText(main), before + " Kept.", how);
        await waitFor(`${how}: the typing in the draft`, async () => (await entryOf(main, notePath))?.draft.endsWith(" Kept."));
        // The copy is offered in the notice itself too.
        await waitFor(`${how}: the copy offered`, () => main.$(".jq-note-gone .jq-note-gone__copy"));
        await problemButton(main, "放弃草稿", notePath);
        await (await waitFor("the confirmation", () => main.$(".jq-dialog .jq-dialog__btn.is-danger"))).click();
      }
      if (shots) await main.screenshot({ path: path.join(shots, `gone-${i}.png`) });
      await main.click(".jq-tab.is-active .jq-tab__close");
      await waitFor("the tab closed", async () => (await state(main, (s) => s.tabs.length)) === 1);
    }
  } finally {
    await app.stop();
  }
});

/** The problem of that note in the problems panel: its text and its buttons, or null. */
const problemOf = (page, notePath) =>
  page.evaluate((p) => {
    const item = [...document.querySelectorAll(".jqv-save-problems__item")].find((i) => i.querySelector("strong")?.textContent === p);
    return item ? { text: item.textContent, buttons: [...item.querySelectorAll("button")].map((b) => b.textContent) } : null;
  }, notePath);

/** Clicks the tree row of a note or notebook, once the tree lists it. */
async function clickRow(page, rowPath) {
  await page.evaluate(() => window.__QUORIN_TEST__.store.refresh());
  const row = await waitFor(`the row ${rowPath}`, () => page.$(`.jq-tree-row[data-tree-path="${rowPath}"]`));
  await row.click();
}

const clickTab = async (page, title) => {
  const tab = await waitFor(`the tab ${title}`, async () => {
    for (const t of await page.$$(".jq-tab")) if ((await t.evaluate((e) => e.textContent.trim())) === title) return t;
    return null;
  });
  await tab.click();
};

test("a note deleted on disk while typed into locks nothing: tabs, ×, the sidebar, the split's other pane and the panel's buttons work, and its draft stays with the copy offered, not the trash", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const other = writeNote(app, "Other", "# Other\n\nStays.\n");
    const third = writeNote(app, "Third", "# Third\n\nThird.\n");
    await openNote(main, other);
    const notePath = await typeIntoGone(app, main, "Gone");
    const problem = await waitFor("the problem", () => problemOf(main, notePath), { timeout: 8000 });
    // Deleted outside: the trash does not hold it, so only the copy is offered.
    assert.match(problem.text, /原笔记已在应用之外被删除或移走，回收站中没有它。/);
    assert.deepEqual(problem.buttons, ["将草稿另存为副本", "放弃草稿", "关闭提示"]);
    await main.keyboard.type(" More.");
    await waitFor("the typing in the draft", async () => (await entryOf(main, notePath))?.draft.endsWith(" Mine. More."));
    if (shots) await main.screenshot({ path: path.join(shots, "gone-deleted-outside.png") });

    const left = async (how, where) => {
      await waitFor(`${how}: the page left`, async () => JSON.stringify(await state(main, (s) => s.selected)) === JSON.stringify(where));
      assert.equal(await state(main, (s) => s.error), null, how);
      assert.match((await entryOf(main, notePath)).draft, / Mine\. More\.$/, how);
      assert.ok(await problemOf(main, notePath), how);
    };
    await clickTab(main, "Other");
    await left("another tab", { note: other });
    await clickTab(main, "Gone");
    await waitFor("the draft shown again", async () => (await editorText(main)).endsWith(" Mine. More."));
    await (await main.$(".jq-sidebar__footer .jq-sidebar-row")).click();
    await left("the sidebar's 回收站", "trash");
    await clickRow(main, third);
    await left("another note in the tree", { note: third });
    await clickTab(main, "Gone");
    await waitFor("the gone note shown", async () => (await state(main, (s) => s.notePath)) === notePath);
    await main.click(".jq-tab.is-active .jq-tab__close");
    await waitFor("the tab closed", async () => !(await state(main, (s) => s.tabs.some((t) => t.title === "Gone"))));
    assert.equal(await state(main, (s) => s.error), null);

    // In a split, the tabs of either pane answer too.
    await clickRow(main, other);
    await waitFor("Other shown", async () => (await state(main, (s) => s.notePath)) === other);
    await (await main.$(".jq-tab.is-active")).click({ button: "right" });
    await menuEntry(main, "左右分屏");
    await waitFor("the split", () => main.$(".jq-split"));
    await clickTab(main, "Third");
    await left("a tab of the split's other pane", { note: third });
    await clickTab(main, "Other");
    await left("a tab of the split's first pane", { note: other });

    // Its draft becomes a copy from the panel; the folder stays gone, nothing was written there.
    await problemButton(main, "将草稿另存为副本", notePath);
    await waitFor("the copy on disk", () => fs.existsSync(noteFile(app, `${notePath} 冲突副本`)));
    assert.match(fs.readFileSync(noteFile(app, `${notePath} 冲突副本`), "utf8"), / Mine\. More\.\s*$/);
    assert.equal(fs.existsSync(path.dirname(noteFile(app, notePath))), false);
  } finally {
    await app.stop();
  }
});

test("a note trashed elsewhere: 打开回收站 opens the trash, the page takes the note up again once it is restored there, and a page whose draft was dropped takes it up when another window restores it", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    assert.equal((await app.shell(main, "windows.create", "content-t", { url: "/" })).ok, true);
    const elsewhere = await app.page("content-t");
    const notePath = writeNote(app, "Back", "# Back\n\nFirst.\n");
    await openNote(main, notePath);
    await sleep(700);
    await toEndOfNote(main);
    await main.keyboard.type(" Mine.");
    assert.equal((await app.invoke(elsewhere, "move_note_to_trash", { path: notePath })).ok, true);
    const problem = await waitFor("the problem", async () => {
      const p = await problemOf(main, notePath);
      return p?.buttons.includes("打开回收站") ? p : null;
    }, { timeout: 8000 });
    assert.match(problem.text, /可另存副本，或在回收站恢复原笔记。/);
    await problemButton(main, "打开回收站", notePath);
    await waitFor("the trash page", async () => (await state(main, (s) => s.selected)) === "trash");
    const restore = await waitFor("恢复", async () => {
      for (const b of await main.$$(".jq-trash-list button")) if ((await b.evaluate((e) => e.textContent.trim())) === "恢复") return b;
      return null;
    });
    await restore.click();
    await waitFor("restored", () => fs.existsSync(noteFile(app, notePath)));
    await clickTab(main, "Back");
    // Its file is as it was, so the typing is written to it.
    await waitFor("the typing saved", () => fs.readFileSync(noteFile(app, notePath), "utf8").endsWith(" Mine."), { timeout: 8000 });
    await waitFor("the problem gone", async () => (await problemOf(main, notePath)) === null);
    assert.equal(await main.$(".jq-note-gone"), null);

    // Clean, trashed elsewhere, its problem dismissed: the draft leaves and the page is read-only,
    // until another window restores the note.
    assert.equal((await app.invoke(elsewhere, "move_note_to_trash", { path: notePath })).ok, true);
    await problemButton(main, "关闭提示", notePath);
    await waitFor("the editor read-only", () => main.$('.jq-note__content .cm-content[aria-readonly="true"]'));
    const item = (await app.invoke(elsewhere, "list_trash")).value.find((t) => t.originalPath === notePath);
    assert.equal((await app.invoke(elsewhere, "restore_trash_item", { id: item.id })).ok, true);
    await waitFor("the page taking it up", () => main.$('.jq-note__content .cm-content:not([aria-readonly="true"])'), { timeout: 8000 });
    assert.equal(await main.$(".jq-note-gone"), null);
    await toEndOfNote(main);
    await main.keyboard.type(" Again.");
    await waitFor("the new typing saved", () => fs.readFileSync(noteFile(app, notePath), "utf8").endsWith(" Again."), { timeout: 8000 });
  } finally {
    await app.stop();
  }
});

test("a note's file missing for three seconds while keys are typed: the page takes every key into its draft, and the file back with other text meets them as a conflict", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Flaky", "# Flaky\n\nFirst.\n");
    await openNote(main, notePath);
    const file = noteFile(app, notePath);
    const aside = path.join(app.home, "Flaky.md.saving");
    // As an editor saves: the file goes, and comes back a moment later, once with other text and
    // once as it was.
    for (const [round, back] of [["other text", "# Flaky\n\nTheirs.\n"], ["as it was", null]]) {
      await toEndOfNote(main);
      const before = (await entryOf(main, notePath)).draft;
      fs.renameSync(file, aside);
      let noticeSeen = false;
      const watch = setInterval(async () => {
        if (await main.$(".jq-note-gone").catch(() => null)) noticeSeen = true;
      }, 100);
      const keys = round === "as it was" ? " twenty-nine keys, again, ok." : " twenty-nine keys typed here.";
      await main.keyboard.type(keys, { delay: 120 });
      clearInterval(watch);
      assert.equal(keys.length, 29);
      assert.ok(noticeSeen, `${round}: the page said the note is missing while the keys were typed`);
      assert.ok((await editorText(main)).endsWith("\n" + keys), round);
      assert.equal((await entryOf(main, notePath)).draft, before + keys, round);
      if (shots && back) await main.screenshot({ path: path.join(shots, "missing-while-typing.png") });
      if (back) {
        fs.rmSync(aside);
        fs.writeFileSync(file, back);
        const entry = await waitFor(`${round}: the conflict`, async () => {
          const e = await entryOf(main, notePath);
          return e?.external !== undefined && e?.external !== null ? e : null;
        }, { timeout: 8000 });
        assert.equal(entry.external, back);
        assert.equal(entry.error, "CONFLICT: 检测到外部修改，你的编辑仍保留在草稿中");
        await sleep(1500);
        assert.equal(fs.readFileSync(file, "utf8"), back, "the file is not overwritten");
        await problemButton(main, "使用磁盘版本", notePath);
        // Irreversible: the question starts on 取消, and a reflex Enter keeps the draft.
        await waitFor("the question", () => main.$(".jq-dialog"));
        assert.equal(await main.evaluate(() => document.activeElement?.textContent), "取消");
        await main.keyboard.press("Enter");
        await waitFor("the question closed", async () => (await main.$(".jq-dialog")) === null);
        assert.equal((await entryOf(main, notePath)).draft, before + keys);
        await problemButton(main, "使用磁盘版本", notePath);
        await (await waitFor("the confirmation", () => main.$(".jq-dialog .jq-dialog__btn.is-danger"))).click();
        await waitFor("the disk version shown", async () => (await editorText(main)).includes("Theirs."));
      } else {
        fs.renameSync(aside, file);
        await waitFor(`${round}: the typing saved`, () => fs.readFileSync(file, "utf8").endsWith(keys), { timeout: 8000 });
        assert.equal(fs.readFileSync(file, "utf8"), (await entryOf(main, notePath)).draft);
      }
    }
  } finally {
    await app.stop();
  }
});

test("a recovered draft whose note changed while the program was down: the note opens with the draft, its disk text shows in the panel, and every other note opens", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-conflict-"));
  let app;
  try {
    app = await startApp({ home });
    let main = await app.page("main");
    await ready(main);
    const notePath = writeNote(app, "Crash", "# Crash\n\nFirst.\n");
    const other = writeNote(app, "Calm", "# Calm\n\nCalm.\n");
    await openNote(main, notePath);
    await sleep(1500);
    await toEndOfNote(main);
    await main.keyboard.type(" Mine.");
    await sleep(200);
    app.proc.kill("SIGKILL");
    await app.exited;
    await app.stop();
    const theirs = "# Crash\n\nTheirs, while it was down.\n";
    fs.writeFileSync(noteFile(app, notePath), theirs);

    app = await startApp({ home });
    main = await app.page("main");
    await ready(main);
    await waitFor("the recovered draft", () => entryOf(main, notePath));
    await clickRow(main, notePath);
    await waitFor("the note open", async () => (await state(main, (s) => s.notePath)) === notePath);
    await waitFor("its draft shown", async () => (await editorText(main)).endsWith(" Mine."));
    const problem = await waitFor("the conflict", async () => {
      const p = await problemOf(main, notePath);
      return p?.text.includes("CONFLICT:") ? p : null;
    }, { timeout: 8000 });
    assert.ok(problem.buttons.includes("查看磁盘版本"), JSON.stringify(problem.buttons));
    await problemButton(main, "查看磁盘版本", notePath);
    const disk = await waitFor("the disk text", () => main.$eval(".jqv-save-problems__disk", (e) => e.textContent).catch(() => null));
    assert.equal(disk, theirs);
    if (shots) await main.screenshot({ path: path.join(shots, "conflict-compare.png") });
    await clickRow(main, other);
    await waitFor("another note open", async () => (await state(main, (s) => s.notePath)) === other);
    assert.equal(await state(main, (s) => s.error), null);
    await clickRow(main, notePath);
    await waitFor("back on the note", async () => (await editorText(main)).endsWith(" Mine."));
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), theirs);
  } finally {
    if (app) await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test("a large open note unchanged on disk is not sent again on the ticks; changed, it is seen within a tick; closed, it is let go", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const body = "一行文字 held line\n".repeat(2500); // some 50 KB: its answer is held, not sent each tick
    const notePath = writeNote(app, "Held", "# Held\n\nFirst line.\n" + body);
    await openNote(main, notePath);
    await waitFor("the note shown", async () => (await editorText(main)).includes("First line."));
    // Counts the stored answers the page is told to read, and the releases it sends.
    await main.evaluate(() => {
      const transport = window.qt.webChannelTransport;
      const onmessage = transport.onmessage;
      const send = transport.send.bind(transport);
      const watch = (window.__heldWatch = { fetched: 0, released: [] });
      transport.onmessage = (m) => {
        if (String(m.data).includes("/__answer/")) watch.fetched++;
        onmessage.call(transport, m);
      };
      transport.send = (data) => {
        if (String(data).includes('"release"')) watch.released.push(String(data));
        send(data);
      };
    });
    const watched = () => main.evaluate(() => ({ ...window.__heldWatch }));
    const reads = [];
    const ticks = async (n) => {
      const until = reads.length + n;
      await waitFor(`${n} ticks`, async () => {
        await sleep(500);
        for (const [, command, p] of (await app.invoke(main, "test_command_trace")).value)
          if (command === "read_note" && p === notePath) reads.push(p);
        return reads.length >= until;
      }, { timeout: 20000 });
    };
    await app.invoke(main, "test_command_trace");
    await ticks(2);
    assert.equal((await watched()).fetched, 0, "the unchanged note is answered as the one the page holds");

    const changedAt = Date.now();
    fs.writeFileSync(noteFile(app, notePath), "# Held\n\nChanged on disk.\n" + body);
    await waitFor("the outside text", async () => (await editorText(main)).includes("Changed on disk."), { timeout: 4000 });
    assert.ok(Date.now() - changedAt < 3200, `shown after ${Date.now() - changedAt} ms`);
    assert.equal(await entryOf(main, notePath).then((e) => e.base), "# Held\n\nChanged on disk.\n" + body);
    await ticks(2);
    assert.equal((await watched()).fetched, 1, "the changed answer is read once, then held");

    const tab = await state(main, (s) => s.tabs.find((t) => t.page && t.page.note)?.id);
    await main.evaluate((id) => window.__QUORIN_TEST__.store.closeTab(id), tab);
    await waitFor("the closed note let go", async () => (await watched()).released.some((m) => m.includes("Held")), { timeout: 6000 });
  } finally {
    await app.stop();
  }
});

/** Version snapshots as the back end names them, written long enough ago to stand on their own. */
function seedVersions(app, notePath, texts) {
  const dir = path.join(app.dataDir, "Notebooks", notePath, "versions");
  fs.mkdirSync(dir, { recursive: true });
  const old = new Date(Date.now() - 3600e3);
  texts.forEach((text, i) => {
    const file = path.join(dir, `v-20260101-10000${i}-000.md`);
    fs.writeFileSync(file, text);
    fs.utimesSync(file, old, old);
  });
}

async function openHistory(page) {
  await page.click('.jq-title-toggle[aria-label="更多"]');
  await menuEntry(page, "历史版本");
  await waitFor("the history panel", () => page.$(".jq-history"));
}

test("history: newest first, a read-only preview, restore writes the version and keeps the replaced text; a conflict stops the restore", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Versions", "# Versions\n\nNow.\n");
    seedVersions(app, notePath, ["# Versions\n\nOldest.\n", "# Versions\n\nMiddle.\n", "# Versions\n\nNewest.\n"]);
    // The newest written a moment ago, as by an autosave: a save now would keep no version, and
    // the restore must keep the text it replaces all the same.
    const newestFile = path.join(app.dataDir, "Notebooks", notePath, "versions", "v-20260101-100002-000.md");
    fs.utimesSync(newestFile, new Date(), new Date());
    await openNote(main, notePath);
    await openHistory(main);
    await waitFor("the versions", async () => (await main.$$(".jq-history__list > button")).length === 3);
    const times = await main.$$eval(".jq-history__time", (els) => els.map((e) => e.textContent));
    assert.deepEqual([...times].sort().reverse(), times, "newest first");
    await waitFor("the newest preview", () =>
      main.evaluate(() => document.querySelector(".jq-history__body .cm-content")?.textContent.includes("Newest.")));
    if (shots) await main.screenshot({ path: path.join(shots, "history.png") });

    // The preview takes no typing.
    const buttons = await main.$$(".jq-history__list > button");
    await buttons[1].click();
    await waitFor("the middle preview", () =>
      main.evaluate(() => document.querySelector(".jq-history__body .cm-content")?.textContent.includes("Middle.")));
    await main.click(".jq-history__body .cm-content");
    await main.keyboard.type("nope");
    assert.ok(!(await main.$eval(".jq-history__body .cm-content", (e) => e.textContent)).includes("nope"));

    await waitFor("restore enabled", () => main.$eval(".jq-history__restore", (b) => !b.disabled));
    await main.click(".jq-history__restore");
    await waitFor("the panel closed", async () => (await main.$(".jq-history")) === null);
    await waitFor("the version on disk", () => fs.readFileSync(noteFile(app, notePath), "utf8") === "# Versions\n\nMiddle.\n");
    const versions = (await app.invoke(main, "list_note_versions", { path: notePath })).value;
    const newest = (await app.invoke(main, "read_note_version", { path: notePath, versionId: versions[0].id })).value;
    assert.equal(newest, "# Versions\n\nNow.\n", "the replaced text is in history");

    // With a draft that cannot be saved, the restore stops and the draft stays.
    await toEndOfNote(main);
    await main.keyboard.type(" Unsaved.");
    const theirs = "# Versions\n\nTheirs.\n";
    fs.writeFileSync(noteFile(app, notePath), theirs);
    await waitFor("the conflict", async () => (await entryOf(main, notePath))?.error !== undefined, { timeout: 6000 });
    const before = await entryOf(main, notePath);
    await openHistory(main);
    await waitFor("restore enabled", () => main.$eval(".jq-history__restore", (b) => !b.disabled));
    await main.click(".jq-history__restore");
    const error = await waitFor("the error in the panel", () => main.evaluate(() => document.querySelector(".jq-history__err")?.textContent ?? null));
    assert.ok(error.length > 0);
    assert.ok(await main.$(".jq-history"), "the panel stays open");
    const after = await entryOf(main, notePath);
    assert.deepEqual([after.draft, after.base], [before.draft, before.base]);
    assert.equal(fs.readFileSync(noteFile(app, notePath), "utf8"), theirs);
  } finally {
    await app.stop();
  }
});

test("history in a half-width split pane at the smallest window: the list, the preview and the restore button lie inside the pane, and the restore answers a click", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    const notePath = writeNote(app, "Narrow history", "# Narrow history\n\nNow.\n");
    seedVersions(app, notePath, ["# Narrow history\n\nOlder.\n", "# Narrow history\n\nNewer.\n"]);
    await openNote(main, `${NOTEBOOK}/每周计划`);
    await openNote(main, notePath);
    await main.evaluate(async (p) => {
      const { store } = window.__QUORIN_TEST__;
      await store.beginTabSplit(store.getState().tabs.find((t) => t.page?.note === p).id, "horizontal");
    }, notePath);
    const pane = ".jq-split__pane:last-child";
    await waitFor("the note in the right pane", () => main.$(`${pane} .jq-note .cm-content`));
    await main.click(`${pane} .jq-title-toggle[aria-label="更多"]`);
    await menuEntry(main, "历史版本");
    await waitFor("the versions", async () => (await main.$$(`${pane} .jq-history__list > button`)).length === 2);
    await waitFor("restore enabled", () => main.$eval(`${pane} .jq-history__restore`, (b) => !b.disabled));
    const boxes = await main.evaluate((pane) => {
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      };
      const restore = document.querySelector(`${pane} .jq-history__restore`);
      const r = restore.getBoundingClientRect();
      return {
        pane: box(document.querySelector(`${pane} .jq-split__body`)),
        parts: ["list", "detail", "restore"].map((part) => [part, box(document.querySelector(`${pane} .jq-history__${part}`))]),
        restoreOnTop: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest(".jq-history__restore") === restore,
      };
    }, pane);
    for (const [part, b] of boxes.parts)
      assert.ok(b.left >= boxes.pane.left - 0.5 && b.right <= boxes.pane.right + 0.5 && b.right - b.left > (part === "restore" ? 40 : 120), `${part} inside the pane: ${JSON.stringify(b)}`);
    assert.ok(boxes.restoreOnTop, "the restore button is the element under its centre");
    if (shots) await main.screenshot({ path: path.join(shots, "history-narrow.png") });
    await main.click(`${pane} .jq-history__restore`);
    await waitFor("the version on disk", () => fs.readFileSync(noteFile(app, notePath), "utf8") === "# Narrow history\n\nNewer.\n");
  } finally {
    await app.stop();
  }
});

test("a chosen search hit puts the cursor at the start of its line, once", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const lines = ["# Reveal", "", ...Array.from({ length: 80 }, (_, i) => `Line ${i} of the note.`), "The needle line.", "After."];
    const notePath = writeNote(app, "Reveal", lines.join("\n") + "\n");
    const line = lines.indexOf("The needle line.") + 1;
    await main.evaluate(async (p, l) => {
      const store = window.__QUORIN_TEST__.store;
      await store.refresh();
      store.reveal.fill(p, l);
      await store.select({ note: p });
      store.reveal.fill(p, l);
    }, notePath, line);
    await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content"));
    const head = () =>
      main.evaluate(() => {
        const sel = getSelection();
        const lineEl = sel?.anchorNode?.parentElement?.closest(".cm-line");
        return lineEl?.textContent ?? null;
      });
    await waitFor("the cursor on the hit's line", async () => (await head()) === "The needle line.");
    // Typing goes in at the start of that line, and later edits do not move the cursor back.
    await main.keyboard.type("Z");
    await sleep(300);
    await main.keyboard.type("z");
    await sleep(300);
    const draft = await state(main, (s) => s.noteDraft);
    assert.ok(draft.includes("\nZzThe needle line.\n"), JSON.stringify(draft.slice(-60)));
  } finally {
    await app.stop();
  }
});

test("the note menu's Markdown export: the save dialog answered, the folder holds the typed text and the images", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "Export", "# Export\n\n![](assets/dot.png)\n");
    fs.mkdirSync(path.join(path.dirname(noteFile(app, notePath)), "assets"));
    fs.writeFileSync(path.join(path.dirname(noteFile(app, notePath)), "assets", "dot.png"), Buffer.from("89504e470d0a1a0a", "hex"));
    await openNote(main, notePath);
    await toEndOfNote(main);
    await main.keyboard.type("Typed before the export.");
    const destination = path.join(app.dataDir, "..", "Exported note");
    // The page may draw its just-opened note once more and close the menu: open it again then.
    for (let attempt = 0; ; attempt++) {
      await main.click('.jq-title-toggle[aria-label="更多"]');
      try {
        await menuEntry(main, "导出");
        await menuEntry(main, "当前笔记（Markdown）…");
        break;
      } catch (e) {
        if (attempt === 2) throw e;
        await main.keyboard.press("Escape");
      }
    }
    await waitFor("the save dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: destination })).value === 1);
    const message = await waitFor("the export message", async () => {
      const t = await main.evaluate(() => document.querySelector(".jq-note-transfer[role=status]")?.textContent ?? "");
      return /^已完成/.test(t) ? t : null;
    });
    assert.ok(message.includes("Exported note"), message);
    // The drafts are saved before the export: the typed text is in the exported file.
    assert.equal(fs.readFileSync(path.join(destination, "Export.md"), "utf8"), "# Export\n\n![](assets/dot.png)\nTyped before the export.");
    assert.deepEqual(fs.readdirSync(path.join(destination, "assets")), ["dot.png"]);
  } finally {
    await app.stop();
  }
});

test("in the narrowest split pane at the smallest window, the note's bar keeps every control whole, apart and inside the pane, and the save state in view", () =>
  atSmallestWindow("Narrow", "# Narrow\n\nText.\n", async (app, main) => {
    await main.evaluate(async () => {
      const { store } = window.__QUORIN_TEST__;
      const tab = store.getState().tabs.find((t) => t.page?.note);
      await store.beginTabSplit(tab.id, "horizontal");
      store.setSplitRatio(0.8);
    });
    const pane = await waitFor("the note in the narrow pane", () =>
      main.evaluate(() => {
        const note = document.querySelector(".jq-note");
        const box = note?.getBoundingClientRect();
        return box && box.width < 200 ? { left: box.left, right: box.right } : null;
      }),
    );
    await sleep(300); // the toolbar measures on the next frames
    const boxes = await main.evaluate(() =>
      [...document.querySelectorAll(".jq-note .jq-md-tb__tools > button, .jq-note .jq-md-tb__tools > * > button, .jq-note .jq-title-toggle, .jq-note-statusbar__sync")]
        .filter((el) => el.getClientRects().length > 0)
        .map((el) => {
          const r = el.getBoundingClientRect();
          return { name: el.getAttribute("aria-label") ?? el.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        }),
    );
    assert.ok(boxes.some((b) => b.name === "更多" && b.right - b.left === 28), "the page's own menu toggle");
    assert.ok(boxes.some((b) => b.name === "本地已保存"), JSON.stringify(boxes));
    for (const b of boxes) assert.ok(b.left >= pane.left - 0.5 && b.right <= pane.right + 0.5, `${b.name} inside the pane: ${JSON.stringify(b)}`);
    for (const a of boxes)
      for (const b of boxes)
        if (a !== b)
          assert.ok(a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5, `${a.name} and ${b.name} overlap`);
    if (shots) await main.screenshot({ path: path.join(shots, "narrow-pane.png") });
  }));

test("a table cell's second line, from Shift-Enter, makes its row taller in the note page, over nothing of the row below, and reaches the file", () =>
  atSmallestWindow("Grid", "# Grid\n\n| 名称 | 说明 |\n| --- | --- |\n| 苹果 | 红色 |\n| 香蕉 | 黄色 |\n", async (app, main, notePath) => {
    const cell = await waitFor("the grid", () => main.$('[data-cell="1:1"]'));
    const box = await cell.boundingBox();
    await main.mouse.click(box.x + box.width * 0.8, box.y + box.height / 2);
    await waitFor("the cell's caret", () => main.evaluate(() => document.activeElement?.closest("[data-cell]")?.dataset.cell === "1:1"));
    await main.keyboard.down("Shift");
    await main.keyboard.press("Enter");
    await main.keyboard.up("Shift");
    await main.keyboard.type("第二行");
    const rows = () =>
      main.evaluate(() => {
        const text = [...document.querySelectorAll('[data-cell="1:1"] .cm-line')].at(-1).getBoundingClientRect();
        return { textBottom: text.bottom, rowBottom: document.querySelector('[data-cell="1:1"]').getBoundingClientRect().bottom, nextTop: document.querySelector('[data-cell="2:1"]').getBoundingClientRect().top };
      });
    await sleep(300);
    const drawn = await rows();
    assert.ok(drawn.textBottom <= drawn.rowBottom && drawn.rowBottom <= drawn.nextTop + 1, JSON.stringify(drawn));
    await waitFor("the file", () => fs.readFileSync(noteFile(app, notePath), "utf8").includes("| 苹果 | 红色<br>第二行 |\n| 香蕉 | 黄色 |"));
    if (shots) await main.screenshot({ path: path.join(shots, "table-two-lines.png") });
  }));
