import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryJournal, MemoryStorage } from "../test/fakes";
import type { DraftEntry } from "./DraftStore";
import { DraftJournal } from "./journal";
import { MIRROR_MAX_WAIT_MS, MIRROR_REST_MS, MirrorWriter, mirrorKey } from "./mirror";

const KEY = mirrorKey("main");
const long = "x".repeat(5000);
const entry = (draft: string, extra: Partial<DraftEntry> = {}): DraftEntry => ({ path: "W/a", base: long, draft, saving: false, ...extra });

function setup(journalUsable = true) {
  const storage = new MemoryStorage();
  const backend = new MemoryJournal();
  const journal = new DraftJournal(journalUsable ? async () => backend : null, 60_000);
  const writer = new MirrorWriter(storage, KEY, journal);
  return { storage, backend, journal, writer };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("the mirror writer", () => {
  it("hands every change to the journal at once and local storage the list once typing rests", async () => {
    vi.useFakeTimers();
    const { storage, backend, journal, writer } = setup();
    writer.write([entry(long + "1")]);
    await vi.advanceTimersByTimeAsync(10);
    await journal.settled();
    expect(backend.records.get(KEY)).toBe(JSON.stringify([entry(long + "1")]));
    writer.write([entry(long + "12", { error: "e" })]);
    expect(storage.getItem(KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(10);
    await journal.settled();
    // The text is exactly what JSON.stringify gives, long strings cached or not.
    const latest = JSON.stringify([entry(long + "12", { error: "e" })]);
    expect(backend.records.get(KEY)).toBe(latest);
    await vi.advanceTimersByTimeAsync(MIRROR_REST_MS);
    expect(storage.getItem(KEY)).toBe(latest);
    await journal.settled();
    expect(backend.records.get(KEY)).toBe(latest);
    expect(backend.ops.filter((o) => o.startsWith("put"))).toHaveLength(2); // the same text again is no new put
  });

  // Writing local storage blocks the page: while the journal holds every change on disk, typing
  // that goes on is never interrupted by it; while its writes fail, local storage gets the list within the longest wait (or at once, once the journal
  // is given up).
  it.each([
    { journal: "healthy", writtenWhileTyping: false },
    { journal: "failing", writtenWhileTyping: true },
  ])(
    "with a $journal journal, writes local storage while changes keep coming: $writtenWhileTyping; at once on flush",
    async ({ journal: state, writtenWhileTyping }) => {
      vi.useFakeTimers();
      const { storage, backend, journal, writer } = setup();
      if (state !== "healthy") {
        backend.failing.add("put");
        writer.write([entry(long + "refused")]);
        await vi.advanceTimersByTimeAsync(10);
        await journal.settled();
        expect(journal.healthy).toBe(false);
      }
      for (let t = 0; t < MIRROR_MAX_WAIT_MS * 2; t += 200) {
        writer.write([entry(long + t)]);
        await vi.advanceTimersByTimeAsync(200);
      }
      expect(storage.getItem(KEY) !== null).toBe(writtenWhileTyping);
      if (writtenWhileTyping) expect(JSON.parse(storage.getItem(KEY)!)[0].draft.length).toBeGreaterThan(long.length);
      await journal.settled();
      if (state === "healthy") expect(backend.records.get(KEY)).toBe(JSON.stringify([entry(long + (MIRROR_MAX_WAIT_MS * 2 - 200))]));
      writer.write([]);
      writer.flush();
      expect(storage.getItem(KEY)).toBe("[]");
    },
  );

  it("without a usable journal writes local storage at once and lets its refusal throw; a deferred refusal is reported", async () => {
    const bare = setup(false);
    bare.writer.write([entry("typed")]);
    expect(JSON.parse(bare.storage.getItem(KEY)!)[0].draft).toBe("typed");
    bare.storage.refuse = new Error("full");
    expect(() => bare.writer.write([entry("more")])).toThrow("full");

    vi.useFakeTimers();
    const { storage, writer } = setup();
    const failures: unknown[] = [];
    writer.onFailure = (e) => failures.push(e);
    storage.refuse = new Error("quota");
    writer.write([entry("typed")]);
    await vi.advanceTimersByTimeAsync(MIRROR_REST_MS);
    expect(failures.map(String)).toEqual(["Error: quota"]);
  });
});
