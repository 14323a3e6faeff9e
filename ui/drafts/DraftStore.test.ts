import { describe, expect, it } from "vitest";
import { CONFLICT, FakeLibrary, MISSING, sleep } from "../test/fakes";
import { DraftStore, EXTERNAL_CONFLICT, MIRROR_FAILED_PREFIX, NOT_LOADED, RECOVERED_NOTICE, type DraftEntry } from "./DraftStore";

function setup(files: Record<string, string> = { "Work/Plan": "# Plan\n" }) {
  const library = new FakeLibrary(files);
  const mirrors: DraftEntry[][] = [];
  let refuse: Error | null = null;
  const store = new DraftStore(library, (unsaved) => {
    if (refuse) throw refuse;
    mirrors.push(JSON.parse(JSON.stringify(unsaved)));
  });
  return { library, store, mirrors, refuse: (e: Error | null) => (refuse = e) };
}

describe("saving", () => {
  it("typing during slow writes ends with the disk equal to the last text, each write expecting the previous one", async () => {
    const { library, store } = setup();
    library.writeDelay = 15;
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\na");
    const first = store.save("Work/Plan");
    await sleep(5);
    store.stage("Work/Plan", "# Plan\nab");
    const second = store.save("Work/Plan"); // waits for the run, then finds nothing left to do
    await sleep(15);
    store.stage("Work/Plan", "# Plan\nabc");
    await Promise.all([first, second]);

    expect(library.files.get("Work/Plan")).toBe("# Plan\nabc");
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.saving, e.error]).toEqual(["# Plan\nabc", "# Plan\nabc", false, undefined]);
    let expected = "# Plan\n";
    for (const w of library.writes) {
      expect(w.expectedContent).toBe(expected);
      expected = w.content;
    }
    expect(library.writes.length).toBeGreaterThanOrEqual(2);
  });

  it("against a model: random edits and saves never conflict and never lose the last text", async () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let round = 0; round < 20; round++) {
      const { library, store } = setup({ a: "A", b: "B" });
      library.writeDelay = 2;
      const paths = ["a", "b"];
      await Promise.all(paths.map((p) => store.open(p)));
      const pending: Promise<void>[] = [];
      const last: Record<string, string> = { a: "A", b: "B" };
      for (let step = 0; step < 30; step++) {
        const p = paths[Math.floor(random() * 2)];
        const roll = random();
        if (roll < 0.6) {
          last[p] = last[p] + String.fromCharCode(97 + Math.floor(random() * 26));
          store.stage(p, last[p]);
        } else if (roll < 0.9) pending.push(store.save(p));
        else await sleep(Math.floor(random() * 4));
      }
      await Promise.all(pending);
      await store.flush();
      for (const p of paths) {
        expect(library.files.get(p)).toBe(last[p]);
        expect(store.get(p)!.error).toBeUndefined();
        const chain = library.writes.filter((w) => w.path === p);
        let expected = p.toUpperCase();
        for (const w of chain) {
          expect(w.expectedContent).toBe(expected);
          expected = w.content;
        }
      }
    }
  });

  it("two windows saving the same text: the second succeeds without writing", async () => {
    const { library, store } = setup();
    await store.open("Work/Plan");
    library.files.set("Work/Plan", "# Plan\nsame");
    store.stage("Work/Plan", "# Plan\nsame");
    await store.save("Work/Plan");
    expect(store.get("Work/Plan")!.base).toBe("# Plan\nsame");
    expect(store.get("Work/Plan")!.error).toBeUndefined();
  });

  it("a refused write keeps the draft, records the text, and a waiting save fails the same way", async () => {
    const { library, store } = setup();
    library.writeDelay = 5;
    await store.open("Work/Plan");
    library.files.set("Work/Plan", "# Plan\nfrom elsewhere");
    store.stage("Work/Plan", "# Plan\nmine");
    const first = store.save("Work/Plan");
    const second = store.save("Work/Plan");
    await expect(first).rejects.toBe(CONFLICT);
    await expect(second).rejects.toBe(CONFLICT);
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.error, e.saving]).toEqual(["# Plan\n", "# Plan\nmine", CONFLICT, false]);
    expect(library.files.get("Work/Plan")).toBe("# Plan\nfrom elsewhere");
    expect(library.writes).toHaveLength(1);
  });

  it("flush stops at the first failure and leaves the later notes unsaved", async () => {
    const { library, store } = setup({ a: "A", b: "B" });
    await store.open("a");
    await store.open("b");
    store.stage("a", "A1");
    store.stage("b", "B1");
    library.files.set("a", "changed");
    await expect(store.flush()).rejects.toBe(CONFLICT);
    expect(library.files.get("b")).toBe("B");
    expect(store.get("b")!.draft).toBe("B1");
  });

  it("flushSavable keeps the drafts that wait for the user and saves the rest; a trash of one of those still fails", async () => {
    const files = { gone: "G", conflicted: "C", external: "E", recovered: "R", "nb/inside": "I", plain: "P" };
    const { library, store } = setup(files);
    for (const p of Object.keys(files)) await store.open(p);
    for (const p of Object.keys(files)) store.stage(p, p + " typed");
    // Each way a draft comes to wait: its note deleted, a refused write, a changed disk seen by the
    // check, a draft taken over at start whose note changed meanwhile, a note gone under a notebook.
    library.files.delete("gone");
    library.files.set("conflicted", "C elsewhere");
    await expect(store.save("conflicted")).rejects.toBe(CONFLICT);
    library.files.set("external", "E elsewhere");
    await store.checkExternal("external");
    library.files.set("recovered", "R elsewhere");
    library.files.delete("nb/inside");
    await store.flushSavable();
    expect(library.files.get("plain")).toBe("plain typed");
    const waiting = ["gone", "conflicted", "external", "recovered", "nb/inside"];
    for (const p of waiting) {
      const e = store.get(p)!;
      expect([p, e.draft, e.error !== undefined]).toEqual([p, p + " typed", true]);
    }
    expect([store.get("gone")!.missing, store.get("recovered")!.error]).toEqual([true, CONFLICT]);
    // The second time none of them is even tried.
    const writes = library.writes.length;
    await store.flushSavable();
    expect(library.writes.length).toBe(writes);
    // Trashing a note, or a notebook, drops its drafts: one still unsaved stops it.
    await expect(store.flushSavable("gone")).rejects.toBe(MISSING);
    await expect(store.flushSavable("nb")).rejects.toBe(MISSING);
    await expect(store.flush()).rejects.toBe(MISSING);
  });

  it("any other failure still stops flushSavable", async () => {
    const { library, store } = setup({ a: "A", b: "B" });
    for (const p of ["a", "b"]) await store.open(p);
    store.stage("a", "A1");
    store.stage("b", "B1");
    const full = new Error("磁盘已满");
    library.failNextWrite = full as unknown as string;
    await expect(store.flushSavable()).rejects.toBe(full);
    expect(library.files.get("b")).toBe("B");
  });

  it("refuses to stage a note that was never opened", () => {
    const { store } = setup();
    expect(() => store.stage("Work/Other", "x")).toThrow(NOT_LOADED);
  });

  it("stops writing a draft that was forgotten while its write was under way", async () => {
    const { library, store } = setup();
    library.writeDelay = 10;
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\n1");
    const run = store.save("Work/Plan");
    await sleep(3);
    store.stage("Work/Plan", "# Plan\n2");
    store.forget("Work");
    await run;
    expect(library.writes.map((w) => w.content)).toEqual(["# Plan\n1"]);
    expect(store.get("Work/Plan")).toBeUndefined();
  });
});

