// Start of the frame: the median time from starting the program to the first frame drawn with the
// library listed into the store, and to the first frame with a row of the sidebar's tree, on the
// sample library and on a generated one of 10,000 notes in 500 notebooks. The baseline is the minimal Qt WebEngine program's start-to-load time plus the
// command driver's list_notebooks time on the same library.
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
const startTo = (binary, home, ...expressions) =>
  startAndRead(binary, home, "the marks", async (session, started) => {
    const values = await session.evaluate(`[${expressions.join(",")}]`);
    return values.every((v) => v > 0) ? values.map((t) => t - started) : null;
  });

const markAt = (name) => `(() => { const m = performance.getEntriesByName("${name}")[0]; return m ? performance.timeOrigin + m.startTime : 0; })()`;
const FRAME_LISTED = markAt("jq-tree-listed");
const FIRST_ROW = markAt("jq-tree-first-row");
const LOADED = "performance.timing.loadEventEnd";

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
    for (const [i, program] of programs.entries()) await startTo(program, homes[i], FRAME_LISTED, FIRST_ROW);
    await startTo(minimal, minimalHome, LOADED);
    const ours = programs.map(() => ({ listed: [], rows: [] }));
    const loads = [];
    for (let i = 0; i < runs; i++) {
      for (const [p, program] of programs.entries()) {
        const [listed, row] = await startTo(program, homes[p], FRAME_LISTED, FIRST_ROW);
        ours[p].listed.push(listed);
        ours[p].rows.push(row);
      }
      loads.push((await startTo(minimal, minimalHome, LOADED))[0]);
    }
    const listing = await listingMs(homes[0]);
    const baseline = median(loads) + listing;
    console.log(`${label}`);
    console.log(`  minimal Qt WebEngine load         median ${median(loads).toFixed(0).padStart(5)} ms   runs ${loads.join(" ")}`);
    console.log(`  command driver list_notebooks     median ${listing.toFixed(1).padStart(5)} ms`);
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
