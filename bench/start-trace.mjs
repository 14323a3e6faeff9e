// Where a start goes: for the program and the minimal Qt WebEngine program, the median time from
// the process start to each step the page can see (navigation start, the document's response,
// DOMContentLoaded, the paints, load, the page's own marks). Further programs (paths) are traced
// beside them, the runs alternating, so two builds can be compared in one run.
//
//   node bench/start-trace.mjs [runs] [program...]      (after a build; runs default to 5)
//
// With QUORIN_BENCH_LIBRARY=generated the programs start on the generated library of 10,000 notes.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { build, generateLibrary, median, startAndRead } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 5);
const programs = { minimal: build("bench-minimal-webengine") };
for (const p of process.argv.length > 3 ? process.argv.slice(3) : [build("quorinnote-editor")]) programs[p] = path.resolve(p);

const READ = `(() => {
  const t = performance.timing;
  if (!t.loadEventEnd) return null;
  const marks = performance.getEntriesByType("mark");
  if (document.title !== "minimal" && !marks.some((m) => m.name === "jq-tree-first-row")) return null;
  const o = performance.timeOrigin;
  const nav = performance.getEntriesByType("navigation")[0];
  const steps = { navigationStart: t.navigationStart - o };
  for (const k of ["fetchStart", "responseStart", "responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"]) steps[k] = nav[k];
  for (const p of performance.getEntriesByType("paint")) steps[p.name] = p.startTime;
  for (const m of marks) steps["mark " + m.name] = m.startTime;
  return { origin: o, steps };
})()`;

const trace = (binary, home) =>
  startAndRead(binary, home, "the marks", async (session, started) => {
    const read = await session.evaluate(READ);
    if (!read) return null;
    const out = {};
    for (const [k, v] of Object.entries(read.steps)) out[k] = read.origin + v - started;
    return out;
  });

const homes = {};
const all = {};
try {
  for (const [name, binary] of Object.entries(programs)) {
    homes[name] = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-trace-"));
    fs.mkdirSync(path.join(homes[name], "runtime"), { mode: 0o700 });
    if (process.env.QUORIN_BENCH_LIBRARY === "generated") generateLibrary(homes[name]);
    all[name] = [];
    await trace(binary, homes[name]);
  }
  for (let i = 0; i < runs; i++)
    for (const [name, binary] of Object.entries(programs)) all[name].push(await trace(binary, homes[name]));
} finally {
  for (const home of Object.values(homes)) fs.rmSync(home, { recursive: true, force: true });
}
for (const [name, traces] of Object.entries(all)) {
  console.log(name);
  const keys = Object.keys(traces[0]).sort((a, b) => traces[0][a] - traces[0][b]);
  for (const k of keys) console.log(`  ${median(traces.map((r) => r[k] ?? NaN)).toFixed(0).padStart(6)} ms  ${k}`);
}
process.exit(0);
