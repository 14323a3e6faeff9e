import { afterEach, expect, test, vi } from "vitest";
import { CARET_BLINK_FOR_MS, CaretBlink, nextBlinkAt } from "./caretBlink";

afterEach(() => void vi.useRealTimers());

test.each([
  // now, cycle, at least, next change: the first whole multiple of half the cycle that far away
  [10_120, 1000, 500, 11_000],
  [10_500, 1000, 500, 11_000],
  [10_501, 1000, 250, 11_000],
  [10_002, 1000, 250, 10_500],
  [10_100, 1200, 600, 10_800],
  [10_005, 60, 25, 10_050], // a half cycle under 50 ms is held at 50
])("from %i with a cycle of %i and at least %i ms away, the next change is at %i", (now, cycle, atLeast, next) => {
  expect(nextBlinkAt(now, cycle, atLeast)).toBe(next);
});

/** The caret's changes as [ms after the start, shown], with the clock starting at `start`. */
function blinkLog(start: number, cycle: number, run: (blink: CaretBlink, advance: (ms: number) => void) => void) {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  const seen: Array<[number, boolean]> = [];
  const blink = new CaretBlink(cycle, (shown) => seen.push([Date.now() - start, shown]));
  run(blink, (ms) => void vi.advanceTimersByTime(ms));
  return { seen, timers: vi.getTimerCount() };
}

test("after a key the caret stays shown half a cycle, then changes on the wall clock's half seconds, and rests shown 10 s after the last key", () => {
  const { seen, timers } = blinkLog(1_000_120, 1000, (blink, advance) => {
    blink.wake();
    advance(2000);
  });
  // Hidden at 1,001,000 (the first half second at least 500 ms after the key), then each half second.
  expect(seen).toEqual([
    [880, false],
    [1380, true],
    [1880, false],
  ]);
  expect(timers).toBe(1);

  const rest = blinkLog(1_000_120, 1000, (blink, advance) => {
    blink.wake();
    advance(4000);
    blink.wake(); // a key: shown at once, and the 10 s start again
    advance(CARET_BLINK_FOR_MS + 1000);
  });
  const afterKey = rest.seen.filter(([t]) => t >= 4000);
  expect(afterKey[0]).toEqual([4000, true]);
  expect(afterKey[1]).toEqual([4880, false]);
  expect(rest.seen.at(-1)?.[1]).toBe(true);
  expect(rest.seen.at(-1)?.[0]).toBeLessThanOrEqual(4000 + CARET_BLINK_FOR_MS + 500);
  expect(rest.seen.every(([t]) => (t + 120) % 500 === 0 || t === 4000)).toBe(true);
  expect(rest.timers).toBe(0);
});

test("a caret that does not blink (a cycle of 0) is shown at a key and never changes; stop shows it and ends the timer", () => {
  expect(
    blinkLog(5_000, 0, (blink, advance) => {
      blink.wake();
      advance(5000);
    }),
  ).toEqual({ seen: [], timers: 0 });

  const stopped = blinkLog(5_000, 1000, (blink, advance) => {
    blink.wake();
    advance(700); // hidden at 500 ms
    blink.stop();
    advance(3000);
  });
  expect(stopped.seen).toEqual([
    [500, false],
    [700, true],
  ]);
  expect(stopped.timers).toBe(0);
});
