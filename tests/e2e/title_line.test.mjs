// The title line in the real program, typed into with the keyboard and with an input method's
// compositions (sent over the debugging protocol as an IME sends them to the engine): the page
// and its editor live on across a rename, a composition is not text until it ends, and the page
// follows the disk without writing or losing a line.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, startWithMain, waitFor, selectNote } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NOTEBOOK = "工作与计划";
// Typing across a rename, per pane; QUORIN_E2E_RUNS raises it.
const RUNS = Number(process.env.QUORIN_E2E_RUNS ?? 2);

const state = (page, pick) => page.evaluate(`(${pick})(window.__QUORIN_TEST__.store.getState())`);
const ready = (page) =>
  waitFor("the tree in the store", () => page.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
const noteFile = (app, notePath) => path.join(app.dataDir, "Notebooks", notePath, path.basename(notePath) + ".md");
const readNote = (app, notePath) => (fs.existsSync(noteFile(app, notePath)) ? fs.readFileSync(noteFile(app, notePath), "utf8") : null);

function writeNote(app, name, text) {
  const dir = path.join(app.dataDir, "Notebooks", NOTEBOOK, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name + ".md"), text);
  return `${NOTEBOOK}/${name}`;
}

async function trace(app, page) {
  return (await app.invoke(page, "test_command_trace")).value.map(([, c]) => c);
}

/** The editor of a pane: "main", "left" or "right". */
const paneSelector = (pane) =>
  pane === "main" ? ".jq-main__body .jq-note__content" : `.jq-split__pane:${pane === "left" ? "first-child" : "last-child"} .jq-note__content`;

const editorText = (page, pane = "main") =>
  page.evaluate((sel) => [...document.querySelectorAll(`${sel} .cm-content .cm-line`)].map((l) => l.textContent).join("\n"), paneSelector(pane));

async function openNote(page, notePath) {
  await selectNote(page, notePath);
  await waitFor("the note's editor", () => page.$(".jq-note__content .cm-content"));
  await waitFor("the loaded note", async () => (await state(page, (s) => s.notePath)) === notePath);
}

async function toEndOfTitle(page, pane = "main") {
  const line = await page.$(`${paneSelector(pane)} .cm-content .cm-line`);
  const box = await line.boundingBox();
  await page.mouse.click(box.x + box.width - 4, box.y + box.height / 2);
  await page.keyboard.press("End");
}

/** Marks the pane's editor element, to tell later whether it is still the same one. */
const markEditor = (page, pane) =>
  page.evaluate((sel) => {
    document.querySelector(`${sel} .cm-editor`).dataset.testMark = "kept";
  }, paneSelector(pane));
const sameEditor = (page, pane) =>
  page.evaluate((sel) => document.querySelector(`${sel} .cm-editor`)?.dataset.testMark === "kept", paneSelector(pane));

/** An input method on the page: each key is a keydown "Process" (keyCode 229), the marked text
 *  so far, a keyup; the commit inserts the text, a cancel leaves an empty composition. */
