// What the idle frame does, offscreen as the suites run it (frame-idle.mjs measures the window's
// cost on a real display): the main window with 10 note tabs and one content window, the library
// unchanged. Prints what each 2.5 s tick sends per window, how often the frame drew meanwhile,
// and the whole process tree's CPU time over 60 s (by process, with each one's busiest threads),
// then again with the main window on the home page (no clock drawn, the ticks unchanged); next to
// the minimal Qt WebEngine program idle for the same time, and that program again with one line
// of text set every second, as the note's status bar clock must do. Last, what one such frame
// costs in each: the clock's text set ten times a second for a while, the extra CPU divided by
// the extra frames, so a frame of ours is told apart from the engine's own cost of any frame.
//
//   node bench/frame-ticks.mjs [seconds] [program...]      (needs the test build, build/quorinnote-editor-test)
//
// Further programs (test builds' paths, say the build before a change) are measured the same way,
// the programs taking turns: each in turn on a note, then each in turn on the home page.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { freePort, puppeteer, rawSession, startApp, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, processRoles, statCpu, treeCpuSeconds } from "./support/frame.mjs";

const seconds = Number(process.argv[2] ?? 60);
const programs = { QuorinNoteEditor: build("quorinnote-editor-test") };
for (const p of process.argv.slice(3)) programs[p] = path.resolve(p);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** CPU seconds so far of each process of the tree, with its engine role (browser, renderer, …),
 *  and of each of its threads by name (the renderer's main thread, its compositor, …). */
function cpuByProcess(pid) {
  const byPid = new Map();
  for (const [p, role] of processRoles(pid)) {
    try {
      const threads = new Map();
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        try {
          const stat = fs.readFileSync(`/proc/${p}/task/${t}/stat`, "utf8");
          threads.set(t, { name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), cpu: statCpu(stat) });
        } catch {
          // gone meanwhile
        }
      }
      byPid.set(p, { role, cpu: statCpu(fs.readFileSync(`/proc/${p}/stat`, "utf8")), threads });
    } catch {
      // gone meanwhile
    }
  }
  return byPid;
}

/** The CPU each process spent since `before`, as "role pid share %" for those that spent any,
 *  each followed by its busiest threads. */
function cpuSince(pid, before, span = seconds) {
  const share = (spent) => `${((spent / span) * 100).toFixed(2)} %`;
  const parts = [];
  for (const [p, { role, cpu, threads }] of cpuByProcess(pid)) {
    const spent = cpu - (before.get(p)?.cpu ?? 0);
    if (spent <= 0) continue;
    const busiest = [...threads]
      .map(([t, { name, cpu: c }]) => [name, c - (before.get(p)?.threads.get(t)?.cpu ?? 0)])
      .filter(([, c]) => c >= 0.01)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 3);
    parts.push(`${role} ${p} ${share(spent)}${busiest.length ? ` [${busiest.map(([n, c]) => `${n} ${share(c)}`).join(", ")}]` : ""}`);
  }
  return parts.join(", ");
}

// One text node set each second, as the status bar's clock does.
const CLOCK_PAGE = `(() => {
  const text = document.body.appendChild(document.createElement("span")).appendChild(document.createTextNode(""));
  setInterval(() => (text.data = new Date().toLocaleTimeString()), 1000);
  return true;
})()`;

// The clock's text set ten times a second, for the cost of one frame; stopped by __benchFast.stop().
const FAST_TEXT = (node) => `(() => {
  const text = ${node};
  let i = 0;
  const timer = setInterval(() => (text.data = "当前：17:" + String(10 + (i++ % 50)) + ":" + String(10 + (i % 50))), 100);
  window.__benchFast = { stop: () => clearInterval(timer) };
  return true;
})()`;
const FAST_SECONDS = Math.min(seconds, 20);

/** The tree's CPU over FAST_SECONDS, with its split by process. */
async function cpuOver(pid) {
  const before = treeCpuSeconds(pid);
  const split = cpuByProcess(pid);
  await sleep(FAST_SECONDS * 1000);
  return { cpu: treeCpuSeconds(pid) - before, split: cpuSince(pid, split, FAST_SECONDS) };
}

