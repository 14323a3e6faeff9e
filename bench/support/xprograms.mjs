// The programs the frame benchmarks run on an X display (support/xdisplay.mjs): ours on one
// note, and the floor, the minimal Qt WebEngine program with the same text in a textarea and a
// line set to the time each second. Each comes with its window's keyboard and screen (`x`).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { freePort, puppeteer, rawSession, startApp, testEnvironment, waitFor } from "../../tests/e2e/harness.mjs";
import { build } from "./frame.mjs";
import { onDisplay, xInput } from "./xdisplay.mjs";

const NOTE_TITLE = "长笔记";

/** Markdown of `paragraphs` short paragraphs, Chinese and Latin, about 100 bytes each. */
export const noteText = (paragraphs) =>
  Array.from({ length: paragraphs }, (_, i) => `第 ${i} 段：本地优先的 Markdown 笔记，lorem ipsum dolor sit amet ${i}.`).join("\n\n");

function writeLibrary(home, text) {
  const note = path.join(home, "data", "QuorinNoteEditor", "Notebooks", "笔记本", NOTE_TITLE);
  fs.mkdirSync(path.join(home, "data", "QuorinNoteEditor", "Trash"), { recursive: true });
  fs.mkdirSync(path.join(note, "assets"), { recursive: true });
  fs.mkdirSync(path.join(note, "versions"), { recursive: true });
  fs.writeFileSync(path.join(note, NOTE_TITLE + ".md"), `# ${NOTE_TITLE}\n\n${text}\n`);
  fs.writeFileSync(path.join(note, ".note.json"), '{\n  "icon": "document",\n  "colorHex": null\n}');
}

/** The program on the display, its main window moved to `place` and showing a note of `text`;
 *  focusEditor() puts the focus in its editor, begin() lets the debugging client go. */
export async function startOursOnX(name, program, display, place, text) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-idle-"));
  writeLibrary(home, text);
  const app = await startApp({ program, home, env: onDisplay(display) });
  const x = xInput(display);
  try {
    await x.window(app.proc.pid);
    await x.move(place, 0);
    const main = await app.page("main");
    await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0), { timeout: 60000 });
    await main.evaluate((p) => window.__QUORIN_TEST__.store.select({ note: p }), `笔记本/${NOTE_TITLE}`);
    await waitFor(`the note in ${name}`, () => main.evaluate(() => document.querySelector(".cm-content")?.textContent.includes("第 0 段") ?? false), { timeout: 120000 });
    const editorFocus = async () => {
      const page = await app.page("main");
      await page.evaluate(() => document.querySelector(".cm-content").focus());
    };
    return {
      name,
      pid: app.proc.pid,
      x,
      // The debugging client stays away while a figure is taken, as with the floor.
      async focusEditor() {
        app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, defaultViewport: null });
        await editorFocus();
        app.browser.disconnect();
      },
      async begin() {
        app.browser.disconnect();
      },
      async stop() {
        x.stop();
        await app.stop();
        fs.rmSync(home, { recursive: true, force: true });
      },
    };
  } catch (e) {
    x.stop();
    await app.stop();
    throw e;
  }
}

// The floor's page: the same text in a textarea, the caret at its start, and a line set to the
// time each second.
const FLOOR_PAGE = (text) => `(() => {
  const clock = document.body.appendChild(document.createElement("div")).appendChild(document.createTextNode(""));
  setInterval(() => (clock.data = new Date().toLocaleTimeString()), 1000);
  const area = document.body.appendChild(document.createElement("textarea"));
  area.style.cssText = "width: 95vw; height: 80vh";
  area.value = ${JSON.stringify(text)};
  return true;
})()`;

/** The floor on the display: the minimal Qt WebEngine program, `text` in a textarea; `software`
 *  composes it with Qt's software scene graph, as ours chooses without a GPU. */
export async function startFloorOnX(display, place, text, { software = false } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-floor-"));
  fs.mkdirSync(path.join(home, "runtime"), { mode: 0o700 });
  const port = await freePort();
  const proc = spawn(build("bench-minimal-webengine"), [], { env: testEnvironment(home, port, { ...onDisplay(display), ...(software ? { QT_QUICK_BACKEND: "software" } : {}) }), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  const x = xInput(display);
  await x.window(proc.pid);
  await x.move(place, 0);
  const session = await waitFor("the page", () => rawSession(port).catch(() => null), { timeout: 60000, interval: 100 });
  await waitFor("the textarea", () => session.evaluate(`document.body ? ${FLOOR_PAGE(text)} : false`));
  session.close();
  return {
    name: `minimal Qt WebEngine, textarea and a clock${software ? ", software scene graph" : ", OpenGL (llvmpipe)"}`,
    pid: proc.pid,
    x,
    async focusEditor() {
      const s = await rawSession(port);
      await s.evaluate(`(() => { const a = document.querySelector("textarea"); a.focus(); a.setSelectionRange(0, 0); a.scrollTop = 0; return true; })()`);
      s.close();
    },
    async begin() {},
    async stop() {
      x.stop();
      proc.kill("SIGTERM");
      await exited;
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

