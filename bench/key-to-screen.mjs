// A key to the screen in a 1 MB note, as a desktop without a GPU shows it: a real X display
// (Xvfb, Qt's xcb platform, no window manager), keys sent through XTest, and each key's time from
// its press to the window's next change of contents read from XDamage. Next to it the floor: the
// minimal Qt WebEngine program with the same text in a textarea (and a line set to the time each
// second), composed with the software scene graph, as ours is without a GPU, and with Qt's
// default, OpenGL through llvmpipe. The programs are up side by side and take turns, a run of
// keys each, for several rounds; the figures are the median and p95 in ms with the ratio to the
// software floor, and the load beside them.
//
//   node bench/key-to-screen.mjs [keys per run] [rounds] [program...]   (test build and build/bench-x-input)
import os from "node:os";
import path from "node:path";
import { build, median } from "./support/frame.mjs";
import { startXvfb } from "./support/xdisplay.mjs";
import { noteText, startFloorOnX, startOursOnX } from "./support/xprograms.mjs";

const keysPerRun = Number(process.argv[2] ?? 40);
const rounds = Number(process.argv[3] ?? 3);
const programs = { QuorinNoteEditor: build("quorinnote-editor-test") };
for (const p of process.argv.slice(4)) programs[p] = path.resolve(p);
const GAP_MS = 200;
const TEXT = noteText(11000); // about 1 MB
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];

const load = () => os.loadavg().map((l) => l.toFixed(2)).join(", ");
const loads = [load()];
const xvfb = await startXvfb();
const targets = [];
const times = new Map();
let software;
try {
  let place = 0;
  for (const [name, program] of Object.entries(programs)) {
    targets.push(await startOursOnX(name, program, xvfb.display, place, TEXT));
    place += 1220;
  }
  software = await startFloorOnX(xvfb.display, place, TEXT, { software: true });
  targets.push(software, await startFloorOnX(xvfb.display, place + 1220, TEXT));
  for (const t of targets) await t.begin();
  await sleep(5000);
  for (let round = 1; round <= rounds; round++) {
    for (const t of targets) {
      await t.x.focus();
      await t.focusEditor();
      // Ours: into the body (line 1 is the title, which renames the note).
      if (!t.name.startsWith("minimal")) for (const key of ["Down", "Down", "End"]) await t.x.tap(key);
      await sleep(1500);
      // A slow program's key is waited for (up to 5 s), so the next key never meets its damage.
      const ms = (await t.x.keys(keysPerRun, GAP_MS, 5000)).filter((m) => m >= 0);
      times.set(t, [...(times.get(t) ?? []), ...ms]);
      console.log(`round ${round}, ${t.name}: median ${median(ms).toFixed(1)} ms, p95 ${p95(ms).toFixed(1)} ms (${ms.length} keys drawn)`);
      await t.x.unfocus();
      // The note's autosave and the floor's layout settle before the next program types.
      await sleep(2000);
    }
    loads.push(load());
  }
} finally {
  for (const t of targets) await t.stop();
  await xvfb.stop();
}
const floor = times.get(software);
console.log(`\nkey to screen in a 1 MB text, ms over ${rounds} rounds of ${keysPerRun} keys (ratio to the software floor):`);
for (const t of targets) {
  const ms = times.get(t);
  console.log(`  ${t.name}: median ${median(ms).toFixed(1)} [${(median(ms) / median(floor)).toFixed(2)}x], p95 ${p95(ms).toFixed(1)} [${(p95(ms) / p95(floor)).toFixed(2)}x]`);
}
console.log(`load average at the start and after each round: ${loads.join(" / ")}`);