async function minimalIdle(withClock = false) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-idle-"));
  fs.mkdirSync(path.join(home, "runtime"), { mode: 0o700 });
  const port = await freePort();
  const proc = spawn(build("bench-minimal-webengine"), [], { env: testEnvironment(home, port), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  try {
    const session = await waitFor("the page", () => rawSession(port).catch(() => null), { timeout: 60000, interval: 50 });
    if (withClock) await waitFor("the clock", () => session.evaluate(`document.body ? ${CLOCK_PAGE} : false`));
    session.close();
    await sleep(5000);
    const before = treeCpuSeconds(proc.pid);
    const split = cpuByProcess(proc.pid);
    await sleep(seconds * 1000);
    const result = { cpu: treeCpuSeconds(proc.pid) - before, split: cpuSince(proc.pid, split) };
    if (withClock) {
      // The same text node, now ten times a second.
      await waitFor("the page", async () => {
        const again = await rawSession(port).catch(() => null);
        if (!again) return false;
        await again.evaluate(FAST_TEXT("document.body.lastChild.firstChild"));
        again.close();
        return true;
      });
      await sleep(2000);
      result.fast = await cpuOver(proc.pid);
    }
    return result;
  } finally {
    proc.kill("SIGTERM");
    await exited;
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const load = () => os.loadavg().map((l) => l.toFixed(2)).join(", ");
const loadBefore = load();
/** The tree's CPU over the idle time, with no debugging client attached (as with the minimal
 *  program); prints what the windows sent meanwhile and which parts of the frame drew again. */
async function idleRun(app) {
  let main = await app.page("main");
  await app.invoke(main, "test_command_trace");
  const rendersBefore = await main.evaluate(() => ({ ...window.__QUORIN_TEST__.renders }));
  app.browser.disconnect();
  const cpuBefore = treeCpuSeconds(app.proc.pid);
  const split = cpuByProcess(app.proc.pid);
  const started = Date.now();
  await sleep(seconds * 1000);
  const cpu = treeCpuSeconds(app.proc.pid) - cpuBefore;
  const bySplit = cpuSince(app.proc.pid, split);
  const elapsed = (Date.now() - started) / 1000;
  app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, defaultViewport: null });
  main = await app.page("main");
  const trace = (await app.invoke(main, "test_command_trace")).value.filter(([, c]) => c !== "test_command_trace");
  const rendersAfter = await main.evaluate(() => ({ ...window.__QUORIN_TEST__.renders }));

  const ticks = trace.filter(([w, c]) => w === "main" && c === "list_notebooks").length;
  const perWindow = {};
  for (const [w, c] of trace) ((perWindow[w] ??= {})[c] = (perWindow[w][c] ?? 0) + 1);
  console.log(`${ticks} ticks of the main window in ${elapsed.toFixed(1)} s`);
  for (const [w, counts] of Object.entries(perWindow))
    console.log(`  ${w.padEnd(14)} ${Object.entries(counts).map(([c, n]) => `${c} ${(n / ticks).toFixed(2)}/tick`).join(", ")}`);
  const drawn = Object.keys(rendersAfter).filter((k) => rendersAfter[k] !== rendersBefore[k]);
  console.log(`frame parts drawn again while idle: ${drawn.length ? drawn.map((k) => `${k} ${rendersAfter[k] - rendersBefore[k]}`).join(", ") : "none"}`);
  console.log(`by process: ${bySplit}`);
  return { cpu, split: bySplit };
}

/** The program started with its two windows, ten note tabs open in the main one, left idle a while. */
async function startWindows(program) {
  const app = await startApp({ program });
  try {
    const main = await app.page("main");
    await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
    await app.shell(main, "windows.create", "content-bench", { url: "/" });
    const other = await app.page("content-bench");
    // Its page is only drawn, never driven: one more window of the program, idle.
    await waitFor("the second tree", () => other.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
    // The sample library has nine notes; a tenth makes ten tabs.
    await main.evaluate(() => window.__QUORIN_TEST__.store.createNoteInNotebook("开始使用"));
    const notes = (await app.invoke(main, "list_notebooks")).value.flatMap(function all(nb) {
      return [...nb.notes.map((n) => n.id), ...nb.children.flatMap(all)];
    });
    for (const note of notes.slice(0, 10)) await main.evaluate((p) => window.__QUORIN_TEST__.store.select({ note: p }), note);
    await sleep(5000);
    return app;
  } catch (e) {
    await app.stop();
    throw e;
  }
}

/** On a note: idle, then the clock's own text node ten times a second, then back to the clock alone. */
async function onNote(name, app) {
  console.log(`${name}, on a note:`);
  const result = await idleRun(app);
  let main = await app.page("main");
  await main.evaluate(FAST_TEXT('document.querySelector(".jq-note-statusbar__clock-text").firstChild'));
  app.browser.disconnect();
  await sleep(2000);
  result.fast = await cpuOver(app.proc.pid);
  app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, defaultViewport: null });
  main = await app.page("main");
  await main.evaluate(() => window.__benchFast.stop());
  return result;
}

