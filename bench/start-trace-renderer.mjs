// What the page's renderer does from its first task to the load event, from an engine trace of
// each start: its main thread's time by kind (compiling scripts, running them, handling the
// responses, style and layout, parsing), how much of the span it was idle, and per file when it
// was asked for, when its answer reached the page and when it was done. The renderer waits at its
// start (--renderer-startup-dialog) until the trace runs, so nothing of the page is missed.
// Tracing slows the renderer down: read the shares and the order, not the absolute times.
// With QUORIN_TRACE_UNTIL=first-row the span runs on to the frame with the tree's first row, and
// the part after the load event is also told apart, with the trace's slices of most own time in it.
//
//   node bench/start-trace-renderer.mjs [runs] [program...]      (after a build; runs default to 3)
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { freePort, rawSession, root, testEnvironment, waitFor } from "../tests/e2e/harness.mjs";
import { build, median } from "./support/frame.mjs";

const Socket = globalThis.WebSocket ?? createRequire(path.join(root, "ui", "package.json"))("ws");
const runs = Number(process.argv[2] ?? 3);
const programs = process.argv.length > 3 ? process.argv.slice(3).map((p) => path.resolve(p)) : [build("quorinnote-editor")];
const CATEGORIES = ["devtools.timeline", "v8", "blink", "loading", "toplevel", "navigation", "disabled-by-default-devtools.timeline", "mojom", "blink.user_timing"];
const toFirstRow = process.env.QUORIN_TRACE_UNTIL === "first-row";
const FIRST_ROW = "jq-tree-first-row";

function connect(url) {
  const ws = new Socket(url);
  let next = 0;
  const waiting = new Map();
  const events = [];
  let complete;
  const completed = new Promise((r) => (complete = r));
  ws.addEventListener("message", (m) => {
    const d = JSON.parse(m.data);
    if (d.method === "Tracing.dataCollected") events.push(...d.params.value);
    else if (d.method === "Tracing.tracingComplete") complete();
    else waiting.get(d.id)?.(d);
  });
  const send = (method, params) =>
    new Promise((resolve) => {
      const id = ++next;
      waiting.set(id, resolve);
      ws.send(JSON.stringify({ id, method, params }));
    });
  return new Promise((resolve, reject) => {
    ws.addEventListener("open", () => resolve({ send, events, completed, close: () => ws.close() }));
    ws.addEventListener("error", reject);
  });
}

async function traceOnce(binary, home) {
  const port = await freePort();
  const env = testEnvironment(home, port);
  env.QTWEBENGINE_CHROMIUM_FLAGS = [env.QTWEBENGINE_CHROMIUM_FLAGS, "--renderer-startup-dialog"].filter(Boolean).join(" ");
  const proc = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const exited = new Promise((r) => proc.on("exit", r));
  const paused = [];
  proc.stderr.on("data", (d) => {
    for (const m of String(d).matchAll(/Renderer \((\d+)\) paused/g)) paused.push(Number(m[1]));
  });
  try {
    const version = await waitFor("the debugging port", () => fetch(`http://127.0.0.1:${port}/json/version`).then((r) => r.json()).catch(() => null), { timeout: 30000, interval: 5 });
    const browser = await connect(version.webSocketDebuggerUrl);
    const tracing = browser.send("Tracing.start", { traceConfig: { includedCategories: CATEGORIES }, transferMode: "ReportEvents" });
    await waitFor("the paused renderer", () => paused.length > 0, { timeout: 30000, interval: 5 });
    await new Promise((r) => setTimeout(r, 30));
    for (const pid of paused) process.kill(pid, "SIGUSR1");
    await tracing;
    const page = await waitFor("the page", () => rawSession(port).catch(() => null), { timeout: 30000, interval: 10 });
    const ready = toFirstRow ? `performance.getEntriesByName("${FIRST_ROW}").length > 0` : "performance.timing.loadEventEnd > 0";
    await waitFor("the load event", () => page.evaluate(ready), { timeout: 30000, interval: 20 });
    page.close();
    await new Promise((r) => setTimeout(r, 300));
    await browser.send("Tracing.end");
    await browser.completed;
    browser.close();
    return analyse(browser.events);
  } finally {
    proc.kill("SIGTERM");
    await exited;
  }
}

// The main frame's load mark: the first one on a renderer's main thread that also fetched a file
// (the engine does not always report the requests themselves, so their answers count too).
const loadMark = (events) =>
  events.find((e) => e.name === "MarkLoad" && events.some((f) => /^Resource(SendRequest|ReceiveResponse)$/.test(f.name) && f.pid === e.pid && f.tid === e.tid));

const KINDS = {
  compile: ["v8.compile", "v8.compileModule"],
  run: ["v8.run", "v8.evaluateModule", "FunctionCall", "v8.callFunction", "RunMicrotasks"],
  lifecycle: ["WebFrameWidgetImpl::UpdateLifecycle"],
  style: ["UpdateLayoutTree", "ParseAuthorStyleSheet"],
  layout: ["Layout"],
  paint: ["PrePaint", "Paint", "UpdateLayer", "CompositeLayers", "Layerize"],
  responses: ["ThrottlingURLLoader::OnReceiveResponse", "ThrottlingURLLoader::OnStartLoadingResponseBody", "WebResourceRequestSender::OnRequestComplete", "ResponseBodyLoader::OnStateChange"],
  parse: ["ParseHTML"],
};

