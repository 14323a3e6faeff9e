// Unsaved text survives a crash: the window's draft mirror is in the persistent local storage,
// with a copy in the journal (IndexedDB) for the second before local storage reaches the disk, and
// the main window takes its own drafts over at the next start.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, root, startWithMain, startApp, waitFor } from "./harness.mjs";

const MIRROR = "quorinnote-editor.drafts.main";

function firstNote(nodes) {
  for (const n of nodes) {
    if (n.notes.length) return n.notes[0].id;
    const below = firstNote(n.children);
    if (below) return below;
  }
  return null;
}

test("a draft in the mirror when the program is killed is taken over at the next start, the disk untouched", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-drafts-"));
  let app;
  try {
    app = await startApp({ home });
    let main = await app.page("main");
    const tree = await app.invoke(main, "list_notebooks");
    assert.ok(tree.ok, JSON.stringify(tree));
    const notePath = firstNote(tree.value);
    assert.ok(notePath, "the sample library has a note");
    const disk = (await app.invoke(main, "read_note", { path: notePath })).value;

    // What the draft store writes on every keystroke: the mirror, at once, before any save.
    const draft = disk + "\nTyped just before the crash.";
    await main.evaluate(
      (key, entry) => localStorage.setItem(key, JSON.stringify([entry])),
      MIRROR,
      { path: notePath, base: disk, draft, saving: false },
    );
    // The engine writes local storage to disk at most 1 s after a change (the shell asks for its
    // aggressive flushing); a kill sooner than that loses the change.
    await new Promise((r) => setTimeout(r, 1500));
    app.proc.kill("SIGKILL");
    await app.exited;
    await app.stop();

    app = await startApp({ home });
    main = await app.page("main");
    const taken = await waitFor("the recovered draft", async () => {
      const raw = await main.evaluate((key) => localStorage.getItem(key), MIRROR);
      const list = raw ? JSON.parse(raw) : [];
      return list.find((e) => e.path === notePath && e.error) ?? null;
    });
    assert.equal(taken.draft, draft);
    assert.equal(taken.base, disk);
    assert.equal(taken.error, "发现上次未保存的草稿");
    // Nothing was written behind the user's back.
    assert.equal((await app.invoke(main, "read_note", { path: notePath })).value, disk);
  } finally {
    if (app) await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

/** Opens the note in the window's real draft store and stages a text, as typing in the note does. */
async function typeDraft(page, notePath, suffix) {
  return page.evaluate(
    async (p, s) => {
      const drafts = window.__QUORIN_TEST__.drafts;
      const disk = await drafts.open(p);
      drafts.stage(p, disk + s);
      return { disk, draft: disk + s };
    },
    notePath,
    suffix,
  );
}

async function kill(app) {
  app.proc.kill("SIGKILL");
  await app.exited;
  await app.stop();
}

test("typing killed 200 ms later, before autosave and local storage's flush, is offered again at the next start",
  { skip: !hasTestCommands() && "needs the test build" }, async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-journal-"));
  let app;
  try {
    app = await startApp({ home });
    let main = await app.page("main");
    await waitFor("the page's test hooks", () => main.evaluate(() => !!window.__QUORIN_TEST__));
    const tree = await app.invoke(main, "list_notebooks");
    const mainNote = firstNote(tree.value);
    const otherNote = firstNote(tree.value.slice(1)) ?? mainNote;

    // An extra window with its own draft: after the kill its key belongs to no window, an orphan.
    assert.equal((await app.shell(main, "windows.create", "content-crash", { url: "/" })).ok, true);
    const extra = await app.page("content-crash");
    await waitFor("the extra window's test hooks", () => extra.evaluate(() => !!window.__QUORIN_TEST__));
    // Local storage writes a batch of changes to disk about 1 s after the batch's first change: let
    // the windows' start-up writes land, so the typing below starts a batch of its own.
    await new Promise((r) => setTimeout(r, 1500));
    const orphan = await typeDraft(extra, otherNote, "\nTyped in the extra window.");
    const typed = await typeDraft(main, mainNote, "\nTyped 200 ms before the crash.");
    await new Promise((r) => setTimeout(r, 200));
    await kill(app);

    app = await startApp({ home });
    main = await app.page("main");
    await waitFor("the page's test hooks", () => main.evaluate(() => !!window.__QUORIN_TEST__));
    const entry = await main.evaluate((p) => window.__QUORIN_TEST__.drafts.get(p) ?? null, mainNote);
    assert.ok(entry, "the main window's store has the note again");
    assert.deepEqual([entry.draft, entry.base, entry.error], [typed.draft, typed.disk, "发现上次未保存的草稿"]);
    const mirror = JSON.parse(await main.evaluate((key) => localStorage.getItem(key), MIRROR));
    assert.deepEqual(mirror.map((e) => [e.path, e.draft]), [[mainNote, typed.draft]]);

    const orphans = await main.evaluate(() => window.__QUORIN_TEST__.findOrphanDrafts());
    assert.deepEqual(
      orphans.map((o) => [o.path, o.base, o.draft, o.storageKey]),
      [[otherNote, orphan.disk, orphan.draft, "quorinnote-editor.drafts.content-crash"]],
    );
    // Nothing was written behind the user's back.
    assert.equal((await app.invoke(main, "read_note", { path: mainNote })).value, typed.disk);
    assert.equal((await app.invoke(main, "read_note", { path: otherNote })).value, orphan.disk);
  } finally {
    if (app) await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

const production = path.join(root, "build", "quorinnote-editor");
test("the program users run exposes no test hooks to its pages", { skip: !fs.existsSync(production) && "not built" }, async () => {
  const { app, main } = await startWithMain({ program: production });
  try {
    await waitFor("the page drawn", () => main.evaluate(() => document.getElementById("root")?.childElementCount > 0));
    assert.deepEqual(
      await main.evaluate(() => [String(window.__QUORIN_SHELL__.testHooks), String(window.__QUORIN_TEST__)]),
      ["undefined", "undefined"],
    );
  } finally {
    await app.stop();
  }
});

test(
  "keys typed in a long note and killed 300 ms later are offered again at the next start, the journal holding them as changes",
  { skip: !hasTestCommands() && "needs the test build" },
  async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-journal-long-"));
    let app;
    try {
      app = await startApp({ home });
      let main = await app.page("main");
      await waitFor("the page's test hooks", () => main.evaluate(() => !!window.__QUORIN_TEST__));
      const notebook = (await app.invoke(main, "list_notebooks")).value[0].id;
      const notePath = `${notebook}/Long`;
      const disk = "# Long\n\n" + Array.from({ length: 4000 }, (_, i) => `Paragraph ${i} of a long note.\n`).join("\n");
      const dir = path.join(app.dataDir, "Notebooks", notePath);
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, "Long.md"), disk);
      await main.evaluate(async (p) => {
        const { store } = window.__QUORIN_TEST__;
        await store.refresh();
        await store.select({ note: p });
      }, notePath);
      await waitFor("the editor", () => main.$(".jq-note__content .cm-content[contenteditable=true]"));
      const line = await waitFor("a paragraph drawn", () =>
        main
          .evaluateHandle(
            () => [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent === "Paragraph 2 of a long note.") ?? null,
          )
          .then((h) => h.asElement()),
      );
      await line.click();
      await main.keyboard.press("End");
      await main.keyboard.type(" typed key by key", { delay: 40 });
      const typed = disk.replace("Paragraph 2 of a long note.", "Paragraph 2 of a long note. typed key by key");
      await waitFor("the draft staged", () => main.evaluate((p, t) => window.__QUORIN_TEST__.drafts.get(p)?.draft === t, notePath, typed));
      // The journal keeps the list as it first went, and each later one as its changes.
      const keys = await main.evaluate(
        () =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open("quorinnote-editor");
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const all = open.result.transaction("drafts").objectStore("drafts").getAllKeys();
              all.onsuccess = () => resolve(all.result);
            };
          }),
      );
      assert.ok(keys.includes(MIRROR), JSON.stringify(keys));
      assert.ok(
        keys.some((k) => k.startsWith(MIRROR + "\u0001")),
        JSON.stringify(keys),
      );
      await new Promise((r) => setTimeout(r, 300));
      await kill(app);

      app = await startApp({ home });
      main = await app.page("main");
      await waitFor("the page's test hooks", () => main.evaluate(() => !!window.__QUORIN_TEST__));
      const entry = await waitFor("the recovered draft", () => main.evaluate((p) => window.__QUORIN_TEST__.drafts.get(p) ?? null, notePath));
      assert.deepEqual([entry.draft === typed, entry.base === disk, entry.error], [true, true, "发现上次未保存的草稿"]);
      assert.equal((await app.invoke(main, "read_note", { path: notePath })).value, disk);
    } finally {
      if (app) await app.stop();
      fs.rmSync(home, { recursive: true, force: true });
    }
  },
);
