// Memory of the whole process tree (PSS, so shared pages are counted once across the processes)
// with the main window open on the sample library, next to the minimal Qt WebEngine program.
//
//   node bench/frame-memory.mjs [runs]      (after a build; runs default to 3)
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { freePort, rawSession, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, median, treePssMiB } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function pssAfterStart(binary, home, ready) {
  const port = await freePort();
  const proc = spawn(binary, [], { env: testEnvironment(home, port), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  try {
    const session = await waitFor("the page", () => rawSession(port).catch(() => null), { timeout: 60000, interval: 50 });
    try {
      await waitFor("the page ready", async () => await session.evaluate(ready), { timeout: 60000, interval: 50 });
    } finally {
      session.close();
    }
    await sleep(5000); // let start-up garbage settle
    return treePssMiB(proc.pid);
  } finally {
    proc.kill("SIGTERM");
    await exited;
  }
}

const programs = {
  QuorinNoteEditor: [build("quorinnote-editor"), 'performance.getEntriesByName("jq-tree-listed").length > 0'],
  "minimal Qt WebEngine": [build("bench-minimal-webengine"), "performance.timing.loadEventEnd > 0"],
};
const results = {};
for (const [name, [binary, ready]] of Object.entries(programs)) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-mem-"));
  fs.mkdirSync(path.join(home, "runtime"), { mode: 0o700 });
  try {
    await pssAfterStart(binary, home, ready); // warm-up: the sample library and the profile
    results[name] = [];
    for (let i = 0; i < runs; i++) results[name].push(await pssAfterStart(binary, home, ready));
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
}
for (const [name, values] of Object.entries(results))
  console.log(`${name.padEnd(22)} PSS median ${median(values).toFixed(1).padStart(6)} MiB   runs ${values.map((v) => v.toFixed(1)).join(" ")}`);
const [ours, reference] = Object.values(results).map(median);
console.log(`ratio ${(ours / reference).toFixed(2)}x (target: within 1.2x)`);