describe("the external check", () => {
  it("adopts a change on disk silently when there are no unsaved edits", async () => {
    const { library, store } = setup();
    await store.open("Work/Plan");
    library.files.set("Work/Plan", "# Plan\nnew");
    await store.checkExternal("Work/Plan");
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.error, e.external]).toEqual(["# Plan\nnew", "# Plan\nnew", undefined, undefined]);
  });

  it("keeps unsaved edits and flags the change; saving then meets the back end's conflict", async () => {
    const { library, store } = setup();
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\nmine");
    library.files.set("Work/Plan", "# Plan\ntheirs");
    await store.checkExternal("Work/Plan");
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.external, e.error]).toEqual(["# Plan\n", "# Plan\nmine", "# Plan\ntheirs", EXTERNAL_CONFLICT]);
    await expect(store.save("Work/Plan")).rejects.toBe(CONFLICT);
    expect(library.files.get("Work/Plan")).toBe("# Plan\ntheirs");
  });

  it("discards a read that overlapped a save", async () => {
    const { library, store } = setup();
    library.readDelay = 10;
    await store.open("Work/Plan");
    const check = store.checkExternal("Work/Plan");
    store.stage("Work/Plan", "# Plan\nsaved");
    await store.save("Work/Plan");
    await check;
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.error]).toEqual(["# Plan\nsaved", "# Plan\nsaved", undefined]);
  });

  it("a note trashed elsewhere becomes missing; dismissing or pruning the clean entry removes it", async () => {
    const { library, store } = setup({ a: "A", b: "B" });
    await store.open("a");
    await store.open("b");
    library.files.delete("a");
    library.files.delete("b");
    await store.checkExternal("a");
    await store.checkExternal("b");
    const e = store.get("a")!;
    expect([e.error, e.missing]).toEqual(["无法读取笔记：" + MISSING, true]);
    store.dismissError("a");
    expect(store.get("a")).toBeUndefined();
    expect(store.pruneClosed(new Set(["b"]))).toBe(0);
    expect(store.pruneClosed(new Set())).toBe(1);
  });

  it("clears a missing state when the note is back", async () => {
    const { library, store } = setup();
    await store.open("Work/Plan");
    library.files.delete("Work/Plan");
    await store.checkExternal("Work/Plan");
    store.dismissError("Work/Plan"); // clean but... still missing: removed
    expect(store.get("Work/Plan")).toBeUndefined();

    await store.open("Work/Plan").catch(() => {});
    library.files.set("Work/Plan", "# Plan\n");
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\nedit");
    library.files.delete("Work/Plan");
    await store.checkExternal("Work/Plan");
    store.dismissError("Work/Plan"); // unsaved edits: only hidden
    expect(store.get("Work/Plan")!.dismissedError).toBe("无法读取笔记：" + MISSING);
    library.files.set("Work/Plan", "# Plan\n");
    await store.checkExternal("Work/Plan");
    const e = store.get("Work/Plan")!;
    expect([e.error, e.missing, e.dismissedError, e.draft]).toEqual([undefined, false, undefined, "# Plan\nedit"]);
  });
});

