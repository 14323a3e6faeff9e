// The notes list on a generated library of 10,000 notes in 500 notebooks, in the program's own web
// view: the home page's first draw (from choosing it to the first frame with its rows) and a change
// of sort (from the choice to the frame showing the new first row), each next to the same page of
// one notebook of 20 notes, whose list costs next to nothing. Not a test: it prints medians, the
// ratio to the small list, and the target of 100 ms. Every kind gets a warm-up first; kinds alternate.
//   node bench/notes-list.mjs [runs, default 7]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { generateLibrary, median } from "./support/frame.mjs";
import { ms as f } from "./support/frames.mjs";

const runs = Number(process.argv[2] ?? 7);
const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-list-"));
generateLibrary(home);
const app = await startApp({ home });
try {
  const main = await app.page("main");
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0), { timeout: 120000 });
  await main.setViewport({ width: 1200, height: 800 });
  const SMALL = { notebook: "笔记本 0/笔记本 10" };

  const draw = (page) =>
    main.evaluate(async (page) => {
      const { store } = window.__QUORIN_TEST__;
      await store.select("trash");
      await new Promise((r) => setTimeout(r, 200));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const started = performance.now();
      void store.select(page);
      while (!document.querySelector(".jqv-notes button")) await frame();
      await frame();
      return { ms: performance.now() - started, rows: document.querySelectorAll(".jqv-notes > li").length };
    }, page);

  const resort = (page) =>
    main.evaluate(async (page) => {
      const { store } = window.__QUORIN_TEST__;
      await store.select(page);
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      while (!document.querySelector(".jqv-notes button")) await frame();
      const select = document.querySelector(".jqv-notes-sort select");
      const times = [];
      const first = {};
      for (const sort of ["name-desc", "modified-desc", "name-asc", "manual"]) {
        await new Promise((r) => setTimeout(r, 100));
        const started = performance.now();
        // React listens for the native change event of the select.
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, sort);
        select.dispatchEvent(new Event("change", { bubbles: true }));
        await frame();
        await frame();
        times.push(performance.now() - started);
        first[sort] = document.querySelector(".jqv-note-title").textContent;
      }
      if (first["name-desc"] === first["name-asc"]) throw new Error("both name sorts drew the same first row");
      return times;
    }, page);

  await draw("workspaceHome");
  await draw(SMALL);
  const big = [];
  const small = [];
  let rows = 0;
  for (let i = 0; i < runs; i++) {
    const b = await draw("workspaceHome");
    big.push(b.ms);
    rows = b.rows;
    small.push((await draw(SMALL)).ms);
  }
  await resort("workspaceHome");
  await resort(SMALL);
  const sortBig = [];
  const sortSmall = [];
  for (let i = 0; i < Math.max(1, Math.ceil(runs / 2)); i++) {
    sortBig.push(...(await resort("workspaceHome")));
    sortSmall.push(...(await resort(SMALL)));
  }
  const line = (label, list, base) =>
    console.log(`  ${label.padEnd(34)} median ${f(median(list))}   ratio ${(median(list) / median(base)).toFixed(2)} x   ${median(list) < 100 ? "under" : "over"} 100 ms`);
  console.log(`Notes list, 10,000 notes in 500 notebooks (program's web view), ${runs} runs after a warm-up; ${rows} rows in the page`);
  console.log(`  first draw, notebook of 20 notes    median ${f(median(small))}`);
  line("first draw, every note", big, small);
  console.log(`  change of sort, notebook of 20      median ${f(median(sortSmall))}`);
  line("change of sort, every note", sortBig, sortSmall);
} finally {
  await app.stop();
  fs.rmSync(home, { recursive: true, force: true });
}
