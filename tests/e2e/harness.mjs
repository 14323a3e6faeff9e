// Starts the real program for an end-to-end test and drives its pages with puppeteer-core.
//
//   const app = await startApp();            // temporary HOME and XDG_DATA_HOME, offscreen
//   const main = await app.page("main");     // the puppeteer Page of a window, by its label
//   await app.invoke(main, "library_root_path", {})   // {ok, value} or {ok: false, error}
//   await app.stop();
//
// The program is build/quorinnote-editor-test (the test build) when it exists, else
// build/quorinnote-editor; QUORIN_PROGRAM overrides it.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(path.join(root, "ui", "package.json"));
export const puppeteer = require("puppeteer-core");

export function programPath() {
  if (process.env.QUORIN_PROGRAM) return process.env.QUORIN_PROGRAM;
  const test = path.join(root, "build", "quorinnote-editor-test");
  return fs.existsSync(test) ? test : path.join(root, "build", "quorinnote-editor");
}

/** True when the program has the test commands (test_hold_lock, test_emit, …). */
export const hasTestCommands = () => path.basename(programPath()) === "quorinnote-editor-test";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, test, { timeout = 20000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

/** The environment a test run gets: a temporary HOME and data folder, no display, no sandbox. */
/** Reads the library again and opens the note at this library path in the page's active pane. */
export async function selectNote(page, notePath) {
  await page.evaluate(async (p) => {
    const store = window.__QUORIN_TEST__.store;
    await store.refresh();
    await store.select({ note: p });
  }, notePath);
}

export function testEnvironment(home, port, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    QT_QPA_PLATFORM: "offscreen",
    QTWEBENGINE_DISABLE_SANDBOX: "1",
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...extra,
  };
}

/** Starts the program and connects to it. `home` reuses a folder (kept after stop). */
export async function startApp({ home, env = {}, program = programPath(), args = [] } = {}) {
  const ownHome = !home;
  home = home ?? fs.mkdtempSync(path.join(os.tmpdir(), "quorin-e2e-"));
  fs.mkdirSync(path.join(home, "runtime"), { recursive: true, mode: 0o700 });
  const port = await freePort();
  const proc = spawn(program, args, { env: testEnvironment(home, port, env), stdio: ["ignore", "ignore", "pipe"] });
  let output = "";
  proc.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  let done = false;
  exited.then(() => (done = true));

  const app = new App(proc, port, home, ownHome, exited, () => output);
  try {
    const browserURL = `http://127.0.0.1:${port}`;
    await waitFor("the debugging port", async () => {
      if (done) {
        const { code, signal } = await exited;
        throw new Error(`the program exited early (code ${code}, signal ${signal}):\n${output}`);
      }
      try {
        const r = await fetch(`${browserURL}/json/version`);
        return r.ok;
      } catch {
        return false;
      }
    });
    app.browser = await puppeteer.connect({ browserURL, defaultViewport: null, protocolTimeout: 60000 });
    return app;
  } catch (e) {
    await app.stop();
    throw e;
  }
}

/** A bare CDP session on the first page, for what puppeteer's own target handling gets in the way of. */
export async function rawSession(port) {
  const Socket = globalThis.WebSocket ?? require("ws"); // ws comes with puppeteer-core
  const pages = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).filter((t) => t.type === "page");
  const ws = new Socket(pages[0].webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    ws.addEventListener("open", resolve);
    ws.addEventListener("error", reject);
  });
  let nextId = 0;
  const waiting = new Map();
  ws.addEventListener("message", (m) => {
    const data = JSON.parse(m.data);
    waiting.get(data.id)?.(data);
    waiting.delete(data.id);
  });
  const send = (method, params) =>
    new Promise((resolve) => {
      const id = ++nextId;
      waiting.set(id, resolve);
      ws.send(JSON.stringify({ id, method, params }));
    });
  return {
    async evaluate(expression, awaitPromise = false) {
      const r = await send("Runtime.evaluate", { expression, awaitPromise, returnByValue: true });
      if (r.result?.exceptionDetails) throw new Error(JSON.stringify(r.result.exceptionDetails));
      return r.result?.result?.value;
    },
    close: () => ws.close(),
  };
}

/** startApp, then the main window's page: `({ app, main } = await startWithMain())`. */
export async function startWithMain(options) {
  const app = await startApp(options);
  try {
    return { app, main: await app.page("main") };
  } catch (e) {
    await app.stop();
    throw e;
  }
}

export class App {
  constructor(proc, port, home, ownHome, exited, output) {
    this.proc = proc;
    this.port = port;
    this.home = home;
    this.ownHome = ownHome;
    this.exited = exited;
    this.output = output;
    this.browser = null;
  }

  get dataHome() {
    return path.join(this.home, "data");
  }
  /** The data folder, $XDG_DATA_HOME/QuorinNoteEditor. */
  get dataDir() {
    return path.join(this.dataHome, "QuorinNoteEditor");
  }

  /** The page of the window with this label, once its shell object exists. */
  async page(label = "main", { timeout = 20000 } = {}) {
    return waitFor(`the window "${label}"`, async () => {
      for (const page of await this.browser.pages()) {
        try {
          const l = await page.evaluate(() => window.__QUORIN_SHELL__?.windowLabel ?? null);
          if (l === label) return page;
        } catch {
          // a page that is loading or gone
        }
      }
      return null;
    }, { timeout });
  }

  /** Runs a command through the page's bridge: {ok: true, value} or {ok: false, error}. */
  async invoke(page, command, args = {}) {
    return page.evaluate(
      async (c, a) => {
        try {
          return { ok: true, value: await window.__QUORIN_SHELL__.invoke(c, a) };
        } catch (e) {
          return { ok: false, error: e };
        }
      },
      command,
      args,
    );
  }

  /** Calls a shell service by its path, e.g. shell(page, "windows.list"). */
  async shell(page, service, ...args) {
    return page.evaluate(
      async (s, a) => {
        let target = window.__QUORIN_SHELL__;
        const parts = s.split(".");
        const fn = parts.pop();
        for (const p of parts) target = target[p];
        try {
          return { ok: true, value: (await target[fn](...a)) ?? null };
        } catch (e) {
          return { ok: false, error: e };
        }
      },
      service,
      args,
    );
  }

  async stop() {
    if (this.browser) {
      try {
        this.browser.disconnect();
      } catch {
        // already gone
      }
    }
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill("SIGTERM");
      const timer = setTimeout(() => this.proc.kill("SIGKILL"), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    if (this.ownHome) fs.rmSync(this.home, { recursive: true, force: true });
  }
}
