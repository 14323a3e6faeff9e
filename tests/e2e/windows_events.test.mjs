// Further windows, window operations, events addressed to windows, and commands that keep the
// windows answering while a long body holds the storage lock.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { hasTestCommands, startWithMain, waitFor } from "./harness.mjs";

let app, main;
before(async () => ({ app, main } = await startWithMain()));
after(() => app?.stop());

const needsTestBuild = { skip: !hasTestCommands() && "needs build/quorinnote-editor-test" };

// Records the events a page receives into window.__got.
const record = (page, event) =>
  page.evaluate(async (e) => {
    window.__got = window.__got || [];
    await window.__QUORIN_SHELL__.listen(e, (x) => window.__got.push(x));
  }, event);
const got = (page) => page.evaluate(() => window.__got || []);

test("a content window opens at its own size; other labels and origins are refused", async () => {
  const created = await app.shell(main, "windows.create", "content-a1", {
    url: "/?bootstrap=trash", title: "Trash", width: 1100, height: 720, minWidth: 720, minHeight: 480, focus: true,
  });
  assert.deepEqual(created, { ok: true, value: null });
  const content = await app.page("content-a1");
  assert.deepEqual(
    await content.evaluate(() => [location.href, innerWidth, innerHeight, window.__QUORIN_SHELL__.windowLabel]),
    ["quorin://app/?bootstrap=trash", 1100, 720, "content-a1"],
  );
  if (hasTestCommands()) {
    const info = (await app.invoke(content, "test_window_info")).value;
    assert.deepEqual([info.title, info.minWidth, info.minHeight], ["Trash", 720, 480]);
  }
  assert.deepEqual((await app.shell(main, "windows.list")).value.sort(), ["content-a1", "main"]);

  const refused = [
    ["other", { url: "/" }, 'the window label `other` is not allowed: labels begin with "content-"'],
    ["content-", { url: "/" }, 'the window label `content-` is not allowed: labels begin with "content-"'],
    ["content-a1", { url: "/" }, "a window labelled `content-a1` already exists"],
    ["content-b", { url: "https://example.com/" }, "the window url `https://example.com/` is not on the program's own origin"],
  ];
  for (const [label, options, error] of refused)
    assert.deepEqual(await app.shell(main, "windows.create", label, options), { ok: false, error }, label);
});

test("a rename in main reaches the content window and not main", async () => {
  const content = await app.page("content-a1");
  await record(main, "jqv-path-changed");
  await record(content, "jqv-path-changed");
  const notebook = await app.invoke(main, "create_notebook", { preferredName: "E2E", parentPath: null });
  assert.equal(notebook.ok, true, JSON.stringify(notebook));
  const notePath = await app.invoke(main, "create_note", { notebookPath: notebook.value, title: "Before" });
  assert.equal(notePath.ok, true, JSON.stringify(notePath));
  const renamed = await app.invoke(main, "rename_note", { path: notePath.value, newTitle: "After" });
  assert.equal(renamed.ok, true, JSON.stringify(renamed));
  assert.equal(renamed.value.to, `${notebook.value}/After`);
  const events = await waitFor("the path change", async () => {
    const e = await got(content);
    return e.length ? e : null;
  });
  assert.deepEqual(events, [{ event: "jqv-path-changed", payload: renamed.value }]);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await got(main), []);
});

test("events wait for the page's listener and then arrive in order", needsTestBuild, async () => {
  await app.shell(main, "windows.create", "content-late", { url: "/" });
  const late = await app.page("content-late");
  for (const n of [1, 2, 3])
    await app.invoke(main, "test_emit", { event: "e2e-held", to: ["content-late"], payload: { n } });
  await new Promise((r) => setTimeout(r, 300));
  await record(late, "e2e-held");
  const events = await waitFor("the held events", async () => {
    const e = await got(late);
    return e.length === 3 ? e : null;
  });
  assert.deepEqual(events.map((e) => e.payload.n), [1, 2, 3]);
  // "others" is every window but the caller.
  const to = await app.invoke(late, "test_emit", { event: "e2e-others", to: "others", payload: null });
  assert.deepEqual(to.value.sort(), ["content-a1", "main"]);
});

