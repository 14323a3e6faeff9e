// Growth: what 100,000 notes cost next to 10,000 and 1,000, in the real program on a real X display
// (Xvfb, the xcb platform, no window manager), the library generated on disk (ten top-level
// notebooks, the rest one level below, 20 notes each). For each size:
//  - first row: from starting the program to the frame with the tree's first row;
//  - start's work: from the first row until the whole tree is in the page and the start's look for
//    a killed run's temporary files in every folder (a walk of the whole library, done when no
//    command waits) has ended, as the test build's test_idle_work tells;
//  - at rest: the process tree's CPU (from /proc) over a span with the window shown on its home
//    page and nothing done, the periodic refresh running, taken after the start's work and the
//    settling time; the threads that spent most of it are printed;
//  - PSS of the process tree after that span, and by process (browser, renderer, GPU, ...);
//  - search: search_notes for a word no note holds (every note read), from the page;
//  - list: list_notebooks from the page, the answer parsed;
//  - notes list: a notebook's page from the choice to the frame with its rows;
//  - open: a note from the choice to the frame with its text in the editor;
//  - outside changes, each made twice by this script as another program would and undone after:
//    an open note's text rewritten, a note added, a notebook renamed, the library root's
//    .order.json rewritten; each is the time from the change on disk to the frame that shows it.
// The sizes take turns (and the programs within a size, when several are given), after one
// unmeasured start of each, and each figure is printed as the median of the rounds with its ratio
// to 1,000 notes and the load average before each run.
//
//   node bench/growth.mjs [rounds, default 2] [rest seconds, default 20] [settle seconds, default 5] [program...]
//
// The libraries are generated once into $QUORIN_GROWTH_DIR (default /tmp/quorin-growth) and kept.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { freePort, puppeteer, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, generateLibrary, median, pssByRoleMiB, threadCpuSeconds, treeCpuSeconds, treePssMiB } from "./support/frame.mjs";

const rounds = Number(process.argv[2] ?? 2);
const restSeconds = Number(process.argv[3] ?? 20);
const settleSeconds = Number(process.argv[4] ?? 5);
const programs = process.argv.length > 5 ? process.argv.slice(5).map((p) => path.resolve(p)) : [build("quorinnote-editor-test")];
// QUORIN_GROWTH_SIZES="1000,100000" measures only those (the ratios need 1,000 among them).
const SIZES = (process.env.QUORIN_GROWTH_SIZES ?? "1000,10000,100000").split(",").map(Number);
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

async function measureOnce(program, size, home, display, { warmUp = false } = {}) {
  const port = await freePort();
  const started = Date.now();
  const proc = spawn(program, [], { env: testEnvironment(home, port, { QT_QPA_PLATFORM: "xcb", DISPLAY: display }), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  let browser;
  try {
    browser = await waitFor(
      "the debugging port",
      () => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 300000 }).catch(() => null),
      { timeout: 60000, interval: 20 },
    );
    const main = await waitFor("the page", async () => (await browser.pages()).find((p) => p.url().includes("index.html")), { timeout: 60000, interval: 20 });
    const firstRowAt = await waitFor(
      "the first row",
      () =>
        main
          .evaluate(FIRST_ROW)
          .then((t) => t || null)
          .catch(() => null),
      { timeout: 120000, interval: 10 },
    );
    const out = { firstRow: firstRowAt - started };
    if (warmUp) return out;
    // The start's work: the whole tree in the page, and the start's sweep of every folder ended.
    const notesInPage = () =>
      main.evaluate(() => {
        const count = (list) => list.reduce((n, nb) => n + nb.notes.length + count(nb.children), 0);
        return count(window.__QUORIN_TEST__?.store.getState().notebooks ?? []);
      });
    await waitFor("the whole tree in the page", async () => (await notesInPage()) >= size, { timeout: 300000, interval: 100 });
    await waitFor("the start's sweep", () => main.evaluate(() => window.__QUORIN_SHELL__.invoke("test_idle_work", {})).then((w) => !w.sweeping), {
      timeout: 300000,
      interval: 100,
    });
    out.startWork = Date.now() - firstRowAt;
    await main.evaluate(() => window.__QUORIN_TEST__.store.select("workspaceHome"));
    await sleep(settleSeconds * 1000);
    const before = treeCpuSeconds(proc.pid);
    const threadsBefore = threadCpuSeconds(proc.pid);
    await sleep(restSeconds * 1000);
    out.rest = ((treeCpuSeconds(proc.pid) - before) / restSeconds) * 100;
    const threadsAfter = threadCpuSeconds(proc.pid);
    out.threads = [...threadsAfter]
      .map(([name, seconds]) => [name, ((seconds - (threadsBefore.get(name) ?? 0)) / restSeconds) * 100])
      .filter(([, pct]) => pct >= 0.1)
      .sort((a, b) => b[1] - a[1]);
    out.pss = treePssMiB(proc.pid);
    out.pssByRole = pssByRoleMiB(proc.pid);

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
    out.open = await times(
      async (n) => {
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
      },
      Math.floor(Math.random() * 1000),
    );
    Object.assign(out, await outsideChanges(main, home));
    return out;
  } finally {
    await browser?.disconnect().catch(() => {});
    proc.kill("SIGTERM");
    await exited;
  }
}

