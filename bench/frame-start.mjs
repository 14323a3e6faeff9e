// Start of the frame: the median time from starting the program to the first frame drawn with the
// library listed into the store, and to the first frame with a row of the sidebar's tree, on the
// sample library and on a generated one of 10,000 notes in 500 notebooks. The baseline is the
// minimal Qt WebEngine program's start-to-load time plus the command driver's list_notebooks time
// on the same library. Beside it, what the engine alone takes to draw that same frame: the
// program's first frame saved as static HTML (its elements and style sheets, no script), shown
// by the minimal program, to its first frame; no page that draws this frame can start sooner.
//
//   node bench/frame-start.mjs [runs] [program...]      (after a build; runs default to 7)
//
// Every program gets one unmeasured warm-up start first (the sample library, the web-view profile);
// the runs then alternate between the program and the baseline. Further programs (paths, say the
// build before a change) are measured in the same rounds, each against the same baseline.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { build, generateLibrary, median, startAndRead, startDriver } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 7);
const programs = [build("quorinnote-editor"), ...process.argv.slice(3).map((p) => path.resolve(p))];
const minimal = build("bench-minimal-webengine");
for (const p of [...programs, minimal, build("command-driver")]) if (!fs.existsSync(p)) throw new Error(`${p} is not built`);

// Resolves with the page's times of the `expressions` (epoch ms) minus the start, once all are set.
// An options object first passes the program its arguments.
function startTo(binary, home, ...expressions) {
  const options = typeof expressions[0] === "object" ? expressions.shift() : {};
  return startAndRead(binary, home, "the marks", async (session, started) => {
    const values = await session.evaluate(`[${expressions.join(",")}]`);
    return values.every((v) => v > 0) ? values.map((t) => t - started) : null;
  }, options);
}

const markAt = (name) => `(() => { const m = performance.getEntriesByName("${name}")[0]; return m ? performance.timeOrigin + m.startTime : 0; })()`;
const FRAME_LISTED = markAt("jq-tree-listed");
const FIRST_ROW_MARK = "jq-tree-first-row";
const FIRST_ROW = markAt(FIRST_ROW_MARK);
const LOADED = "performance.timing.loadEventEnd";

// The page at its first tree row as a static document: the style sheets inlined (the engine's
// fetch cannot read the program's scheme; a synchronous request can), scripts, the page's
// policy and image sources left out, and a mark at the first frame, as the tree sets its own.
const STATIC_FRAME = `(() => {
  if (!performance.getEntriesByName("${FIRST_ROW_MARK}").length) return null;
  const page = document.documentElement.cloneNode(true);
  for (const link of page.querySelectorAll('link[rel="stylesheet"]')) {
    const request = new XMLHttpRequest();
    request.open("GET", link.href, false);
    request.send();
    const style = document.createElement("style");
    style.textContent = request.responseText;
    link.replaceWith(style);
  }
  for (const e of page.querySelectorAll('script, link, meta[http-equiv]')) e.remove();
  for (const img of page.querySelectorAll("img")) img.removeAttribute("src");
  const mark = document.createElement("script");
  mark.textContent = 'requestAnimationFrame(() => performance.mark("${FIRST_ROW_MARK}"))';
  page.querySelector("body").append(mark);
  return "<!doctype html>" + page.outerHTML;
})()`;

async function listingMs(home) {
  const driver = startDriver(home);
  try {
    await driver.call("list_notebooks");
    const times = [];
    for (let i = 0; i < runs; i++) times.push((await driver.call("list_notebooks")).ms);
    return median(times);
  } finally {
    await driver.stop();
  }
}

async function measure(label, prepare) {
  const homes = [...programs, minimal].map(() => fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-frame-")));
  try {
    for (const home of homes) {
      fs.mkdirSync(path.join(home, "runtime"), { mode: 0o700 });
      prepare(home);
    }
    const minimalHome = homes[programs.length];
    const staticFrame = path.join(minimalHome, "frame.html");
    for (const [i, program] of programs.entries()) await startTo(program, homes[i], FRAME_LISTED, FIRST_ROW);
    fs.writeFileSync(staticFrame, await startAndRead(programs[0], homes[0], "the frame", (session) => session.evaluate(STATIC_FRAME)));
    await startTo(minimal, minimalHome, LOADED);
    await startTo(minimal, minimalHome, { args: [staticFrame] }, FIRST_ROW);
    const ours = programs.map(() => ({ listed: [], rows: [] }));
    const loads = [];
    const statics = [];
    for (let i = 0; i < runs; i++) {
      for (const [p, program] of programs.entries()) {
        const [listed, row] = await startTo(program, homes[p], FRAME_LISTED, FIRST_ROW);
        ours[p].listed.push(listed);
        ours[p].rows.push(row);
      }
      loads.push((await startTo(minimal, minimalHome, LOADED))[0]);
      statics.push((await startTo(minimal, minimalHome, { args: [staticFrame] }, FIRST_ROW))[0]);
    }
    const listing = await listingMs(homes[0]);
    const baseline = median(loads) + listing;
    console.log(`${label}`);
    console.log(`  minimal Qt WebEngine load         median ${median(loads).toFixed(0).padStart(5)} ms   runs ${loads.join(" ")}`);
    console.log(`  command driver list_notebooks     median ${listing.toFixed(1).padStart(5)} ms`);
    console.log(`  the frame as static HTML, drawn   median ${median(statics).toFixed(0).padStart(5)} ms   runs ${statics.map(Math.round).join(" ")}`);
    console.log(`    by the minimal program: ${(median(statics) / baseline).toFixed(2)}x the baseline`);
    for (const [p, program] of programs.entries()) {
      const { listed, rows } = ours[p];
      if (programs.length > 1) console.log(`  ${program}`);
      console.log(`  frame drawn with the tree listed  median ${median(listed).toFixed(0).padStart(5)} ms   runs ${listed.map(Math.round).join(" ")}`);
      console.log(`  first tree row drawn               median ${median(rows).toFixed(0).padStart(5)} ms   runs ${rows.map(Math.round).join(" ")}`);
      console.log(`  baseline ${baseline.toFixed(0)} ms, ratio ${(median(listed) / baseline).toFixed(2)}x listed, ${(median(rows) / baseline).toFixed(2)}x first row (target: within 1.3x)`);
    }
  } finally {
    for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
  }
}

await measure("sample library", () => {});
await measure("generated library, 10,000 notes in 500 notebooks", (home) => generateLibrary(home));
// A keep-alive socket of the debugging port's fetches can hold node open after the last run.
process.exit(0);