function analyse(events) {
  const loaded = loadMark(events);
  const rowMark = toFirstRow && events.find((e) => e.name === FIRST_ROW && e.pid === loaded.pid);
  if (toFirstRow && !rowMark) throw new Error("no first-row mark in the trace");
  const end = rowMark || loaded;
  const main = events.filter((e) => e.pid === loaded.pid && e.tid === loaded.tid && e.ts <= end.ts);
  const slices = main.filter((e) => e.ph === "X").map((e) => ({ ...e, dur: Math.min(e.dur, end.ts - e.ts) })).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const first = slices[0].ts;
  const whole = tally(slices, end.ts - first);
  const out = { "first task to the end": whole.span, idle: whole.idle, ...whole.kinds };
  if (rowMark) {
    const after = slices.filter((e) => e.ts + e.dur > loaded.ts).map((e) => (e.ts >= loaded.ts ? e : { ...e, ts: loaded.ts, dur: e.ts + e.dur - loaded.ts }));
    const late = tally(after, end.ts - loaded.ts);
    out["load to first row"] = late.span;
    out["  of it idle"] = late.idle;
    for (const [k, v] of Object.entries(late.kinds)) out["  of it " + k] = v;
    for (const [name, v] of late.top) out["  slice " + name] = v;
  }
  return { totals: out, files: files(main, first) };
}

// The main thread's busy and idle time in `span` (µs), each slice's own time (less its
// children's) given to the nearest named kind at or above it, in ms.
function tally(slices, span) {
  const kindOf = new Map(Object.entries(KINDS).flatMap(([k, names]) => names.map((n) => [n, k])));
  const time = { busy: 0 };
  for (const k of Object.keys(KINDS)) time[k] = 0;
  const stack = [];
  const all = [];
  const byName = new Map();
  for (const e of slices) {
    while (stack.length && stack[stack.length - 1].end <= e.ts) stack.pop();
    const parent = stack[stack.length - 1];
    if (parent) parent.own -= e.dur;
    else time.busy += e.dur;
    const slice = { name: e.name, end: e.ts + e.dur, own: e.dur, kind: kindOf.get(e.name) ?? parent?.kind };
    stack.push(slice);
    all.push(slice);
  }
  for (const slice of all) {
    if (slice.kind) time[slice.kind] += slice.own;
    byName.set(slice.name, (byName.get(slice.name) ?? 0) + slice.own);
  }
  const ms = (us) => us / 1000;
  const kinds = {};
  for (const k of Object.keys(KINDS)) kinds[k] = ms(time[k]);
  kinds.other = ms(time.busy - Object.keys(KINDS).reduce((s, k) => s + time[k], 0));
  const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([n, v]) => [n, ms(v)]);
  return { span: ms(span), idle: ms(span - time.busy), kinds, top };
}

/** Per file of the page: when it was asked for, its answer reached the page and it was done. */
function files(main, first) {
  const ms = (us) => us / 1000;
  const files = new Map();
  for (const e of main) {
    const id = e.args?.data?.requestId;
    if (!id) continue;
    if (e.name === "ResourceSendRequest" && !e.args.data.url.startsWith("data:")) files.set(id, { name: e.args.data.url.replace(/^.*\//, ""), asked: ms(e.ts - first) });
    const f = files.get(id);
    if (!f) continue;
    if (e.name === "ResourceReceiveResponse") f.answered = ms(e.ts - first);
    if (e.name === "ResourceFinish") f.done = ms(e.ts - first);
  }
  return [...files.values()];
}

for (const binary of programs) if (!fs.existsSync(binary)) throw new Error(`${binary} is not built`);
const homes = programs.map(() => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-bench-trace-"));
  fs.mkdirSync(path.join(home, "runtime"), { mode: 0o700 });
  return home;
});
const results = programs.map(() => []);
try {
  for (let i = 0; i < programs.length; i++) await traceOnce(programs[i], homes[i]); // warm-up
  for (let r = 0; r < runs; r++) for (let i = 0; i < programs.length; i++) results[i].push(await traceOnce(programs[i], homes[i]));
} finally {
  for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
}
for (let i = 0; i < programs.length; i++) {
  console.log(programs[i]);
  console.log(`  renderer main thread, first task to ${toFirstRow ? "the first tree row" : "the load event"} (medians, ms):`);
  const keys = [...new Set(results[i].flatMap((r) => Object.keys(r.totals)))];
  for (const k of keys) console.log(`  ${median(results[i].map((r) => r.totals[k] ?? 0)).toFixed(1).padStart(8)}  ${k}`);
  console.log("  files (median ms after the first task: asked, answer in, done):");
  const names = results[i][0].files.map((f) => f.name);
  for (const name of names) {
    const of = results[i].map((r) => r.files.find((f) => f.name === name)).filter(Boolean);
    const at = (k) => median(of.map((f) => f[k] ?? NaN)).toFixed(1).padStart(7);
    console.log(`  ${at("asked")} ${at("answered")} ${at("done")}  ${name}`);
  }
}
process.exit(0);
