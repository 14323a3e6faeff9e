// The process as a whole: the broken storage lock, one instance per library, local storage that
// outlives a restart, and the start's own stops and its arguments.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { freePort, hasTestCommands, programPath, startApp, testEnvironment } from "./harness.mjs";

const LOCK_BROKEN = "存储锁异常，请重新打开应用";

test("after a body faults while holding the lock, library commands fail but finish_close succeeds", {
  skip: !hasTestCommands() && "needs build/quorinnote-editor-test",
}, async () => {
  const app = await startApp();
  try {
    const main = await app.page("main");
    assert.equal((await app.invoke(main, "list_notebooks")).ok, true);
    assert.deepEqual(await app.invoke(main, "test_fault_holding_lock"), { ok: false, error: "task panicked: injected fault" });
    for (const [command, args] of [["list_notebooks", {}], ["read_note", { path: "a" }], ["library_root_path", {}], ["search_notes", { query: "x" }]])
      assert.deepEqual(await app.invoke(main, command, args), { ok: false, error: LOCK_BROKEN }, command);
    assert.deepEqual(await app.invoke(main, "finish_close", { quit: false, requestId: "none", success: false }), { ok: true, value: null });
  } finally {
    await app.stop();
  }
});

test("a second start brings the running program forward and exits", async () => {
  const app = await startApp();
  try {
    const main = await app.page("main");
    const port = await freePort();
    const second = spawn(programPath(), [], { env: testEnvironment(app.home, port), stdio: "ignore" });
    const started = Date.now();
    const code = await new Promise((resolve) => second.on("exit", (c) => resolve(c)));
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 15000);
    assert.deepEqual((await app.shell(main, "windows.list")).value, ["main"]);
    assert.equal(await main.evaluate(() => document.visibilityState), "visible");
  } finally {
    await app.stop();
  }
});

test("local storage is kept across a restart", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  try {
    let app = await startApp({ home });
    await (await app.page("main")).evaluate(() => localStorage.setItem("quorinnote-editor.e2e", "kept"));
    await app.stop();
    app = await startApp({ home });
    try {
      const value = await (await app.page("main")).evaluate(() => localStorage.getItem("quorinnote-editor.e2e"));
      assert.equal(value, "kept");
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

/** Runs the program to its end; its exit and what it wrote to stderr. */
function runToExit(args, env) {
  const proc = spawn(programPath(), args, { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  return new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal, stderr })));
}

test("as root with the sandbox on, the start says what to do and exits 1, every time and whatever its arguments", {
  skip: process.getuid() !== 0 && "runs as root only",
}, async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  try {
    const env = testEnvironment(home, await freePort());
    delete env.QTWEBENGINE_DISABLE_SANDBOX;
    for (const args of [[], ["--no-sandbox"], ["--no-sandbox"], ["--no-sandbox"], ["--webEngineArgs", "--no-sandbox"]]) {
      const { code, signal, stderr } = await runToExit(args, env);
      assert.deepEqual({ code, signal }, { code: 1, signal: null }, `${args}: ${stderr}`);
      assert.match(stderr, /cannot start as root[^]*QTWEBENGINE_DISABLE_SANDBOX=1/, String(args));
      assert.doesNotMatch(stderr, /zygote|crbug/, "the engine was not started");
    }
    assert.equal(fs.existsSync(path.join(home, "data", "QuorinNoteEditor")), false, "nothing was made in the data folder");
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test("a display that is set but does not answer, or a platform Qt lacks, is told and ends with 1, not in Qt's abort", async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  try {
    const base = testEnvironment(home, await freePort());
    delete base.QT_QPA_PLATFORM;
    delete base.WAYLAND_DISPLAY;
    const cases = [
      [{ DISPLAY: ":97" }, /cannot be shown at DISPLAY=:97 \(no X server answers/],
      [{ DISPLAY: ":97", QT_QPA_PLATFORM: "xcb" }, /DISPLAY=:97/],
      [{ WAYLAND_DISPLAY: "wayland-97" }, /WAYLAND_DISPLAY=wayland-97/],
      [{ QT_QPA_PLATFORM: "bogus" }, /QT_QPA_PLATFORM=bogus names no window system that Qt has here \(it has [^)]*offscreen/],
    ];
    for (const [extra, said] of cases) {
      const env = { ...base, ...extra };
      if (!("DISPLAY" in extra)) delete env.DISPLAY;
      const { code, signal, stderr } = await runToExit([], env);
      assert.deepEqual({ code, signal }, { code: 1, signal: null }, `${JSON.stringify(extra)}: ${stderr}`);
      assert.match(stderr, said, JSON.stringify(extra));
      assert.doesNotMatch(stderr, /Reinstalling the application/, JSON.stringify(extra));
    }
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test("the program takes no arguments: odd ones are named and ignored, and the window opens", async () => {
  const args = ["--no-sandbox", "-platform", "nope", "--webEngineArgs", "--single-process", "-style", "", "ü"];
  const app = await startApp({ args });
  try {
    const main = await app.page("main");
    assert.equal(await main.evaluate(() => document.visibilityState), "visible");
    for (const arg of ["-platform", "nope", "--single-process"]) assert.ok(app.output().includes(`ignored: ${arg}\n`), arg);
  } finally {
    await app.stop();
  }
});
