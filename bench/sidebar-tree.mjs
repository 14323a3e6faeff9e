// The sidebar's tree on a generated library of 10,000 notes in 500 notebooks, every notebook open,
// in the program's own web view (the test build):
//  - first draw: from expanding the collapsed sidebar to the first frame with the tree in it;
//  - a filter key: main-thread time per key typed into the search box, until its frame;
//  - a drag across 200 rows: main-thread time per pointer move of an active drag.
// Each figure stands next to a baseline measured in the same run, alternating with it: the same
// tree with every notebook closed for the first draw, the same keys with the sidebar collapsed
// (no tree: the rest of the frame's cost of a key) for the filter, and the same pointer moves
// without a drag (hover only) for the drag. The DOM row counts are printed too.
// Also the main-thread time of the idle check's tree listing on the unchanged library (the tree
// and the trash listed), next to listing the trash alone: when it lands in a key's frame, it is
// that key's cost.
//   node bench/sidebar-tree.mjs [rounds, default 5]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { build, generateLibrary } from "./support/frame.mjs";
import { eventTimes, installFrameProbe, measureEvents, ms as f, pct } from "./support/frames.mjs";

const rounds = Number(process.argv[2] ?? 5);
const ROW = 30;
const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-tree-"));
fs.mkdirSync(path.join(home, "runtime"), { recursive: true, mode: 0o700 });
generateLibrary(home);
const median = (list) => pct(list, 50);