test("window operations answer while a long asynchronous body holds the lock", needsTestBuild, async () => {
  const timing = await main.evaluate(async () => {
    const shell = window.__QUORIN_SHELL__;
    const t0 = performance.now();
    const hold = shell.invoke("test_hold_lock", { ms: 2500 }).then(() => performance.now() - t0);
    await new Promise((r) => setTimeout(r, 200));
    const listing = shell.invoke("list_notebooks", {}).then(() => performance.now() - t0);
    const labels = await shell.windows.list();
    const windowOp = performance.now() - t0;
    const fullscreen = await shell.windows.isFullscreen();
    return { windowOp, labels: labels.length, fullscreen, hold: await hold, listing: await listing };
  });
  assert.ok(timing.windowOp < 1500, `windows.list took ${timing.windowOp} ms`);
  assert.equal(timing.fullscreen, false);
  assert.ok(timing.hold >= 2500);
  assert.ok(timing.listing >= timing.hold - 50, "list_notebooks waited for the lock");
});

test("full screen and the resized event", async () => {
  const content = await app.page("content-a1");
  const result = await content.evaluate(async () => {
    const w = window.__QUORIN_SHELL__.windows;
    let resized = 0;
    const off = await w.onResized(() => resized++);
    await w.setFullscreen(true);
    await new Promise((r) => setTimeout(r, 300));
    const on = await w.isFullscreen();
    await w.setFullscreen(false);
    await new Promise((r) => setTimeout(r, 300));
    off();
    return { on, after: await w.isFullscreen(), resized };
  });
  assert.equal(result.on, true);
  assert.equal(result.after, false);
  assert.ok(result.resized >= 1);
});

test("a crashed page is loaded again", async () => {
  const content = await app.page("content-a1");
  const session = await content.createCDPSession();
  session.send("Page.crash").catch(() => {});
  await waitFor("the page to go", async () => {
    try {
      await content.evaluate(() => 1);
      return false;
    } catch {
      return true;
    }
  }, { timeout: 10000 }).catch(() => {});
  const again = await app.page("content-a1");
  assert.equal(await again.evaluate(() => location.href), "quorin://app/?bootstrap=trash");
  assert.ok((await app.shell(main, "windows.list")).value.includes("content-a1"));
});

test("closing a window goes through its close request", async () => {
  // Its page answers the request itself once its drafts are saved.
  const late = await app.page("content-late");
  await waitFor("the page's test hooks", () => late.evaluate(() => !!window.__QUORIN_TEST__));
  assert.deepEqual(await app.shell(main, "windows.close", "content-late"), { ok: true, value: null });
  await waitFor("the window to close", async () => !(await app.shell(main, "windows.list")).value.includes("content-late"));
  assert.deepEqual(await app.shell(main, "windows.close", "content-nope"), { ok: false, error: "no window is labelled `content-nope`" });
});

test("the file dialogs answer without holding up other requests", needsTestBuild, async () => {
  const file = path.join(app.home, "import me.md");
  fs.writeFileSync(file, "# x\n");
  await main.evaluate(() => {
    window.__chosen = window.__QUORIN_SHELL__.dialog.open({
      title: "Import", multiple: true, filters: [{ name: "Markdown", extensions: ["md", "markdown"] }],
    });
  });
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual((await app.shell(main, "windows.list")).ok, true, "answered while the dialog is open");
  assert.deepEqual(await app.invoke(main, "test_dialog_answer", { path: file }), { ok: true, value: 1 });
  assert.deepEqual(await main.evaluate(() => window.__chosen), [file]);

  await main.evaluate(() => {
    window.__saved = window.__QUORIN_SHELL__.dialog.save({ title: "Export", defaultPath: "note.pdf" });
  });
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await app.invoke(main, "test_dialog_answer", { path: null }), { ok: true, value: 1 });
  assert.equal(await main.evaluate(() => window.__saved), null);
});