// Waits in the page, frame by frame, until `shown()` holds; answers the wall-clock time of that frame.
const SHOWN_AT = `async (shown) => {
  for (const end = performance.now() + 30000; performance.now() < end; ) {
    await new Promise((r) => requestAnimationFrame(() => r()));
    if (shown()) return performance.timeOrigin + performance.now();
  }
  return null;
}`;

/** Changes made on disk as another program makes them, each twice and undone after: the time in ms
 *  from each change to the frame that shows it, the slower of the two trials. */
async function outsideChanges(main, home) {
  const library = path.join(home, "data", "QuorinNoteEditor", "Notebooks");
  const evaluate = (fn, ...args) => main.evaluate(fn, ...args);
  const until = async (shown) => {
    const at = await main.evaluate(`(${SHOWN_AT})(${shown.toString()})`);
    if (at === null) throw new Error(`not shown within 30 s: ${shown}`);
    return at;
  };
  const timed = async (change, shown) => {
    const t = Date.now();
    change();
    return (await until(shown)) - t;
  };
  const select = (page) => evaluate((p) => window.__QUORIN_TEST__.store.select(p), page);
  const filter = (text) => evaluate((q) => window.__QUORIN_TEST__.store.setSearchText(q), text);
  const out = { noteChanged: [], noteAdded: [], notebookRenamed: [], orderWritten: [] };

  // An open note's text, rewritten in place.
  const notePath = "笔记本 0/笔记 0";
  const markdown = path.join(library, notePath, "笔记 0.md");
  const original = fs.readFileSync(markdown);
  await select({ note: notePath });
  await until(() => document.querySelector(".jq-note__content .cm-content")?.textContent.includes("正文"));
  for (const trial of [1, 2]) {
    const mark = `外部修改 ${trial} ${Date.now()}`;
    await evaluate((m) => (window.__growthMark = m), mark);
    out.noteChanged.push(
      await timed(
        () => fs.writeFileSync(markdown, `# 笔记 0\n\n正文。${mark}\n`),
        () => document.querySelector(".jq-note__content .cm-content")?.textContent.includes(window.__growthMark),
      ),
    );
  }
  fs.writeFileSync(markdown, original);
  await until(() => !document.querySelector(".jq-note__content .cm-content")?.textContent.includes(window.__growthMark));
  await select("workspaceHome");

  // The sidebar filtered by a word only the new items hold: their rows appear when they arrive.
  await filter("外来");
  for (const trial of [1, 2]) {
    const title = `外来笔记 ${trial}`;
    const folder = path.join(library, "笔记本 9", title);
    await evaluate((t) => (window.__growthMark = t), title);
    out.noteAdded.push(
      await timed(
        () => {
          fs.mkdirSync(folder);
          fs.writeFileSync(path.join(folder, `${title}.md`), `# ${title}\n`);
        },
        () => document.querySelector(`.jq-tree-row[title="${window.__growthMark}"]`) !== null,
      ),
    );
    fs.rmSync(folder, { recursive: true });
    await until(() => document.querySelector(`.jq-tree-row[title="${window.__growthMark}"]`) === null);
  }
  for (const trial of [1, 2]) {
    const name = `外来 ${trial}`;
    const from = path.join(library, "笔记本 9", "笔记本 19");
    const to = path.join(library, "笔记本 9", name);
    await evaluate((t) => (window.__growthMark = t), name);
    out.notebookRenamed.push(
      await timed(
        () => fs.renameSync(from, to),
        () => document.querySelector(`.jq-tree-row[title="${window.__growthMark}"]`) !== null,
      ),
    );
    fs.renameSync(to, from);
    await until(() => document.querySelector(`.jq-tree-row[title="${window.__growthMark}"]`) === null);
  }
  await filter("");

  // The top-level notebooks collapsed, the library root's order file rewritten: the first row follows.
  await evaluate(() => {
    const { store } = window.__QUORIN_TEST__;
    for (const nb of store.getState().notebooks) if (store.getState().expandedNotebooks.has(nb.id)) store.toggleNotebook(nb.id);
  });
  const orderFile = path.join(library, ".order.json");
  const firstRowIsMark = () => {
    const top = (r) => new DOMMatrixReadOnly(getComputedStyle(r).transform).m42;
    const rows = [...document.querySelectorAll(".jq-tree-row")].sort((a, b) => top(a) - top(b));
    return rows[0]?.getAttribute("title") === window.__growthMark;
  };
  for (const trial of [1, 2]) {
    const first = `笔记本 ${trial * 3}`;
    const order = [first, ...Array.from({ length: 10 }, (_, i) => `笔记本 ${i}`).filter((n) => n !== first)];
    await evaluate((t) => (window.__growthMark = t), first);
    out.orderWritten.push(await timed(() => fs.writeFileSync(orderFile, JSON.stringify({ notebooks: order, notes: [] }, null, 2)), firstRowIsMark));
  }
  fs.rmSync(orderFile);
  await evaluate(() => {
    const { store } = window.__QUORIN_TEST__;
    for (const nb of store.getState().notebooks) if (!store.getState().expandedNotebooks.has(nb.id)) store.toggleNotebook(nb.id);
  });
  return Object.fromEntries(Object.entries(out).map(([k, v]) => [k, Math.max(...v)]));
}