async function inputMethod(page) {
  const cdp = await page.target().createCDPSession();
  const key = (type, code) =>
    cdp.send("Input.dispatchKeyEvent", { type, key: "Process", code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
  return {
    async compose(letters, { pause = 30 } = {}) {
      for (let i = 1; i <= letters.length; i++) {
        const code = "Key" + letters[i - 1].toUpperCase();
        await key("rawKeyDown", code);
        await cdp.send("Input.imeSetComposition", { text: letters.slice(0, i), selectionStart: i, selectionEnd: i });
        await key("keyUp", code);
        await sleep(pause);
      }
    },
    /** A Korean input method: each key changes the syllable it composes (ㅎ, 하, 한), and the key
     *  that begins the next syllable commits the last one and opens a new composition. The last
     *  syllable is left composing, as the input method leaves it until a space, a click or a
     *  change of focus. Each syllable: its keys' codes and the marked text after each. */
    async composeSyllables(syllables, { pause = 40 } = {}) {
      let composed = null;
      for (const steps of syllables) {
        for (let i = 0; i < steps.length; i++) {
          const [code, text] = steps[i];
          await key("rawKeyDown", code);
          if (i === 0 && composed !== null) await cdp.send("Input.insertText", { text: composed });
          await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
          await key("keyUp", code);
          await sleep(pause);
        }
        composed = steps.at(-1)[1];
      }
      return composed;
    },
    /** A press of the mouse while a composition is open: the input method commits what it
     *  composes as the press comes, then the press goes to the page. */
    async clickCommitting(text, { x, y }) {
      const press = (type) => cdp.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
      await Promise.all([cdp.send("Input.insertText", { text }), press("mousePressed"), press("mouseReleased")]);
    },
    commit: (text) => cdp.send("Input.insertText", { text }),
    cancel: () => cdp.send("Input.imeSetComposition", { text: "", selectionStart: 0, selectionEnd: 0 }),
    /** A key the input method takes while composing, as the engine reports it: its own name
     *  with keyCode 229. */
    async keyWhileComposing(name, code) {
      await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: name, code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: name, code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
    },
    detach: () => cdp.detach(),
  };
}

/** Types 40 keys, one every 70 ms, after a title edit whose rename runs meanwhile; every key must
 *  reach the file, in one and the same editor. */
async function typeAcrossRename(app, main, pane, notePath, run) {
  const renamed = `${notePath} 2`;
  await toEndOfTitle(main, pane);
  await markEditor(main, pane);
  await main.keyboard.type(" 2");
  await main.keyboard.press("Enter");
  const keys = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (const k of keys) {
    await main.keyboard.type(k);
    await sleep(70);
  }
  const want = `# ${path.basename(notePath)} 2\n${keys}\n\nBody.\n`;
  await waitFor(`${pane} run ${run}: every key in the file`, () => readNote(app, renamed) === want, { timeout: 6000 }).catch(() =>
    assert.equal(readNote(app, renamed), want, `${pane} run ${run}`),
  );
  assert.ok(await sameEditor(main, pane), `${pane} run ${run}: the same editor`);
  assert.ok(await main.evaluate(() => !!document.activeElement?.closest(".cm-content")), `${pane} run ${run}: the editor has the focus`);
  return renamed;
}

test("typing on across a rename by title, in one pane and in each pane of a split: every key in the file, in the same editor", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    for (let run = 0; run < RUNS; run++) {
      const notePath = writeNote(app, `单栏${run}`, `# 单栏${run}\n\nBody.\n`);
      await openNote(main, notePath);
      await typeAcrossRename(app, main, "main", notePath, run);
    }
    for (let run = 0; run < RUNS; run++) {
      const left = writeNote(app, `左栏${run}`, `# 左栏${run}\n\nBody.\n`);
      const right = writeNote(app, `右栏${run}`, `# 右栏${run}\n\nBody.\n`);
      await main.evaluate(async (left, right) => {
        const store = window.__QUORIN_TEST__.store;
        await store.closeAllTabs();
        await store.refresh();
        await store.select({ note: left });
        await store.select({ note: right });
        const tab = store.getState().tabs.find((t) => t.page.note === right);
        await store.beginTabSplit(tab.id, "horizontal");
      }, left, right);
      await waitFor("two editors", async () => (await main.$$(".jq-split .cm-content")).length === 2);
      await sleep(300);
      await typeAcrossRename(app, main, "left", left, run);
      await typeAcrossRename(app, main, "right", right, run);
      await main.evaluate(() => window.__QUORIN_TEST__.store.endTabSplit());
    }
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("undo across a rename by title and from the sidebar takes back only what was typed", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const notePath = writeNote(app, "撤销", "# 撤销\n\nBody.");
    await openNote(main, notePath);
    const lines = await main.$$(".jq-note__content .cm-content .cm-line");
    await lines.at(-1).click();
    await main.keyboard.press("End");
    await main.keyboard.type(" typed");
    await sleep(700);
    await toEndOfTitle(main);
    await main.keyboard.type("2");
    const renamed = `${NOTEBOOK}/撤销2`;
    await waitFor("the rename", () => readNote(app, renamed) === "# 撤销2\n\nBody. typed", { timeout: 5000 }).catch(async () =>
      assert.fail(JSON.stringify([readNote(app, notePath), readNote(app, renamed), await editorText(main), await state(main, (s) => s.error)])),
    );
    // Renamed from the sidebar's store action as another window would: line 1 is set, not typed.
    const again = await main.evaluate((p) => window.__QUORIN_TEST__.store.renameNote(p, "撤销三"), renamed);
    await waitFor("the second rename", async () => (await editorText(main)).startsWith("撤销三\n"));
    // The typed "2" is gone with the title the rename set, which is no step of the user's: undo
    // takes back what was typed before, and the note keeps its name.
    await main.keyboard.down("Control");
    await main.keyboard.press("z");
    await main.keyboard.up("Control");
    assert.equal(await editorText(main), "撤销三\n\nBody.");
    await waitFor("the undone text saved", () => readNote(app, again) === "# 撤销三\n\nBody.", { timeout: 5000 });
    await sleep(1200);
    assert.equal(await state(main, (s) => s.notePath), again);
  } finally {
    await app.stop();
  }
});

test("opening a note writes nothing unless it lacks a title line; its own heading and line ends stay", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const rows = [
      ["issue-177", "# 科技爱好者周刊（第 177 期）：iPad 的真正用途\n\n这是正文。\n", null],
      ["crlf", "# crlf\r\nWindows line ends.\r\n", null],
      ["bom", "\uFEFF# bom\nWith a byte-order mark.\n", null],
      ["C5", "# C5\r\rOld Mac line ends.\r", null],
      ["appendix", "## Appendix A\nText.\n", "# appendix\n## Appendix A\nText.\n"],
    ];
    for (const [name, text, want] of rows) {
      const notePath = writeNote(app, name, text);
      await openNote(main, notePath);
      const last = text.trim().split(/\r\n?|\n/).at(-1);
      await waitFor(`${name}: shown`, async () => (await editorText(main)).includes(last));
      await sleep(1500);
      assert.equal(readNote(app, notePath), want ?? text, name);
    }
    // Imported, then opened: the file stays byte for byte as the import wrote it.
    const source = path.join(app.home, "issue-178.md");
    const issue = "# 科技爱好者周刊（第 178 期）：家用服务器\r\n\r\n这是正文。\r\n";
    fs.writeFileSync(source, issue);
    const imported = await app.invoke(main, "transfer_library", { operation: "import", paths: [source], targetNotebookPath: NOTEBOOK });
    assert.ok(imported.ok, JSON.stringify(imported));
    const importedNote = `${imported.value.path}/issue-178`;
    assert.equal(readNote(app, importedNote), issue, "as imported");
    await openNote(main, importedNote);
    await waitFor("the imported note shown", async () => (await editorText(main)).includes("这是正文。"));
    await sleep(1500);
    assert.equal(readNote(app, importedNote), issue, "opened");
    assert.ok(!(await trace(app, main)).includes("rename_note"));
    // Lone CR line ends read as line ends: the note shows three lines.
    await openNote(main, `${NOTEBOOK}/C5`);
    assert.equal(await editorText(main), "C5\n\nOld Mac line ends.\n");
  } finally {
    await app.stop();
  }
});

