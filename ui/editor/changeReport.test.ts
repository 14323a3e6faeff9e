import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeReport } from "./changeReport";
import { addPendingEdits, flushPendingEdits } from "../drafts/pendingEdits";
import { DraftStore } from "../drafts/DraftStore";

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

describe("pending edits and the draft store", () => {
  it("a save collects the text an editor has not handed over yet", async () => {
    const writes: string[] = [];
    const store = new DraftStore({
      read: async () => "disk",
      write: async (_p, content) => void writes.push(content),
    });
    await store.open("n");
    let typed: string | null = "disk and more";
    const unregister = addPendingEdits(() => {
      if (typed !== null) store.stage("n", typed);
      typed = null;
    });
    try {
      await store.save("n");
      expect(writes).toEqual(["disk and more"]);
      flushPendingEdits();
      expect(store.get("n")?.draft).toBe("disk and more");
    } finally {
      unregister();
    }
  });
});
