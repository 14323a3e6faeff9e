// Growth: what 100,000 notes cost next to 10,000 and 1,000, in the real program on a real X display
// (Xvfb, the xcb platform, no window manager), the library generated on disk (ten top-level
// notebooks, the rest one level below, 20 notes each). For each size:
//  - first row: from starting the program to the frame with the tree's first row;
//  - at rest: the process tree's CPU (from /proc) over a span with the window shown on its home
//    page and nothing done, the periodic refresh running;
//  - PSS of the process tree after that span;
//  - search: search_notes for a word no note holds (every note read), from the page;
//  - list: list_notebooks from the page, the answer parsed;
//  - notes list: a notebook's page from the choice to the frame with its rows;
//  - open: a note from the choice to the frame with its text in the editor.
// The sizes take turns (and the programs within a size, when several are given), after one
// unmeasured start of each, and each figure is printed as the median of the rounds with its ratio to 1,000 notes
// and the load average before each run.
//
//   node bench/growth.mjs [rounds, default 2] [rest seconds, default 20] [settle seconds, default 40] [program...]
//
// The settling time after the first row covers the start's one look for a killed run's
// temporary files in every folder (a walk of the whole library, done when no command waits).
//
// The libraries are generated once into $QUORIN_GROWTH_DIR (default /tmp/quorin-growth) and kept.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { freePort, puppeteer, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, generateLibrary, median, treeCpuSeconds, treePssMiB } from "./support/frame.mjs";

const rounds = Number(process.argv[2] ?? 2);
const restSeconds = Number(process.argv[3] ?? 20);
const settleSeconds = Number(process.argv[4] ?? 40);
const programs = process.argv.length > 5 ? process.argv.slice(5).map((p) => path.resolve(p)) : [build("quorinnote-editor-test")];
const SIZES = [1000, 10000, 100000];
const NOTES_PER_NOTEBOOK = 20;
const growthDir = process.env.QUORIN_GROWTH_DIR ?? "/tmp/quorin-growth";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

function libraryHome(size) {
  const home = path.join(growthDir, String(size));
  const done = path.join(home, "generated");
  if (!fs.existsSync(done)) {
    fs.rmSync(home, { recursive: true, force: true });
    fs.mkdirSync(path.join(home, "runtime"), { recursive: true, mode: 0o700 });
    console.log(`generating ${size} notes in ${home} …`);
    generateLibrary(home, size / NOTES_PER_NOTEBOOK, NOTES_PER_NOTEBOOK);
    fs.writeFileSync(done, "");
  }
  return home;
}

async function startXvfb() {
  for (let display = 91; display < 120; display++) {
    if (fs.existsSync(`/tmp/.X11-unix/X${display}`) || fs.existsSync(`/tmp/.X${display}-lock`)) continue;
    const proc = spawn("Xvfb", [`:${display}`, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], { stdio: "ignore" });
    const up = await waitFor("Xvfb", () => fs.existsSync(`/tmp/.X11-unix/X${display}`) || proc.exitCode !== null, { timeout: 10000, interval: 50 });
    if (up && proc.exitCode === null) return { display: `:${display}`, stop: () => proc.kill("SIGTERM") };
  }
  throw new Error("no free X display");
}

const FIRST_ROW = `(() => { const m = performance.getEntriesByName("jq-tree-first-row")[0]; return m ? performance.timeOrigin + m.startTime : 0; })()`;

