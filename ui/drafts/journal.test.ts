import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeLibrary, MemoryJournal, MemoryStorage, installStorage, sleep } from "../test/fakes";
import { DraftJournal } from "./journal";
import { mirrorKey, restoreFromJournal, writeMirror } from "./mirror";
import { startWindowDraftStore } from "./windowDrafts";

const KEY = mirrorKey("main");

function setup(settleMs = 60_000) {
  const backend = new MemoryJournal();
  const journal = new DraftJournal(async () => backend, settleMs);
  return { backend, journal };
}

const puts = (backend: MemoryJournal) => backend.ops.filter((o) => o.startsWith("put"));

describe("the journal's writes", () => {
  it("keeps one write in flight per key and, of the values typed meanwhile, writes only the latest next", async () => {
    const { backend, journal } = setup();
    backend.delay = 10;
    for (let i = 1; i <= 200; i++) journal.write(KEY, `v${i}`);
    journal.write(mirrorKey("content-a"), "other");
    await sleep(2);
    for (let i = 201; i <= 300; i++) journal.write(KEY, `v${i}`);
    await journal.settled();
    expect(puts(backend)).toEqual([`put ${KEY}`, `put ${mirrorKey("content-a")}`, `put ${KEY}`]);
    expect(backend.records.get(KEY)).toBe("v300");
    expect(backend.records.get(mirrorKey("content-a"))).toBe("other");
  });

  it("paces the lists of long notes while they are typed in; a list of short notes goes at once", async () => {
    const backend = new MemoryJournal();
    const journal = new DraftJournal(async () => backend, 60_000, null, 5_000);
    const list = (draft: string) => [{ path: "A/one", draft, disk: "# one\n" }];
    for (const draft of ["# one\n\nab", "# one\n\nabc"]) {
      journal.write(KEY, list(draft));
      await journal.settled();
    }
    expect(puts(backend)).toHaveLength(2);
    const long = "x".repeat(70_000);
    journal.write(KEY, list(long));
    await sleep(200);
    expect(puts(backend)).toHaveLength(3);
    journal.write(KEY, list(long + "y"));
    await sleep(200);
    // The next long list waits for its pace.
    expect(puts(backend)).toHaveLength(3);
  });

  it("deletes a key's record when a write of it fails, so an older copy cannot come back", async () => {
    const { backend, journal } = setup();
    journal.write(KEY, "v1");
    await journal.settled();
    backend.failing.add("put");
    journal.write(KEY, "v2");
    await journal.settled();
    expect(backend.records.has(KEY)).toBe(false);
    backend.failing.clear();
    journal.write(KEY, "v3");
    await journal.settled();
    expect([backend.records.get(KEY), journal.usable]).toEqual(["v3", true]);
  });

  it("gives up for the session after failures in a row, deleting what it wrote while that still works", async () => {
    const { backend, journal } = setup();
    journal.write(mirrorKey("content-a"), "a");
    await journal.settled();
    backend.failing.add("put");
    for (const text of ["1", "2", "3"]) {
      journal.write(KEY, text);
      await journal.settled();
    }
    expect(journal.usable).toBe(false);
    expect([...backend.records.keys()]).toEqual([]);
    backend.failing.clear();
    const before = backend.ops.length;
    journal.write(KEY, "4");
    await journal.settled();
    expect(backend.ops.length).toBe(before);
    expect(await journal.read(KEY)).toBeUndefined();
  });

  it("drops a record once local storage has surely reached the disk, unless the key was written again", async () => {
    // On the test's own clock: a busy machine could otherwise sleep past the settling time.
    vi.useFakeTimers();
    try {
      const { backend, journal } = setup(30);
      journal.write(KEY, "v1");
      journal.write(mirrorKey("content-a"), "a");
      await journal.settled();
      await vi.advanceTimersByTimeAsync(20);
      journal.write(KEY, "v2");
      await journal.settled();
      await vi.advanceTimersByTimeAsync(20);
      expect([...backend.records]).toEqual([[KEY, "v2"]]);
      await vi.advanceTimersByTimeAsync(30);
      await journal.settled();
      expect(backend.records.size).toBe(0);
      await vi.advanceTimersByTimeAsync(60);
      expect(backend.ops.filter((o) => o === `delete ${KEY}`)).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("is a no-op without a database, or when it does not open", async () => {
    for (const journal of [new DraftJournal(null), new DraftJournal(() => Promise.reject(new Error("refused")))]) {
      journal.write(KEY, "text");
      await journal.settled();
      expect(await journal.read(KEY)).toBeUndefined();
      expect(journal.usable).toBe(false);
    }
  });

  it("never holds a read longer than its time limit", async () => {
    const { backend, journal } = setup();
    backend.stalled = true;
    const started = Date.now();
    expect(await journal.read(KEY, 40)).toBeUndefined();
    expect(await journal.records(() => true, 40)).toEqual(new Map());
    expect(Date.now() - started).toBeLessThan(1000);
  });
});

describe("a journal with a reader for its start", () => {
  it("opens nothing of its own for reads until it first writes, then reads what it wrote itself", async () => {
    const { backend: shared, journal: reader } = setup();
    shared.records.set(KEY, "kept");
    let opened = 0;
    const own = new MemoryJournal();
    const journal = new DraftJournal(async () => (opened++, own), 60_000, reader);
    expect([await journal.read(KEY), await journal.records(() => true)]).toEqual(["kept", new Map([[KEY, "kept"]])]);
    expect(opened).toBe(0);
    own.delay = 5;
    journal.write(KEY, "typed");
    expect(await journal.read(KEY)).toBe("typed"); // queued behind its own write, not the reader's older copy
    expect(opened).toBe(1);
  });
});

describe("putting the journal back into local storage", () => {
  let restore: (() => void) | null = null;
  afterEach(() => {
    restore?.();
    restore = null;
  });

  const list = (draft: string) => JSON.stringify([{ path: "W/a", base: "A", draft, saving: false }]);

  it("writes through only what local storage took", async () => {
    const { backend, journal } = setup();
    const storage = new MemoryStorage();
    writeMirror(storage, KEY, [{ path: "W/a", base: "A", draft: "A1", saving: false }], journal);
    await journal.settled();
    expect(backend.records.get(KEY)).toBe(storage.getItem(KEY));
    storage.refuse = new Error("full");
    expect(() => writeMirror(storage, KEY, [], journal)).toThrow("full");
    await journal.settled();
    expect(backend.records.get(KEY)).toBe(list("A1"));
  });

  it("at start the window takes over the text its journal kept when local storage missed the last second", async () => {
    const { backend, journal } = setup();
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    storage.setItem(KEY, list("A typed"));
    backend.records.set(KEY, list("A typed more"));
    backend.records.set(mirrorKey("content-x"), list("other window"));

    const store = await startWindowDraftStore("main", new FakeLibrary(), journal);
    expect(store.entries().map((e) => [e.path, e.draft, e.error])).toEqual([["W/a", "A typed more", "发现上次未保存的草稿"]]);
    expect(JSON.parse(storage.getItem(KEY)!)[0].draft).toBe("A typed more");
    expect(storage.getItem(mirrorKey("content-x"))).toBeNull(); // not this window's key
    store.flushMirror();
    await journal.settled();
    expect(backend.records.get(KEY)).toBe(storage.getItem(KEY)); // the recovered list, journaled again
  });

  it("reads the kept text through the start's own reader, without waiting for the journal's writer to open", async () => {
    const { backend, journal: reader } = setup();
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    storage.setItem(KEY, list("A typed"));
    backend.records.set(KEY, list("A typed more"));
    let open = (_: MemoryJournal) => {};
    const writer = new DraftJournal(() => new Promise<MemoryJournal>((resolve) => (open = resolve)), 60_000);

    const store = await startWindowDraftStore("main", new FakeLibrary(), writer, reader);
    expect(store.get("W/a")!.draft).toBe("A typed more");
    store.stage("W/a", "A typed more still");
    open(backend); // the writer comes up later and takes the list typed meanwhile
    await sleep(1);
    await writer.settled();
    expect(JSON.parse(backend.records.get(KEY)!)[0].draft).toBe("A typed more still");
  });

  it("leaves local storage alone where the journal agrees or has nothing, and starts without a journal that stalls", async () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    storage.setItem(KEY, list("same"));
    const { backend, journal } = setup();
    backend.records.set(KEY, list("same"));
    expect(await restoreFromJournal(storage, [KEY, mirrorKey("content-none")], journal)).toEqual([]);

    backend.stalled = true;
    backend.records.set(KEY, list("newer"));
    const started = Date.now();
    const store = await startWindowDraftStore("main", new FakeLibrary(), journal);
    expect(Date.now() - started).toBeLessThan(2500);
    expect(store.get("W/a")!.draft).toBe("same");
  });
});