test("compositions on line 1: a title composed then Enter and a body composed within a second; one held open; a cancel; the search box", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const ime = await inputMethod(main);
    const plan = writeNote(app, "草稿", "# 草稿\n");
    await openNote(main, plan);
    // The editor receives the compositions as an input method sends them.
    await main.evaluate(() => {
      window.__compositions = [];
      const content = document.querySelector(".jq-note__content .cm-content");
      for (const type of ["compositionstart", "compositionupdate", "compositionend"]) content.addEventListener(type, () => window.__compositions.push(type));
    });
    await toEndOfTitle(main);
    await main.keyboard.press("Backspace");
    await main.keyboard.press("Backspace");
    await ime.compose("gongzuojihua");
    await ime.commit("工作计划");
    const seen = await main.evaluate(() => window.__compositions);
    assert.deepEqual([seen[0], seen.at(-1), seen.filter((t) => t === "compositionupdate").length >= 12], ["compositionstart", "compositionend", true]);
    await main.keyboard.press("Enter");
    await ime.compose("jintiankaihui");
    await ime.commit("今天开会。");
    const renamed = `${NOTEBOOK}/工作计划`;
    await waitFor("the title's rename and the body", () => readNote(app, renamed) === "# 工作计划\n今天开会。\n", { timeout: 6000 }).catch(() =>
      assert.equal(readNote(app, renamed), "# 工作计划\n今天开会。\n"),
    );

    // Held open on line 1 for 1.5 s: not a title yet.
    const held = writeNote(app, "草稿一", "# 草稿一\n\n正文\n");
    await openNote(main, held);
    await trace(app, main);
    await toEndOfTitle(main);
    await ime.compose("xin");
    await sleep(1500);
    assert.ok(!(await trace(app, main)).includes("rename_note"), "no rename while composing");
    assert.equal(readNote(app, held), "# 草稿一\n\n正文\n");
    await ime.commit("心得");
    await waitFor("the committed title's rename", () => readNote(app, `${NOTEBOOK}/草稿一心得`) === "# 草稿一心得\n\n正文\n", { timeout: 5000 });

    // Cancelled: nothing to rename.
    const cancelled = writeNote(app, "取消标题", "# 取消标题\n\n正文\n");
    await openNote(main, cancelled);
    await trace(app, main);
    await toEndOfTitle(main);
    await ime.compose("abc");
    await ime.cancel();
    await sleep(1500);
    assert.ok(!(await trace(app, main)).includes("rename_note"), "no rename after a cancel");
    assert.equal(await editorText(main), "取消标题\n\n正文\n");
    assert.equal(readNote(app, cancelled), "# 取消标题\n\n正文\n");

    // The search box filters on committed text; an Escape the input method takes clears nothing.
    await main.click(".jq-detail-search input");
    await ime.compose("meiz");
    await sleep(300);
    assert.equal(await state(main, (s) => s.searchText), "");
    await ime.commit("没做");
    await waitFor("the committed query", async () => (await state(main, (s) => s.searchText)) === "没做");
    await main.evaluate(() => {
      window.__keys = [];
      document.querySelector(".jq-detail-search input").addEventListener("keydown", (e) => window.__keys.push([e.key, e.keyCode, e.isComposing]));
    });
    await ime.compose("abc");
    await ime.keyWhileComposing("Escape", "Escape");
    await ime.cancel();
    assert.deepEqual(await main.evaluate(() => window.__keys.at(-1)), ["Escape", 229, true]);
    assert.equal(await state(main, (s) => s.searchText), "没做");
    assert.equal(await main.$eval(".jq-detail-search input", (e) => e.value), "没做");
    await ime.detach();
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("the page follows the disk: a CRLF save by another editor with the caret at the end, a revert and restore, and line 1 changed outside, which renames nothing", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const lines = Array.from({ length: 12 }, (_, i) => `Line ${i}.`);
    const notePath = writeNote(app, "外部", `# 外部\n${lines.join("\n")}\n`);
    await openNote(main, notePath);
    const all = await main.$$(".jq-note__content .cm-content .cm-line");
    await all.at(-2).click();
    await main.keyboard.press("End");
    // Saved by a Windows editor: CRLF line ends, one line changed.
    const crlf = `# 外部\r\n${lines.map((l, i) => (i === 2 ? "Line 2 from Windows." : l)).join("\r\n")}\r\n`;
    fs.writeFileSync(noteFile(app, notePath), crlf);
    await waitFor("the CRLF text shown", async () => (await editorText(main)).includes("Line 2 from Windows."), { timeout: 6000 });
    assert.ok(await main.$(".jq-note__content .cm-editor"), "the page still stands");
    assert.equal(readNote(app, notePath), crlf, "nothing written");
    await main.keyboard.type(" X-typed");
    await waitFor("the typing saved", () => readNote(app, notePath)?.includes("Line 11. X-typed"), { timeout: 5000 });

    // Reverted by another tool, then restored (git stash, git stash pop).
    const typed = readNote(app, notePath);
    fs.writeFileSync(noteFile(app, notePath), `# 外部\n${lines.join("\n")}\n`);
    await waitFor("the reverted text shown", async () => !(await editorText(main)).includes("X-typed"), { timeout: 6000 });
    fs.writeFileSync(noteFile(app, notePath), typed);
    await waitFor("the restored text shown", async () => (await editorText(main)).includes("X-typed"), { timeout: 6000 });
    await main.keyboard.type("!");
    await waitFor("the next key saved over the restored text", () => {
      const text = readNote(app, notePath);
      return text?.includes("X-typed") && text.includes("!") && !text.includes("\r");
    }, { timeout: 5000 });

    // Line 1 changed by another program: shown as it is, and the note keeps its name and folder.
    await trace(app, main);
    const outside = readNote(app, notePath).replace("# 外部", "# 别处改的标题");
    fs.writeFileSync(noteFile(app, notePath), outside);
    await waitFor("the outside title shown", async () => (await editorText(main)).startsWith("别处改的标题\n"), { timeout: 6000 });
    await main.keyboard.type("?");
    await sleep(1500);
    assert.ok(!(await trace(app, main)).includes("rename_note"), "no rename");
    const after = readNote(app, notePath);
    assert.ok(after.startsWith("# 别处改的标题\n") && after.includes("?"), after.slice(0, 40));
  } finally {
    await app.stop();
  }
});

