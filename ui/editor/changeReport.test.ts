import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeReport } from "./changeReport";

/** Frames and idle periods run by hand. */
function frames() {
  let frame: (() => void)[] = [];
  let idle: ((d: { timeRemaining(): number; didTimeout: boolean }) => void)[] = [];
  let after: (() => void)[] = [];
  vi.stubGlobal("requestAnimationFrame", (f: () => void) => frame.push(f));
  vi.stubGlobal("cancelAnimationFrame", () => (frame = []));
  vi.stubGlobal("requestIdleCallback", (f: (typeof idle)[number]) => idle.push(f));
  vi.stubGlobal("cancelIdleCallback", () => (idle = []));
  vi.stubGlobal("document", { visibilityState: "visible" });
  vi.stubGlobal(
    "MessageChannel",
    class {
      port1: { onmessage: (() => void) | null } = { onmessage: null };
      port2 = { postMessage: () => after.push(() => this.port1.onmessage?.()) };
    },
  );
  return {
    /** A frame, and the tasks it posted for after it. */
    frame() {
      const run = frame;
      frame = [];
      for (const f of run) f();
      const tasks = after;
      after = [];
      for (const t of tasks) t();
    },
    idle(room: number) {
      const run = idle;
      idle = [];
      for (const f of run) f({ timeRemaining: () => room, didTimeout: false });
    },
  };
}

describe("ChangeReport", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("sends the changes of a burst once, and at the latest after the fallback delay", () => {
    const send = vi.fn();
    const report = new ChangeReport(send);
    report.mark();
    report.mark();
    report.mark();
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("flush sends a pending change at once and says whether there was one", () => {
    const send = vi.fn();
    const report = new ChangeReport(send);
    expect(report.flush()).toBe(false);
    report.mark();
    expect(report.flush()).toBe(true);
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("sends in the idle time after the frame, never while a change waits for its frame, and waits for room as long as the last report took", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const page = frames();
    const send = vi.fn(() => vi.advanceTimersByTime(8));
    const report = new ChangeReport(send);
    report.mark();
    page.frame();
    report.mark(); // the next key, before the idle period
    page.idle(50);
    expect(send).not.toHaveBeenCalled();
    page.frame();
    page.idle(1);
    expect(send).toHaveBeenCalledTimes(1); // the first report has no cost to go by

    report.mark();
    page.frame();
    page.idle(5);
    expect(send).toHaveBeenCalledTimes(1); // 8 ms last time: 5 ms is too little
    page.idle(9);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("sends right after a frame once a change has waited too long for room, or after the timers when no frame comes", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const page = frames();
    const send = vi.fn(() => vi.advanceTimersByTime(30));
    const report = new ChangeReport(send);
    report.flush();
    report.mark();
    report.flush(); // a 30 ms report
    for (let i = 0; i < 5; i++) {
      report.mark();
      page.frame();
      page.idle(10);
      vi.advanceTimersByTime(16);
    }
    expect(send).toHaveBeenCalledTimes(1);
    report.mark();
    vi.advanceTimersByTime(30); // the wait is over while the key's frame is still to come
    expect(send).toHaveBeenCalledTimes(1);
    page.frame();
    expect(send).toHaveBeenCalledTimes(2);

    // A frame asked for that never comes: the second timer sends.
    report.mark();
    vi.advanceTimersByTime(100);
    expect(send).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(100);
    expect(send).toHaveBeenCalledTimes(3);
  });
});