const warmUps = process.env.QUORIN_GROWTH_WARM_UP !== "0";
const homes = Object.fromEntries(SIZES.map((size) => [size, libraryHome(size)]));
const xvfb = await startXvfb();
const results = programs.map(() => Object.fromEntries(SIZES.map((s) => [s, []])));
try {
  // One unmeasured start for each: the web engine's profile, the system's caches of the library.
  if (warmUps) for (const size of SIZES) for (const program of programs) await measureOnce(program, size, homes[size], xvfb.display, { warmUp: true });
  for (let round = 0; round < rounds; round++) {
    for (const size of SIZES) {
      for (const [p, program] of programs.entries()) {
        const before = load();
        const figures = await measureOnce(program, size, homes[size], xvfb.display);
        results[p][size].push(figures);
        const shown = Object.entries(figures)
          .filter(([, v]) => typeof v === "number")
          .map(([k, v]) => `${k} ${v.toFixed(1)}`)
          .join(", ");
        const roles = Object.entries(figures.pssByRole)
          .map(([role, mib]) => `${role} ${mib.toFixed(1)}`)
          .join(", ");
        const threads = figures.threads
          .slice(0, 8)
          .map(([name, pct]) => `${name} ${pct.toFixed(2)}`)
          .join(", ");
        console.log(`round ${round + 1}, ${size} notes${programs.length > 1 ? `, ${program}` : ""}: ${shown}   (load ${before})`);
        console.log(`    PSS by process, MiB: ${roles}`);
        console.log(`    at rest by thread, % of a core: ${threads}`);
      }
    }
  }
} finally {
  xvfb.stop();
}

const FIGURES = [
  ["firstRow", "first tree row", "ms"],
  ["startWork", "start's work after it", "ms"],
  ["rest", "at rest, window shown", "% of a core"],
  ["pss", "PSS", "MiB"],
  ["search", "search (no hit)", "ms"],
  ["list", "list_notebooks", "ms"],
  ["notesList", "notes list drawn", "ms"],
  ["open", "note opened", "ms"],
  ["noteChanged", "note changed outside", "ms"],
  ["noteAdded", "note added outside", "ms"],
  ["notebookRenamed", "notebook renamed outside", "ms"],
  ["orderWritten", "order file rewritten", "ms"],
];
for (const [p, program] of programs.entries()) {
  console.log(`\n${program}, medians of ${rounds} rounds`);
  for (const [key, label, unit] of FIGURES) {
    const med = Object.fromEntries(SIZES.map((s) => [s, median(results[p][s].map((r) => r[key]))]));
    const row = SIZES.map((s) => `${s}: ${med[s].toFixed(1)}`).join("   ");
    const ratios =
      med[1000] === undefined
        ? ""
        : SIZES.filter((s) => s !== 1000)
            .map((s) => `${s / 1000}k/1k ${(med[s] / med[1000]).toFixed(2)}x`)
            .join(", ");
    console.log(`  ${label.padEnd(24)} ${row} ${unit}   (${ratios})`);
  }
}
process.exit(0);
