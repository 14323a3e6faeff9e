import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeReport } from "./changeReport";

describe("ChangeReport", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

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
});
