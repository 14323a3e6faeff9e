// The idle check's read of one open 1 MB note in the note page: the page's main-thread time
// (the renderer's task time) and the wall time of one check of the note against the disk, the
// note unchanged. Ours next to a baseline program (an older build), taking turns, after a warm-up.
// Not a test: it prints medians with the ratio to the baseline.
//   node bench/tick-read.mjs <baseline program> [rounds, default 3] [checks per round, default 20]
//     e.g. a build of main copied to /tmp/base/quorinnote-editor-test
import fs from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { startWithMain, waitFor } from "../tests/e2e/harness.mjs";
import { build } from "./support/frame.mjs";

const baseline = process.argv[2];
const rounds = Number(process.argv[3] ?? 3);
const checks = Number(process.argv[4] ?? 20);
if (!baseline || !fs.existsSync(baseline)) {
  console.error("usage: node bench/tick-read.mjs <baseline program> [rounds] [checks per round]");
  process.exit(2);
}
const NOTEBOOK = "工作与计划";
const NAME = "Bench";
const notePath = `${NOTEBOOK}/${NAME}`;
const line = "Some **bold** text, `code`, a [link](https://example.org) and 中文的一行字。\n";
const text = `# ${NAME}\n\n` + line.repeat(Math.ceil((1024 * 1024) / Buffer.byteLength(line)));

/** Per check of the open note: main-thread ms and wall ms, each the median of the rounds. */
async function measure(program) {
  const { app, main } = await startWithMain({ program });
  try {
    await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
    const dir = path.join(app.dataDir, "Notebooks", notePath);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, NAME + ".md"), text);
    await main.evaluate(async (p) => {
      const { store } = window.__QUORIN_TEST__;
      await store.refresh();
      await store.select({ note: p });
    }, notePath);
    await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content[contenteditable=true]"));
    const session = await main.createCDPSession();
    await session.send("Performance.enable");
    const taskSeconds = async () =>
      (await session.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
    const round = async () => {
      const before = await taskSeconds();
      const wall = await main.evaluate(async (p, n) => {
        const { drafts } = window.__QUORIN_TEST__;
        const started = performance.now();
        for (let i = 0; i < n; i++) await drafts.checkExternal(p);
        return (performance.now() - started) / n;
      }, notePath, checks);
      return { main: ((await taskSeconds()) - before) * 1000 / checks, wall };
    };
    await round(); // warm-up
    const results = [];
    for (let i = 0; i < rounds; i++) results.push(await round());
    const median = (list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)];
    return { main: median(results.map((r) => r.main)), wall: median(results.map((r) => r.wall)) };
  } finally {
    await app.stop();
  }
}

const loadBefore = loadavg().map((l) => l.toFixed(2)).join(", ");
const ours = [];
const theirs = [];
for (let i = 0; i < 2; i++) {
  ours.push(await measure(build("quorinnote-editor-test")));
  theirs.push(await measure(baseline));
}
const best = (list, key) => Math.min(...list.map((r) => r[key]));
const f = (ms) => `${ms.toFixed(2)} ms`;
console.log(`The idle check's read of an open 1 MB note, unchanged on disk (${rounds} rounds of ${checks} checks, best of 2 starts each)`);
console.log(`                         main thread     wall`);
console.log(`  ours                   ${f(best(ours, "main")).padStart(10)}  ${f(best(ours, "wall")).padStart(10)}`);
console.log(`  baseline               ${f(best(theirs, "main")).padStart(10)}  ${f(best(theirs, "wall")).padStart(10)}`);
console.log(`  ratio                  ${(best(ours, "main") / best(theirs, "main")).toFixed(2).padStart(8)} x  ${(best(ours, "wall") / best(theirs, "wall")).toFixed(2).padStart(8)} x`);
console.log(`Load average before ${loadBefore}, after ${loadavg().map((l) => l.toFixed(2)).join(", ")}`);