// 한글 as a Korean input method sends it, jamo by jamo (the 2-set layout's keys).
const HANGEUL = [
  [["KeyG", "ㅎ"], ["KeyK", "하"], ["KeyS", "한"]],
  [["KeyR", "ㄱ"], ["KeyM", "그"], ["KeyF", "글"]],
];

const centre = async (handle) => {
  const box = await handle.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

test("a Korean input method: each syllable once in the file, the last one left composing until a click, a change of focus or a rename", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const ime = await inputMethod(main);
    const line = async (text) => {
      for (const l of await main.$$(".jq-note__content .cm-content .cm-line")) if ((await l.evaluate((e) => e.textContent)) === text) return l;
      throw new Error(`no line ${text}: ${JSON.stringify(await editorText(main))}`);
    };
    const toEndOf = async (text) => {
      const box = await (await line(text)).boundingBox();
      await main.mouse.click(box.x + box.width - 2, box.y + box.height / 2);
      await main.keyboard.press("End");
    };
    // What is committed may be saved meanwhile (the keys before, the first syllable), never what
    // composes, and the note keeps its name until the composition ends.
    const composingLeaves = async (notePath, texts) => {
      await sleep(1500);
      assert.ok(!(await trace(app, main)).includes("rename_note"), "no rename while a syllable composes");
      assert.ok(texts.includes(readNote(app, notePath)), JSON.stringify(readNote(app, notePath)));
    };
    const fileBecomes = (notePath, want) =>
      waitFor(want, () => readNote(app, notePath) === want, { timeout: 6000 }).catch(() => assert.equal(readNote(app, notePath), want));

    // Line 1: the title composed, its last syllable left composing past the rename's delay, then
    // a click on the body commits it; the note is renamed after that.
    const first = writeNote(app, "임시", "# 임시\n\n본문\n");
    await openNote(main, first);
    await trace(app, main);
    await toEndOfTitle(main);
    await main.keyboard.press("Backspace");
    await main.keyboard.press("Backspace");
    const title = await ime.composeSyllables(HANGEUL);
    await composingLeaves(first, ["# \n\n본문\n", "# 한\n\n본문\n"]);
    await ime.clickCommitting(title, await centre(await line("본문")));
    const second = `${NOTEBOOK}/한글`;
    await fileBecomes(second, "# 한글\n\n본문\n");

    // The body, with a title edit's rename due: it waits for the composition, which a click
    // outside the editor ends (the engine commits it as the focus leaves).
    await waitFor("the renamed page", async () => (await state(main, (s) => s.notePath)) === second);
    await trace(app, main);
    await toEndOfTitle(main);
    await main.keyboard.type("2");
    await toEndOf("본문");
    await ime.composeSyllables(HANGEUL);
    await composingLeaves(second, ["# 한글2\n\n본문\n", "# 한글2\n\n본문한\n"]);
    const { x, y } = await centre(await main.$(".jq-note-statusbar"));
    await main.mouse.click(x, y);
    const third = `${NOTEBOOK}/한글2`;
    await fileBecomes(third, "# 한글2\n\n본문한글\n");

    // The body, renamed from the sidebar while a syllable composes: the new title comes in when
    // the composition ends, and the syllables stay where they were typed, once.
    await waitFor("the renamed page", async () => (await state(main, (s) => s.notePath)) === third);
    await toEndOf("본문한글");
    await main.keyboard.press("Enter");
    const body = await ime.composeSyllables(HANGEUL);
    const fourth = await main.evaluate(async (p) => {
      const store = window.__QUORIN_TEST__.store;
      await store.renameNote(p, "한국어");
      return store.getState().notePath;
    }, third);
    await sleep(800);
    await ime.clickCommitting(body, await centre(await line("본문한글")));
    await fileBecomes(fourth, "# 한국어\n\n본문한글\n한글\n");
    assert.equal(await editorText(main), "한국어\n\n본문한글\n한글\n");
    await ime.detach();
    assert.equal(await main.$(".jq-banner"), null);
  } finally {
    await app.stop();
  }
});

