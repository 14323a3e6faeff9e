// Unsaved text survives a crash: the window's draft mirror is in the persistent local storage,
// and the main window takes its own drafts over at the next start.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { startApp, waitFor } from "./harness.mjs";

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
