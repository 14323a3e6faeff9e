// The close and quit handshake, the preferences and the tray, and reveal_in_finder, in the real
// program. The pages answer the handshake themselves; the tests hold a page's save to act while a
// request is open.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, startApp, waitFor } from "./harness.mjs";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const DEFAULT_PREFS = '{\n  "menuBarIconEnabled": true,\n  "language": "zh-CN"\n}';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Records the handshake's events that reach this page.
async function record(page) {
  await page.evaluate(async () => {
    window.__handshake = [];
    for (const name of ["jqv-save-before-close", "jqv-close-cancelled"])
      await window.__QUORIN_SHELL__.listen(name, (e) => window.__handshake.push(e));
  });
}
const events = (page) => page.evaluate(() => window.__handshake);
const nthEvent = (page, n) => waitFor(`event ${n}`, async () => (await events(page))[n - 1]);
const labels = async (app, page) => (await app.shell(page, "windows.list")).value.sort();
const finish = (app, page, quit, requestId, success) => app.invoke(page, "finish_close", { quit, requestId, success });

// The page answers a close request itself once its drafts are saved. Holding its save keeps the
// request open, so the test can act in between; release() lets the page's save (and answer) go on,
// release(error) makes the save fail.
async function holdSave(page) {
  await waitFor("the page's test hooks", () => page.evaluate(() => !!window.__QUORIN_TEST__));
  await page.evaluate(() => {
    const drafts = window.__QUORIN_TEST__.drafts;
    const flush = drafts.flush.bind(drafts);
    drafts.flush = () =>
      new Promise((resolve, reject) => {
        window.__releaseSave = (error) => (error ? reject(error) : flush().then(resolve, reject));
      });
  });
}
const saving = (page) => waitFor("the page saving", () => page.evaluate(() => typeof window.__releaseSave === "function"));
// The release that destroys its own window: the page goes before the reply can reach it.
const release = (page, error = null) => page.evaluate((e) => window.__releaseSave(e), error).catch(() => null);

async function twoWindows() {
  const app = await startApp();
  const main = await app.page("main");
  assert.equal((await app.shell(main, "windows.create", "content-a", { url: "/" })).ok, true);
  const other = await app.page("content-a");
  await record(main);
  await record(other);
  await holdSave(main);
  await holdSave(other);
  return { app, main, other };
}

const running = (app) => app.proc.exitCode === null && app.proc.signalCode === null;

test("a single close asks that window only, and only the page's answer with the right id destroys it", async () => {
  const { app, main, other } = await twoWindows();
  try {
    await app.shell(main, "windows.close", "content-a");
    const asked = await nthEvent(other, 1);
    assert.equal(asked.event, "jqv-save-before-close");
    assert.deepEqual(Object.keys(asked.payload), ["quit", "requestId"]);
    assert.equal(asked.payload.quit, false);
    assert.match(asked.payload.requestId, UUID_V4);
    await saving(other);

    // Asked again while asked: nothing new; an answer with another id does nothing.
    await app.shell(main, "windows.close", "content-a");
    assert.deepEqual(await finish(app, other, false, "00000000-0000-4000-8000-000000000000", true), { ok: true, value: null });
    await sleep(300);
    assert.deepEqual(await labels(app, main), ["content-a", "main"]);
    assert.equal((await events(other)).length, 1);

    await release(other);
    await waitFor("content-a destroyed", async () => (await labels(app, main)).join() === "main");
    assert.deepEqual(await events(main), []);
    assert.ok(running(app));
  } finally {
    await app.stop();
  }
});

