// Main-thread cost of one input event in headless Chromium, read from a trace. The page marks
// each event's start and the end of the frame that draws it; the figure is the main thread's
// busy time between the two, so waits for the next frame or for a scheduler slot do not count,
// while everything the event costs (handlers, the parse, decorations, style, layout and paint)
// does. Shared by the editor benchmarks.

/** Marks every event of the given types (keydown, pointermove) in the page. `benchProbe.ended()`
 *  counts the events whose frame is done; `benchProbe.after(n)` resolves once more than n are. */
export async function installFrameProbe(page, ...types) {
  await page.evaluate((types) => {
    let ended = 0;
    const waiting = [];
    const after = (fn) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = fn;
      ch.port2.postMessage(0);
    };
    const mark = () => {
      console.timeStamp("bench-key-start");
      after(() =>
        requestAnimationFrame(() =>
          after(() => {
            console.timeStamp("bench-key-end");
            ended += 1;
            for (const w of waiting.splice(0)) {
              if (ended > w.n) w.resolve();
              else waiting.push(w);
            }
          }),
        ),
      );
    };
    for (const type of types) window.addEventListener(type, mark, true);
    window.benchProbe = {
      ended: () => ended,
      after: (n) => new Promise((resolve) => (ended > n ? resolve() : waiting.push({ n, resolve }))),
    };
  }, types);
}

/** Main-thread busy time (ms) of each marked event in a trace: until the end of the first
 *  frame painted after it (`screen`: what delays it on screen), and until the end mark
 *  (`all`: also what the page does right after that frame). */
export function eventTimes(trace) {
  const events = JSON.parse(trace).traceEvents;
  const marks = events.filter((e) => e.name === "TimeStamp" && /^bench-key-/.test(e.args?.data?.message ?? ""));
  if (!marks.length) throw new Error("the trace holds no event marks");
  const { pid, tid } = marks[0];
  const onMain = (name) =>
    events.filter((e) => e.pid === pid && e.tid === tid && e.ph === "X" && e.name === name).sort((x, y) => x.ts - y.ts);
  const tasks = onMain("RunTask");
  const paints = onMain("Paint");
  const busy = (from, to) => {
    let sum = 0;
    for (const t of tasks) {
      if (t.ts >= to) break;
      sum += Math.max(0, Math.min(t.ts + t.dur, to) - Math.max(t.ts, from));
    }
    return sum / 1000;
  };
  const screen = [];
  const all = [];
  const phases = [];
  const slices = selfTimes(events.filter((e) => e.pid === pid && e.tid === tid && e.ph === "X"));
  let start = null;
  // Events no frame painted after: a key that went nowhere, which would read as a cheap one.
  let unpainted = 0;
  for (const m of marks) {
    if (m.args.data.message === "bench-key-start") start = m.ts;
    else if (start !== null) {
      const paint = paints.find((p) => p.ts > start && p.ts < m.ts);
      const frame = paint && tasks.find((t) => t.ts <= paint.ts && paint.ts < t.ts + t.dur);
      if (!paint) unpainted++;
      const end = frame ? frame.ts + frame.dur : m.ts;
      screen.push(busy(start, end));
      all.push(busy(start, m.ts));
      phases.push(phaseSums(slices, start, end));
      start = null;
    }
  }
  return { screen, all, phases, unpainted };
}

// The rendering phase each main-thread trace event's own time counts to; the rest is "other"
// (task scheduling, input routing, the engine's own bookkeeping).
const phaseOf = new Map([
  ...["FunctionCall", "EventDispatch", "TimerFire", "FireAnimationFrame", "FireIdleCallback", "RunMicrotasks", "EvaluateScript", "v8.callFunction", "V8.Execute"].map((n) => [n, "script"]),
  ...["MinorGC", "MajorGC", "V8.GCScavenger", "V8.GCFinalizeMC", "BlinkGC.AtomicPhase", "ThreadState::performIdleLazySweep"].map((n) => [n, "gc"]),
  ...["UpdateLayoutTree", "RecalculateStyles", "ScheduleStyleRecalculation", "ParseAuthorStyleSheet"].map((n) => [n, "style"]),
  ...["Layout", "UpdateLayoutTree::Layout", "LayoutShift"].map((n) => [n, "layout"]),
  ...["PrePaint", "Paint", "PaintImage", "Decode Image"].map((n) => [n, "paint"]),
  ...["Layerize", "UpdateLayer", "UpdateLayerTree", "CompositeLayers"].map((n) => [n, "layers"]),
  ...["Commit", "ProxyMain::BeginMainFrame::commit", "LayerTreeHost::WaitForCommitCompletion", "ActivateLayerTree"].map((n) => [n, "commit"]),
  ...["RasterTask", "Rasterize", "GPUTask", "ImageDecodeTask"].map((n) => [n, "raster"]),
]);
export const phaseNames = ["script", "gc", "style", "layout", "paint", "layers", "commit", "raster", "other"];

/** Each complete event with the time not spent in the events nested inside it. */
function selfTimes(list) {
  const sorted = [...list].sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const out = [];
  const stack = [];
  for (const e of sorted) {
    const end = e.ts + (e.dur ?? 0);
    while (stack.length && stack[stack.length - 1].end <= e.ts) stack.pop();
    const slice = { ts: e.ts, end, self: e.dur ?? 0, phase: phaseOf.get(e.name) };
    const outer = stack[stack.length - 1];
    if (outer) {
      outer.self -= Math.min(end, outer.end) - e.ts;
      // A nested event without a phase of its own (a V8 step, a bookkeeping slice) counts to
      // the phase around it.
      slice.phase ??= outer.phase;
    }
    stack.push(slice);
    out.push(slice);
  }
  return out;
}

function phaseSums(slices, from, to) {
  const sums = Object.fromEntries(phaseNames.map((n) => [n, 0]));
  for (const s of slices) {
    if (s.end <= from || s.ts >= to || s.self <= 0) continue;
    const share = s.end === s.ts ? 0 : (Math.min(s.end, to) - Math.max(s.ts, from)) / (s.end - s.ts);
    sums[s.phase ?? "other"] += (s.self * share) / 1000;
  }
  return sums;
}

/** The mean time per event in each phase, as one line. */
export function phaseLine(phases) {
  const mean = (n) => phases.reduce((sum, p) => sum + p[n], 0) / Math.max(1, phases.length);
  return phaseNames.map((n) => `${n} ${mean(n).toFixed(2)}`).join("  ");
}

/** Traces `count` events sent by `send(i)` after a warm-up of 20 (the engine compiles and
 *  optimises the handlers on the first ones). */
export async function measureEvents(page, count, send) {
  // The count is read before the event is sent: a busy page may take the event in before a call
  // sent ahead of it, so waiting for "the next one" could miss it and wait for ever.
  const one = async (i) => {
    const seen = await page.evaluate(() => window.benchProbe.ended());
    await send(i);
    await page.evaluate((n) => window.benchProbe.after(n), seen);
  };
  for (let i = 0; i < 20; i++) await one(i);
  await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  for (let i = 0; i < count; i++) await one(i);
  return eventTimes(Buffer.from(await page.tracing.stop()).toString("utf8"));
}

export const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

export const ms = (x) => x.toFixed(2).padStart(7) + " ms";