test("autosave while a composition stays open on a body line: the file never holds its letters, and holds the committed word after", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const ime = await inputMethod(main);
    const notePath = writeNote(app, "自动保存", "# 自动保存\n\n第一行\n");
    await openNote(main, notePath);
    const lines = await main.$$(".jq-note__content .cm-content .cm-line");
    const box = await lines.at(-2).boundingBox();
    await main.mouse.click(box.x + box.width - 2, box.y + box.height / 2);
    await main.keyboard.press("End");
    // Keys typed just before the composition: their autosave falls due while it is open.
    await main.keyboard.type(" ok");
    await ime.compose("zhongwen", { pause: 60 });
    const allowed = new Set(["# 自动保存\n\n第一行\n", "# 自动保存\n\n第一行 ok\n"]);
    const seen = new Set();
    for (const end = Date.now() + 2500; Date.now() < end; await sleep(25)) seen.add(readNote(app, notePath));
    assert.deepEqual([...seen].filter((t) => !allowed.has(t)), [], "the file while composing");
    assert.ok(seen.has("# 自动保存\n\n第一行 ok\n"), "the keys before the composition saved meanwhile");
    await ime.commit("中文");
    const want = "# 自动保存\n\n第一行 ok中文\n";
    await waitFor("the committed word saved", () => readNote(app, notePath) === want, { timeout: 5000 }).catch(() => assert.equal(readNote(app, notePath), want));
    await ime.detach();
  } finally {
    await app.stop();
  }
});