test("closing the last window ends the program with code 0 once its page has answered", async () => {
  const app = await startApp();
  try {
    const main = await app.page("main");
    await waitFor("the page's test hooks", () => main.evaluate(() => !!window.__QUORIN_TEST__));
    // The page saves and answers at once: its window may go before the reply can reach it.
    await app.shell(main, "windows.close").catch(() => null);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

test("a quit asks both windows with one id and exits with code 0 only after both succeed", { skip: !hasTestCommands() }, async () => {
  const { app, main, other } = await twoWindows();
  try {
    await app.invoke(main, "test_tray_menu", { item: "tray-quit" });
    const [a, b] = [await nthEvent(main, 1), await nthEvent(other, 1)];
    assert.deepEqual(a, b);
    assert.equal(a.payload.quit, true);
    assert.match(a.payload.requestId, UUID_V4);

    await saving(main);
    await release(main);
    await sleep(500);
    assert.ok(running(app), "still running with one window to answer");
    await saving(other);
    await release(other);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

test("a failure during a quit cancels it in both windows and leaves both open", { skip: !hasTestCommands() }, async () => {
  const { app, main, other } = await twoWindows();
  try {
    await app.invoke(main, "test_tray_menu", { item: "tray-quit" });
    const asked = await nthEvent(main, 1);
    await nthEvent(other, 1);
    await saving(main);
    await release(main);
    await saving(other);
    await release(other, "磁盘已满");
    for (const page of [main, other]) assert.deepEqual(await nthEvent(page, 2), { event: "jqv-close-cancelled", payload: null });
    assert.equal(
      await waitFor("the message", () => other.evaluate(() => document.querySelector(".jqv-save-problems [role=alert]")?.textContent)),
      "尚未保存，窗口保持打开：磁盘已满",
    );
    // The cancelled quit's id no longer counts.
    await finish(app, other, true, asked.payload.requestId, true);
    await sleep(500);
    assert.ok(running(app));
    assert.deepEqual(await labels(app, main), ["content-a", "main"]);
    for (const page of [main, other]) assert.equal(await page.$(".jqv-closing"), null);
  } finally {
    await app.stop();
  }
});

test("preferences: a faulty file becomes the defaults; only zh-CN and en are languages; no tray without a tray host, yet the language changes", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  const prefs = path.join(home, "data", "QuorinNoteEditor", "app-prefs.json");
  fs.mkdirSync(path.dirname(prefs), { recursive: true });
  fs.writeFileSync(prefs, '{"menuBarIconEnabled": false,');
  const app = await startApp({ home });
  try {
    const main = await app.page("main");
    await waitFor("the default preferences", () => fs.readFileSync(prefs, "utf8") === DEFAULT_PREFS);
    for (const language of ["EN", " en", "zh-cn"])
      assert.deepEqual(await app.invoke(main, "set_app_language", { language }), { ok: false, error: "Unsupported language" });
    assert.equal(fs.readFileSync(prefs, "utf8"), DEFAULT_PREFS);

    // Offscreen there is no tray: the switch says so, with the setting already saved; the
    // language has no icon to rebuild and changes all the same.
    assert.deepEqual(await app.invoke(main, "set_menu_bar_icon_enabled", { enabled: true }), {
      ok: false,
      error: "无法创建托盘：桌面没有系统托盘",
    });
    assert.deepEqual(await app.invoke(main, "set_app_language", { language: "en" }), { ok: true, value: null });
    assert.equal(fs.readFileSync(prefs, "utf8"), '{\n  "menuBarIconEnabled": true,\n  "language": "en"\n}');
    assert.deepEqual(await app.invoke(main, "set_menu_bar_icon_enabled", { enabled: false }), { ok: true, value: null });
    assert.deepEqual(await app.invoke(main, "set_app_language", { language: "zh-CN" }), { ok: true, value: null });
    assert.equal(fs.readFileSync(prefs, "utf8"), '{\n  "menuBarIconEnabled": false,\n  "language": "zh-CN"\n}');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// A virtual display with Debian's trayer as the tray host.
async function startTrayHost() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let text = "";
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.on("exit", () => reject(new Error("Xvfb ended")));
  });
  const trayer = spawn("trayer", ["--edge", "top", "--align", "right"], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  await sleep(1500);  // trayer claims the tray selection
  const stop = async () => {
    for (const p of [trayer, xvfb]) {
      if (p.exitCode !== null || p.signalCode !== null) continue;
      const gone = new Promise((r) => p.on("exit", r));
      p.kill("SIGTERM");
      await gone;
    }
  };
  return { display, stop };
}

const haveTrayHost = ["Xvfb", "trayer"].every((p) => spawnSync("sh", ["-c", `command -v ${p}`]).status === 0);

test("the tray: its icon and menu, the language of its texts, the left-click toggle", { skip: !hasTestCommands() || !haveTrayHost }, async () => {
  const host = await startTrayHost();
  const app = await startApp({ env: { QT_QPA_PLATFORM: "xcb", DISPLAY: host.display } });
  try {
    const main = await app.page("main");
    const tray = async () => (await app.invoke(main, "test_tray_state")).value;
    const menu = (show, quit) => [{ id: "tray-show", text: show, enabled: true }, "separator", { id: "tray-quit", text: quit, enabled: true }];
    assert.deepEqual(await waitFor("the tray icon", async () => ((await tray()).exists ? tray() : null)), {
      exists: true,
      id: "quorin-note-editor-tray",
      tooltip: "QuorinNoteEditor",
      visible: true,
      items: menu("显示 / 隐藏主窗口", "退出"),
    });
    assert.equal(fs.readFileSync(path.join(app.dataDir, "app-prefs.json"), "utf8"), DEFAULT_PREFS);

    assert.deepEqual(await app.invoke(main, "set_app_language", { language: "en" }), { ok: true, value: null });
    assert.deepEqual((await tray()).items, menu("Show / Hide Main Window", "Quit"));

    const visible = async () => (await app.invoke(main, "test_window_info")).value.visible;
    await app.invoke(main, "test_tray_click");
    await waitFor("main hidden", async () => !(await visible()));
    await app.invoke(main, "test_tray_menu", { item: "tray-show" });
    await waitFor("main shown", visible);

    assert.deepEqual(await app.invoke(main, "set_menu_bar_icon_enabled", { enabled: false }), { ok: true, value: null });
    assert.equal((await tray()).exists, false);
  } finally {
    await app.stop();
    await host.stop();
  }
});

test("a web link the system cannot open is refused in the interface's own text", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  const bin = path.join(home, "bin");
  fs.mkdirSync(bin);
  // No opener and no browser on the path: the system has nothing to open a link with.
  const app = await startApp({ home, env: { PATH: bin, BROWSER: "", DEFAULT_BROWSER: "" } });
  try {
    const main = await app.page("main");
    assert.deepEqual(await app.shell(main, "openExternal", "https://example.com/"), { ok: false, error: "系统未能打开此链接" });
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test("reveal_in_finder starts the opener with the one path, and refuses a missing note", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  const bin = path.join(home, "bin");
  const record = path.join(home, "opened.json");
  fs.mkdirSync(bin);
  // Written whole and then renamed, so the test never reads a half-written record.
  const script = `const fs = require("fs"); fs.writeFileSync(${JSON.stringify(record + ".tmp")}, JSON.stringify(process.argv.slice(2))); fs.renameSync(${JSON.stringify(record + ".tmp")}, ${JSON.stringify(record)});`;
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/usr/bin/env node\n${script}\n`, { mode: 0o755 });
  const app = await startApp({ home, env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    const main = await app.page("main");
    const opened = async () => {
      const args = await waitFor("the opener", () => fs.existsSync(record) && JSON.parse(fs.readFileSync(record, "utf8")));
      fs.rmSync(record);
      return args;
    };
    const library = path.join(app.dataDir, "Notebooks");
    assert.deepEqual(await app.invoke(main, "reveal_in_finder", { path: "" }), { ok: true, value: null });
    assert.deepEqual(await opened(), [library]);

    fs.mkdirSync(path.join(library, "Travel plans", "Day one"), { recursive: true });
    assert.deepEqual(await app.invoke(main, "reveal_in_finder", { path: "Travel plans/Day one" }), { ok: true, value: null });
    assert.deepEqual(await opened(), [path.join(library, "Travel plans", "Day one")]);

    assert.deepEqual(await app.invoke(main, "reveal_in_finder", { path: "Travel plans/Gone" }), { ok: false, error: "路径不存在" });
    await sleep(300);
    assert.equal(fs.existsSync(record), false);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
