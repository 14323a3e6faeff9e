// Start-up benchmark: the median time from starting the program to its main page's load event,
// next to that of a minimal Qt WebEngine program loading a one-line page, and their ratio.
//
//   node bench/startup.mjs [runs]      (after a build; runs default to 9)
//
// Both run offscreen with the same environment; each gets one unmeasured warm-up start first, so
// the program's first-run work (sample library, web-view profile) is not counted.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { root } from "../tests/e2e/harness.mjs";
import { median, startAndRead } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 9);
const programs = {
  QuorinNoteEditor: path.join(root, "build", "quorinnote-editor"),
  "minimal Qt WebEngine": path.join(root, "build", "bench-minimal-webengine"),
};

const startToLoad = (program, home) =>
  startAndRead(program, home, "the load event", async (session, started) => {
    const loaded = await session.evaluate("performance.timing.loadEventEnd");
    return loaded ? loaded - started : null;
  }, 30000);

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

const [ours, reference] = Object.keys(programs).map((n) => median(times[n]));
for (const name of Object.keys(programs))
  console.log(`${name.padEnd(22)} median ${median(times[name]).toFixed(0).padStart(5)} ms   runs ${times[name].join(" ")}`);
console.log(`ratio ${(ours / reference).toFixed(2)}x (target: within 1.2x)`);
