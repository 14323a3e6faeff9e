import { afterEach, expect, it, vi } from "vitest";
import { whenIdle } from "./idle";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it("waits for an idle period with room for the work, and runs it anyway once the limit has passed", () => {
  vi.useFakeTimers();
  let idle: ((d: { timeRemaining(): number; didTimeout: boolean }) => void)[] = [];
  vi.stubGlobal("requestIdleCallback", (f: (typeof idle)[number]) => idle.push(f));
  vi.stubGlobal("cancelIdleCallback", () => (idle = []));
  const period = (room: number) => {
    const run = idle;
    idle = [];
    for (const f of run) f({ timeRemaining: () => room, didTimeout: false });
  };
  const run = vi.fn();
  whenIdle(run, 1000, 8);
  period(3);
  expect(run).not.toHaveBeenCalled();
  period(8);
  expect(run).toHaveBeenCalledTimes(1);

  whenIdle(run, 1000, 8);
  period(3);
  vi.advanceTimersByTime(1000);
  period(3);
  expect(run).toHaveBeenCalledTimes(2);
  expect(idle).toHaveLength(0);
});