/** The same windows and tabs with the main window on the home page: no note is shown, so no
 *  clock draws, while the tick still reads every open note. */
async function onHome(name, app) {
  console.log(`${name}, on the home page:`);
  const main = await app.page("main");
  await main.evaluate(() => window.__QUORIN_TEST__.store.select("workspaceHome"));
  await sleep(5000);
  return idleRun(app);
}

const apps = {};
const figures = {};
try {
  for (const [name, program] of Object.entries(programs)) {
    if (!fs.existsSync(program)) throw new Error(`${program} is not built`);
    apps[name] = await startWindows(program);
    figures[name] = {};
  }
  // Every program is up while each is measured, so each shares the machine with the same others.
  for (const [name, app] of Object.entries(apps)) figures[name].ours = await onNote(name, app);
  for (const [name, app] of Object.entries(apps)) figures[name].withoutClock = await onHome(name, app);
} finally {
  for (const app of Object.values(apps)) await app.stop();
}
const reference = await minimalIdle();
const clocked = await minimalIdle(true);
const share = (cpu) => ((cpu / seconds) * 100).toFixed(2);
// Ten frames a second instead of one: the extra CPU over the nine extra frames each second.
const frameMs = (base) => ((base.fast.cpu / FAST_SECONDS - base.cpu / seconds) / 9) * 1000;
for (const [name, { ours, withoutClock }] of Object.entries(figures)) {
  console.log(`${name}, process tree CPU over ${seconds} s idle: ${ours.cpu.toFixed(2)} s = ${share(ours.cpu)} % of one core (target: under 1 %)`);
  console.log(`  the home page shown, no clock:    ${withoutClock.cpu.toFixed(2)} s = ${share(withoutClock.cpu)} % of one core (${withoutClock.split})`);
  console.log(`  ratio ${(ours.cpu / Math.max(reference.cpu, 0.01)).toFixed(2)}x the idle minimal, ${(ours.cpu / Math.max(clocked.cpu, 0.01)).toFixed(2)}x the clocked minimal`);
}
console.log(`minimal Qt WebEngine idle:          ${reference.cpu.toFixed(2)} s = ${share(reference.cpu)} % of one core (${reference.split})`);
console.log(`minimal, a clock set every second:  ${clocked.cpu.toFixed(2)} s = ${share(clocked.cpu)} % of one core (${clocked.split})`);
console.log(`one clock frame, its text set 10 times a second for ${FAST_SECONDS} s (the extra CPU over the 9 extra frames a second):`);
for (const [name, { ours }] of Object.entries(figures))
  console.log(`  ${name}: ${frameMs(ours).toFixed(2)} ms of CPU a frame, ${(frameMs(ours) / Math.max(frameMs(clocked), 0.01)).toFixed(2)}x the minimal's (${ours.fast.split})`);
console.log(`  minimal: ${frameMs(clocked).toFixed(2)} ms of CPU a frame (${clocked.fast.split})`);
// Other work on the machine inflates every figure here: read them with the load beside them.
console.log(`load average before ${loadBefore}, after ${load()}`);