describe("pruning", () => {
  it("never drops unsaved edits, problems or conflicts", async () => {
    const { library, store } = setup({ clean: "C", dirty: "D", failed: "F", open: "O" });
    for (const p of ["clean", "dirty", "failed", "open"]) await store.open(p);
    store.stage("dirty", "D1");
    store.stage("failed", "F1");
    library.failNextWrite = "No space left on device (os error 28)";
    await expect(store.save("failed")).rejects.toBeTruthy();
    store.stage("failed", "F");
    expect(store.pruneClosed(new Set(["open"]))).toBe(1);
    expect(store.entries().map((e) => e.path)).toEqual(["dirty", "failed", "open"]);
  });
});

describe("relocate", () => {
  it("a rename from another window keeps the unsaved text under the new path with the new title", async () => {
    const { store } = setup({ "Work/Old": "# Old\nbody" });
    await store.open("Work/Old");
    store.stage("Work/Old", "# **Old**\nbody and edits");
    await store.relocate({ from: "Work/Old", to: "Work/New", kind: "note", before: "# Old\nbody", after: "# New\nbody" });
    expect(store.get("Work/Old")).toBeUndefined();
    const e = store.get("Work/New")!;
    expect([e.path, e.base, e.draft]).toEqual(["Work/New", "# New\nbody", "# **New**\nbody and edits"]);
  });

  it("a clean entry takes the back end's text; a base that differs from before gets its title set", async () => {
    const { store } = setup({ "W/a": "# a\nx", "W/b": "# b\ny" });
    await store.open("W/a");
    await store.open("W/b");
    await store.relocate({ from: "W/a", to: "W/a2", kind: "note", before: "# a\nx", after: "# a2\nx (rewritten)" });
    expect(store.get("W/a2")!.draft).toBe("# a2\nx (rewritten)");
    await store.relocate({ from: "W/b", to: "W/b2", kind: "note", before: "# b\nsomething else", after: "# b2\n" });
    const b = store.get("W/b2")!;
    expect([b.base, b.draft]).toEqual(["# b2\ny", "# b2\ny"]);
    expect(store.entries().map((e) => e.path)).toEqual(["W/a2", "W/b2"]);
  });

  it("waits for a save under the old path, then moves the entry", async () => {
    const { library, store } = setup({ "W/a": "# a\n" });
    library.writeDelay = 10;
    await store.open("W/a");
    store.stage("W/a", "# a\nsaving");
    const save = store.save("W/a");
    await sleep(2);
    const move = store.relocate({ from: "W/a", to: "W/b", kind: "note", before: "# a\nsaving", after: "# b\nsaving" });
    library.files.set("W/b", "# b\nsaving");
    await Promise.all([save, move]);
    expect(library.writes.map((w) => w.path)).toEqual(["W/a"]);
    const e = store.get("W/b")!;
    expect([e.base, e.draft]).toEqual(["# b\nsaving", "# b\nsaving"]);
  });

  it("a moved notebook carries the notes below it with their texts", async () => {
    const { store } = setup({ "A/x": "# x\n", "A/B/y": "# y\n", "AB/z": "# z\n" });
    for (const p of ["A/x", "A/B/y", "AB/z"]) await store.open(p);
    store.stage("A/B/y", "# y\nedit");
    await store.relocate({ from: "A", to: "C/A", kind: "notebook", before: null, after: null });
    expect(store.entries().map((e) => [e.path, e.draft])).toEqual([
      ["AB/z", "# z\n"],
      ["C/A/x", "# x\n"],
      ["C/A/B/y", "# y\nedit"],
    ]);
  });
});