async function measureOnce(program, home, display, { warmUp = false } = {}) {
  const port = await freePort();
  const started = Date.now();
  const proc = spawn(program, [], { env: testEnvironment(home, port, { QT_QPA_PLATFORM: "xcb", DISPLAY: display }), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  let browser;
  try {
    browser = await waitFor("the debugging port", () => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 300000 }).catch(() => null), { timeout: 60000, interval: 20 });
    const main = await waitFor("the page", async () => (await browser.pages()).find((p) => p.url().includes("index.html")), { timeout: 60000, interval: 20 });
    const firstRowAt = await waitFor("the first row", () => main.evaluate(FIRST_ROW).then((t) => t || null).catch(() => null), { timeout: 120000, interval: 10 });
    const out = { firstRow: firstRowAt - started };
    if (warmUp) return out;
    // The whole tree in the store, then a few refreshes' time to settle.
    await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) >= 10), { timeout: 120000 });
    await main.evaluate(() => window.__QUORIN_TEST__.store.select("workspaceHome"));
    await sleep(settleSeconds * 1000);
    const before = treeCpuSeconds(proc.pid);
    await sleep(restSeconds * 1000);
    out.rest = ((treeCpuSeconds(proc.pid) - before) / restSeconds) * 100;
    out.pss = treePssMiB(proc.pid);

    const timed = (fn, arg) => main.evaluate(fn, arg);
    const times = async (fn, arg, n = 3) => {
      const list = [];
      for (let i = 0; i < n; i++) list.push(await timed(fn, arg));
      return median(list);
    };
    out.search = await times(async () => {
      const t = performance.now();
      await window.__QUORIN_SHELL__.invoke("search_notes", { query: "不在任何笔记里" });
      return performance.now() - t;
    });
    out.list = await times(async () => {
      const t = performance.now();
      await window.__QUORIN_SHELL__.invoke("list_notebooks", {});
      return performance.now() - t;
    });
    out.notesList = await times(async () => {
      const { store } = window.__QUORIN_TEST__;
      await store.select("settings");
      await new Promise((r) => setTimeout(r, 200));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t = performance.now();
      void store.select({ notebook: "笔记本 0" });
      while (!document.querySelector(".jqv-notes button")) await frame();
      await frame();
      return performance.now() - t;
    });
    out.open = await times(async (n) => {
      const { store, drafts } = window.__QUORIN_TEST__;
      const p = `笔记本 ${n % 10}/笔记 ${n % 20}`;
      await store.select("workspaceHome");
      drafts.pruneClosed(new Set());
      await new Promise((r) => setTimeout(r, 200));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t = performance.now();
      void store.select({ note: p });
      for (;;) {
        await frame();
        const content = document.querySelector(".jq-note__content .cm-content");
        if (content?.getAttribute("contenteditable") === "true" && content.textContent.includes("正文")) break;
      }
      await frame();
      return performance.now() - t;
    }, Math.floor(Math.random() * 1000));
    return out;
  } finally {
    await browser?.disconnect().catch(() => {});
    proc.kill("SIGTERM");
    await exited;
  }
}

const homes = Object.fromEntries(SIZES.map((size) => [size, libraryHome(size)]));
const xvfb = await startXvfb();
const results = programs.map(() => Object.fromEntries(SIZES.map((s) => [s, []])));
try {
  // One unmeasured start for each: the web engine's profile, the system's caches of the library.
  for (const size of SIZES) for (const program of programs) await measureOnce(program, homes[size], xvfb.display, { warmUp: true });
  for (let round = 0; round < rounds; round++) {
    for (const size of SIZES) {
      for (const [p, program] of programs.entries()) {
        const before = load();
        const figures = await measureOnce(program, homes[size], xvfb.display);
        results[p][size].push(figures);
        const shown = Object.entries(figures).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", ");
        console.log(`round ${round + 1}, ${size} notes${programs.length > 1 ? `, ${program}` : ""}: ${shown}   (load ${before})`);
      }
    }
  }
} finally {
  xvfb.stop();
}

const FIGURES = [
  ["firstRow", "first tree row", "ms"],
  ["rest", "at rest, window shown", "% of a core"],
  ["pss", "PSS", "MiB"],
  ["search", "search (no hit)", "ms"],
  ["list", "list_notebooks", "ms"],
  ["notesList", "notes list drawn", "ms"],
  ["open", "note opened", "ms"],
];
for (const [p, program] of programs.entries()) {
  console.log(`\n${program}, medians of ${rounds} rounds`);
  for (const [key, label, unit] of FIGURES) {
    const med = Object.fromEntries(SIZES.map((s) => [s, median(results[p][s].map((r) => r[key]))]));
    const row = SIZES.map((s) => `${s}: ${med[s].toFixed(1)}`).join("   ");
    const ratios = SIZES.slice(1).map((s) => `${s / 1000}k/1k ${(med[s] / med[1000]).toFixed(2)}x`).join(", ");
    console.log(`  ${label.padEnd(24)} ${row} ${unit}   (${ratios})`);
  }
}
process.exit(0);