// QUORIN_PROGRAM runs another build of the program (a copy kept from before a change).
const app = await startApp({ home, program: process.env.QUORIN_PROGRAM || build("quorinnote-editor-test") });
try {
  const main = await app.page("main");
  await main.setViewport({ width: 1100, height: 800 });
  await waitFor("the tree", () => main.evaluate(() => document.querySelector(".jq-tree-row") !== null), { timeout: 60000 });
  // A light page beside the tree, so the figures are the sidebar's and not the notes list's.
  await main.evaluate(() => window.__QUORIN_TEST__.store.select("settings"));

  const setOpen = (all) =>
    main.evaluate((all) => {
      const store = window.__QUORIN_TEST__.store;
      const walk = (list) => list.flatMap((nb) => [nb.id, ...walk(nb.children)]);
      for (const id of walk(store.getState().notebooks)) if (store.getState().expandedNotebooks.has(id) !== all) store.toggleNotebook(id);
    }, all);
  const rowCounts = () =>
    main.evaluate(() => [document.querySelectorAll(".jq-tree-row").length, window.__QUORIN_TEST__.store.getState().notebooks.length]);

  const firstDraw = () =>
    main.evaluate(async () => {
      const store = window.__QUORIN_TEST__.store;
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      if (!store.getState().sidebarCollapsed) store.toggleSidebar();
      await frame();
      await frame();
      const started = performance.now();
      store.toggleSidebar();
      await frame();
      // The frame after the one that drew the tree has begun: the tree's work is done.
      await new Promise((r) => setTimeout(r, 0));
      return performance.now() - started;
    });

  const draws = { open: [], closed: [] };
  for (let i = 0; i <= rounds; i++) {
    for (const all of [true, false]) {
      await setOpen(all);
      const t = await firstDraw();
      if (i > 0) draws[all ? "open" : "closed"].push(t); // round 0 is the warm-up
    }
  }
  await setOpen(true);
  const [openRows] = await rowCounts(); // at 1100 × 800
  const totalRows = await main.evaluate(() => document.querySelector(".jq-tree").getBoundingClientRect().height / 30);

  // ---- the idle check's listing -----------------------------------------------------------------
  const refreshes = async (treeToo) => {
    const once = () =>
      main.evaluate(async (treeToo) => {
        console.timeStamp("bench-key-start");
        if (treeToo) await window.__QUORIN_TEST__.store.refresh();
        else await window.__QUORIN_SHELL__.invoke("list_trash", {});
        console.timeStamp("bench-key-end");
      }, treeToo);
    for (let i = 0; i < 3; i++) await once(); // warm-up
    await main.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
    for (let i = 0; i < 10; i++) await once();
    return eventTimes(Buffer.from(await main.tracing.stop()).toString("utf8")).all;
  };
  const ticks = { tree: [], trash: [] };
  for (let i = 0; i < 2; i++) {
    ticks.tree.push(...(await refreshes(true)));
    ticks.trash.push(...(await refreshes(false)));
  }

  // ---- filter keys ----------------------------------------------------------------------------
  await installFrameProbe(main, "keydown", "pointermove");
  const search = await main.$(".jq-detail-search input");
  // Digits narrow the names "笔记本 N" and titles "笔记 N"; backspaces widen them again.
  const KEYS = "1234";
  const typeKeys = async () => {
    await search.click({ clickCount: 3 });
    await main.keyboard.press("Backspace");
    let n = 0;
    return measureEvents(main, 50, async () => {
      const at = n++ % (2 * KEYS.length);
      if (at < KEYS.length) await main.keyboard.type(KEYS[at]);
      else await main.keyboard.press("Backspace");
    });
  };
  const keys = { open: [], collapsed: [] };
  const setCollapsed = (on) =>
    main.evaluate((on) => {
      const store = window.__QUORIN_TEST__.store;
      if (store.getState().sidebarCollapsed !== on) store.toggleSidebar();
    }, on);
  for (let i = 0; i < 2; i++) {
    for (const collapsed of [false, true]) {
      await main.evaluate(() => window.__QUORIN_TEST__.store.setSearchText(""));
      await setCollapsed(collapsed);
      keys[collapsed ? "collapsed" : "open"].push(...(await typeKeys()).screen);
    }
  }
  await setCollapsed(false);
  await main.evaluate(() => window.__QUORIN_TEST__.store.setSearchText(""));

  // ---- dragging across 200 rows -----------------------------------------------------------------
  // Tall enough that a drag crosses 200 rows without scrolling.
  await main.setViewport({ width: 1100, height: 240 * ROW });
  await main.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))));
  const start = await main.evaluate(() => {
    const r = document.querySelector('.jq-tree-row.is-note').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const moves = async (dragging) => {
    await main.mouse.move(start.x, start.y);
    if (dragging) await main.mouse.down();
    // The warm-up moves go down the first 20 rows; the measured ones cross 200, each in the top
    // zone of its row, where every row shows the "before" line.
    let n = 0;
    const times = await measureEvents(main, 200, () => main.mouse.move(start.x + 6, start.y - ROW / 2 + 2 + (n++ % 220) * ROW));
    const shown = await main.evaluate(() => document.querySelectorAll(".is-drop-before, .is-drop-after, .is-drop-into").length);
    if (dragging) {
      await main.mouse.move(start.x + 6, 2); // over no row: the release drops nothing
      await main.mouse.up();
    }
    return { times: times.screen, shown };
  };
  const drag = { on: [], off: [] };
  let indicatorSeen = 0;
  for (let i = 0; i < 2; i++) {
    const on = await moves(true);
    indicatorSeen += on.shown;
    drag.on.push(...on.times);
    drag.off.push(...(await moves(false)).times);
  }
  const [dragRows] = await rowCounts();

  const line = (label, list, base, target) =>
    console.log(
      `  ${label.padEnd(30)} median ${f(median(list))}  p95 ${f(pct(list, 95))}   baseline median ${f(median(base))}  p95 ${f(pct(base, 95))}` +
        `   ratio p95 ${(pct(list, 95) / pct(base, 95)).toFixed(2)}x   target ${target}`,
    );
  console.log(`sidebar tree, 10,000 notes in 500 notebooks: ${Math.round(totalRows)} rows when all open, ${openRows} in the DOM at 1100 × 800`);
  line("first draw, all open", draws.open, draws.closed, "under 200 ms");
  line("filter key, all open", keys.open, keys.collapsed, "p95 under 16 ms");
  line("drag move across 200 rows", drag.on, drag.off, "p95 under 16 ms");
  line("idle listing, tree unchanged", ticks.tree, ticks.trash, "none (it joins a key's frame when it lands in one)");
  console.log(`  DOM rows while dragging (1100 × ${240 * ROW}): ${dragRows}; drop indicators shown at the end of the drags: ${indicatorSeen}`);
  console.log(
    "  baselines: every notebook closed (first draw); the sidebar collapsed (filter); the same moves without a drag; the trash listed alone (idle listing)",
  );
} finally {
  await app.stop();
  fs.rmSync(home, { recursive: true, force: true });
}
process.exit(0);