describe("the mirror", () => {
  it("holds exactly the entries with unsaved edits, rewritten on every change", async () => {
    const { store, mirrors } = setup({ a: "A", b: "B" });
    await store.open("a");
    await store.open("b");
    store.stage("b", "B1");
    expect(mirrors.at(-1)!.map((e) => [e.path, e.base, e.draft])).toEqual([["b", "B", "B1"]]);
    store.stage("b", "B");
    expect(mirrors.at(-1)).toEqual([]);
  });

  it("a refused mirror write marks every unsaved entry, and saving to disk goes on", async () => {
    const { library, store, refuse } = setup({ a: "A", b: "B" });
    await store.open("a");
    await store.open("b");
    refuse(new Error("QuotaExceededError: the quota has been exceeded"));
    store.stage("a", "A".repeat(10));
    const notice = MIRROR_FAILED_PREFIX + "QuotaExceededError: the quota has been exceeded";
    expect(store.get("a")!.error).toBe(notice);
    expect(store.get("b")!.error).toBeUndefined();
    await store.save("a");
    expect(library.files.get("a")).toBe("A".repeat(10));
    expect(store.get("a")!.error).toBeUndefined();
  });

  it("recovers only real drafts, each with the start-up notice", () => {
    const { store, mirrors } = setup();
    store.recover([
      { path: "W/a", base: "x", draft: "y", saving: true, dismissedError: "old" },
      { path: "W/b", base: "same", draft: "same" },
      { path: "W/c", base: 1, draft: "y" },
      { path: 3, base: "x", draft: "y" },
      null,
      "text",
    ]);
    expect(store.entries()).toEqual([{ path: "W/a", base: "x", draft: "y", saving: false, error: RECOVERED_NOTICE, dismissedError: "old" }]);
    expect(mirrors.at(-1)!.map((e) => e.path)).toEqual(["W/a"]);
  });
});

describe("use disk", () => {
  it("waits for a running save, then replaces the entry by the disk text", async () => {
    const { library, store } = setup();
    library.writeDelay = 5;
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\nsaving");
    const save = store.save("Work/Plan");
    await store.useDisk("Work/Plan");
    await save;
    const e = store.get("Work/Plan")!;
    expect([e.base, e.draft, e.error]).toEqual(["# Plan\nsaving", "# Plan\nsaving", undefined]);
  });

  it("a failed read leaves the entry as it was", async () => {
    const { library, store } = setup();
    await store.open("Work/Plan");
    store.stage("Work/Plan", "# Plan\nkeep");
    library.files.delete("Work/Plan");
    await expect(store.useDisk("Work/Plan")).rejects.toBe(MISSING);
    expect(store.get("Work/Plan")!.draft).toBe("# Plan\nkeep");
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
    const unregister = store.addPendingEdits(() => {
      if (typed !== null) store.stage("n", typed);
      typed = null;
    });
    try {
      await store.save("n");
      expect(writes).toEqual(["disk and more"]);
      store.flushPendingEdits();
      expect(store.get("n")?.draft).toBe("disk and more");
    } finally {
      unregister();
    }
  });
});
