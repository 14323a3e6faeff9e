// Memory of the whole process tree (PSS, so shared pages are counted once across the processes)
// with the main window open on the sample library, next to the minimal Qt WebEngine program.
//
//   node bench/frame-memory.mjs [runs]      (after a build; runs default to 3)
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { freePort, rawSession, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, distinctPagesMiB, median, processRoles } from "./support/frame.mjs";

const runs = Number(process.argv[2] ?? 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** PSS in MiB of each process role of the tree, their sum, and the tree's pages counted once. */
function pssByProcess(pid) {
  const split = {};
  let total = 0;
  const roles = processRoles(pid);
  for (const [p, role] of roles) {
    try {
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"))?.[1] ?? 0);
      split[role] = (split[role] ?? 0) + kb / 1024;
      total += kb / 1024;
    } catch {
      // gone meanwhile
    }
  }
  // Pages counted once by process role: each page goes to the first role (in the tree's order,
  // the browser first) that maps it.
  const distinctSplit = {};
  const pids = [];
  let counted = 0;
  for (const role of new Set(roles.values())) {
    for (const [p, r] of roles) if (r === role) pids.push(p);
    const sum = distinctPagesMiB(pids);
    distinctSplit[role] = sum - counted;
    counted = sum;
  }
  return { total, split, distinct: counted, distinctSplit };
}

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
    return pssByProcess(proc.pid);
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
const figure = (values, key) => values.map((v) => v[key]);
for (const [name, values] of Object.entries(results)) {
  console.log(`${name.padEnd(22)} PSS median ${median(figure(values, "total")).toFixed(1).padStart(6)} MiB   runs ${figure(values, "total").map((v) => v.toFixed(1)).join(" ")}`);
  for (const v of values) console.log(`${"".padEnd(24)}${Object.entries(v.split).map(([role, mib]) => `${role} ${mib.toFixed(1)}`).join(", ")}`);
  console.log(`${"".padEnd(22)} pages counted once, median ${median(figure(values, "distinct")).toFixed(1)} MiB   runs ${figure(values, "distinct").map((v) => v.toFixed(1)).join(" ")}`);
  for (const v of values) console.log(`${"".padEnd(24)}${Object.entries(v.distinctSplit).map(([role, mib]) => `${role} ${mib.toFixed(1)}`).join(", ")}`);
}
const ratio = (key) => {
  const [ours, reference] = Object.values(results).map((v) => median(figure(v, key)));
  return (ours / reference).toFixed(2);
};
// Other programs sharing the engine's libraries (other web views on the machine) lower both PSS
// figures and raise their ratio; the pages counted once are what PSS reads on a quiet machine.
console.log(`ratio ${ratio("total")}x PSS, ${ratio("distinct")}x pages counted once (target: within 1.2x)`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(2)).join(", ")}`);
