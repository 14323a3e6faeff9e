// Start-up benchmark: the median time from starting the program to its main page's load event,
// next to that of a minimal Qt WebEngine program loading a one-line page, and their ratio.
//
//   node bench/startup.mjs [runs] [program...]      (after a build; runs default to 9)
//
// Further programs (paths, say the build before a change) are measured in the same rounds, each
// against the same minimal program.
// Both run offscreen with the same environment; each gets one unmeasured warm-up start first, so
// the program's first-run work (sample library, web-view profile) is not counted.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { root } from "../tests/e2e/harness.mjs";
import { median, startAndRead } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 9);
const MINIMAL = "minimal Qt WebEngine";
const programs = { QuorinNoteEditor: path.join(root, "build", "quorinnote-editor") };
for (const p of process.argv.slice(3)) programs[p] = path.resolve(p);
programs[MINIMAL] = path.join(root, "build", "bench-minimal-webengine");

const startToLoad = (program, home) =>
  startAndRead(program, home, "the load event", async (session, started) => {
    const loaded = await session.evaluate("performance.timing.loadEventEnd");
    return loaded ? loaded - started : null;
  }, { timeout: 30000 });

const homes = {};
const times = {};
for (const [name, program] of Object.entries(programs)) {
  if (!fs.existsSync(program)) throw new Error(`${program} is not built`);
  homes[name] = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-"));
  fs.mkdirSync(path.join(homes[name], "runtime"), { mode: 0o700 });
  times[name] = [];
  await startToLoad(program, homes[name]);
}
try {
  for (let i = 0; i < runs; i++)
    for (const [name, program] of Object.entries(programs)) times[name].push(await startToLoad(program, homes[name]));
} finally {
  for (const home of Object.values(homes)) fs.rmSync(home, { recursive: true, force: true });
}

const reference = median(times[MINIMAL]);
for (const name of Object.keys(programs))
  console.log(`${name.padEnd(22)} median ${median(times[name]).toFixed(0).padStart(5)} ms   runs ${times[name].join(" ")}`);
for (const name of Object.keys(programs))
  if (name !== MINIMAL) console.log(`ratio ${(median(times[name]) / reference).toFixed(2)}x ${name} (target: within 1.2x)`);
