// Idle cost of the window as a user's desktop runs it: a real X display (Xvfb, Qt's xcb platform,
// no window manager, no GPU: OpenGL is Mesa's software renderer), the process tree's CPU time
// read from /proc. The main window shows a 100 KB note (its status bar clock drawn each second),
// measured in three states: shown and not focused; focused with the caret blinking (a key just
// before each stretch); focused after 13 s without input (the caret at rest). Next to it, the
// floor: the minimal Qt WebEngine program showing the same text in a textarea with one line set
// to the time each second, in the same three states (a textarea's caret never rests), once with
// the software scene graph (the ratios are to it) and once with Qt's default, OpenGL through
// llvmpipe. All programs are up the whole time, side by side on the display, and take turns state by state, two
// rounds; the figures are % of one core, with the ratio to the floor and the load beside them.
//
//   node bench/frame-idle.mjs [seconds per figure] [program...]   (test build and build/bench-x-input)
//
// Further programs (test builds' paths, say the build before a change) are measured in the same
// turns. Offscreen (the suites' platform) runs none of this: there the window composes nothing.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { build, processRoles, statCpu, treeCpuSeconds } from "./support/frame.mjs";
import { startXvfb } from "./support/xdisplay.mjs";
import { noteText, startFloorOnX, startOursOnX } from "./support/xprograms.mjs";

const seconds = Number(process.argv[2] ?? 27);
const programs = { QuorinNoteEditor: build("quorinnote-editor-test") };
for (const p of process.argv.slice(3)) programs[p] = path.resolve(p);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ROUNDS = 2;
// The caret blinks for 10 s after a key: a blinking stretch is at most this long, after a key.
const BLINK_STRETCH_S = 9;
const REST_AFTER_S = 13;

// About 100 KB of Markdown, the note's and the textarea's.
const TEXT = noteText(1000);

/** CPU seconds so far of each process of the tree, by engine role. */
function cpuByProcess(pid) {
  const byPid = new Map();
  for (const [p, role] of processRoles(pid)) {
    try {
      byPid.set(p, { role, cpu: statCpu(fs.readFileSync(`/proc/${p}/stat`, "utf8")) });
    } catch {
      // gone meanwhile
    }
  }
  return byPid;
}

/** The share of a core each role of the tree spent since `before`, over `span` seconds. */
function splitSince(pid, before, span) {
  const byRole = {};
  for (const [p, { role, cpu }] of cpuByProcess(pid)) byRole[role] = (byRole[role] ?? 0) + cpu - (before.get(p)?.cpu ?? 0);
  return Object.entries(byRole)
    .filter(([, c]) => c > 0)
    .map(([role, c]) => `${role} ${((c / span) * 100).toFixed(2)}`)
    .join(", ");
}

/** The tree's CPU over `span` seconds as % of one core, with the frames its window drew. */
async function measure(target, span) {
  const before = treeCpuSeconds(target.pid);
  const split = cpuByProcess(target.pid);
  const frames = await target.x.count(span);
  const cpu = treeCpuSeconds(target.pid) - before;
  return { share: (cpu / span) * 100, frames, split: splitSince(target.pid, split, span) };
}

/** Sums stretches into one figure. */
function combine(parts) {
  const span = parts.reduce((s, p) => s + p.span, 0);
  return {
    share: parts.reduce((s, p) => s + p.share * p.span, 0) / span,
    frames: parts.reduce((s, p) => s + p.frames, 0),
    split: parts.map((p) => p.split).join(" | "),
  };
}

/** One figure of one program in one state; the focus goes to its window first. */
async function figure(target, state) {
  if (state === "shown, not focused") {
    await target.x.unfocus();
    await sleep(3000);
    return measure(target, seconds);
  }
  await target.x.focus();
  await target.focusEditor();
  await sleep(1000);
  if (state === "focused, caret blinking") {
    const parts = [];
    for (let left = seconds; left > 0; left -= BLINK_STRETCH_S) {
      const span = Math.min(BLINK_STRETCH_S, left);
      await target.x.tap(parts.length % 2 ? "Left" : "Right");
      parts.push({ ...(await measure(target, span)), span });
    }
    return combine(parts);
  }
  await target.x.tap("Right");
  await target.x.tap("Left");
  await sleep(REST_AFTER_S * 1000);
  return measure(target, seconds);
}

const load = () => os.loadavg().map((l) => l.toFixed(2)).join(", ");
const STATES = ["shown, not focused", "focused, caret blinking", `focused, no input for ${REST_AFTER_S} s`];
const xvfb = await startXvfb();
const targets = [];
const results = {};
const loads = [];
try {
  let place = 0;
  for (const [name, program] of Object.entries(programs)) {
    if (!fs.existsSync(program)) throw new Error(`${program} is not built`);
    targets.push(await startOursOnX(name, program, xvfb.display, place, TEXT));
    place += 1220;
  }
  targets.push(await startFloorOnX(xvfb.display, place, TEXT, { software: true }));
  targets.push(await startFloorOnX(xvfb.display, place + 1220, TEXT));
  for (const t of targets) await t.begin();
  await sleep(5000);
  for (let round = 1; round <= ROUNDS; round++) {
    loads.push(load());
    for (const state of STATES)
      for (const t of targets) {
        const f = await figure(t, state);
        ((results[t.name] ??= {})[state] ??= []).push(f);
        console.log(`round ${round}, ${state}, ${t.name}: ${f.share.toFixed(2)} % of a core, ${f.frames} frames (${f.split})`);
      }
  }
  loads.push(load());
} finally {
  for (const t of targets) await t.stop();
  await xvfb.stop();
}

// The floor composed as ours is: the software scene graph.
const floorTarget = targets.at(-2);
const floor = results[floorTarget.name];
console.log(`\nprocess tree CPU, % of one core over ${seconds} s each, rounds separated by "; " (the floor's ratio in brackets):`);
for (const state of STATES) {
  console.log(`  ${state}:`);
  for (const t of targets) {
    const figures = results[t.name][state].map((f, i) => {
      const ratio = t === floorTarget ? "" : ` [${(f.share / Math.max(floor[state][i].share, 0.01)).toFixed(2)}x]`;
      return `${f.share.toFixed(2)} (${f.frames} frames)${ratio}`;
    });
    console.log(`    ${t.name}: ${figures.join("; ")}`);
  }
}
// Other work on the machine inflates every figure here: read them with the load beside them.
console.log(`load average at each round's start and at the end: ${loads.join(" / ")}`);
