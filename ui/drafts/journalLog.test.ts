import { describe, expect, it } from "vitest";
import { JournalLog, type LogStore } from "./journalLog";
import { ListReceiver, ListSender, type ListItem } from "./journalLists";

/** A database in memory; its writes fail while `failing` is set, and count what they wrote. */
class MemoryLogStore implements LogStore {
  entries = new Map<string, unknown>();
  failing = false;
  written: number[] = [];
  private sorted = () => [...this.entries.keys()].sort();
  async get(key: string) {
    return this.entries.get(key);
  }
  async range(from: string, to: string) {
    return this.sorted()
      .filter((k) => k >= from && k < to)
      .map((k) => this.entries.get(k));
  }
  async keys() {
    return this.sorted();
  }
  async write(puts: readonly [string, unknown][], deletes: readonly (string | [string, string])[]) {
    if (this.failing) throw new Error("refused");
    let size = 0;
    for (const [key, value] of puts) {
      this.entries.set(key, value);
      size += JSON.stringify(value).length;
    }
    for (const d of deletes) for (const k of this.sorted()) if (typeof d === "string" ? k === d : k >= d[0] && k < d[1]) this.entries.delete(k);
    this.written.push(size);
  }
}

const KEY = "quorinnote-editor.drafts.main";

/** The page's sender and the worker's receiver around a log, as the journal's worker uses them. */
function journal(store: MemoryLogStore, changesPerText?: number) {
  const sender = new ListSender();
  const receiver = new ListReceiver();
  const log = new JournalLog(store, changesPerText);
  return {
    log,
    async putList(items: ListItem[]) {
      const wire = sender.encode(KEY, items);
      const changes = receiver.holds(KEY) ? wire : null;
      const decoded = receiver.decode(KEY, wire);
      try {
        await log.putList(KEY, decoded, changes);
      } catch (e) {
        sender.forget(KEY);
        receiver.forget(KEY);
        log.failed(KEY);
        throw e;
      }
    },
  };
}

describe("the journal's records as a text and its changes", () => {
  const base = Array.from({ length: 3000 }, (_, i) => `line ${i}`).join("\n");
  const entry = (draft: string, extra: Record<string, unknown> = {}): ListItem => ({ path: "W/a", base, draft, saving: false, ...extra });

  it("writes what changed while a long note is typed in, and reads back the last list exactly", async () => {
    const store = new MemoryLogStore();
    const j = journal(store);
    let draft = base;
    for (let i = 0; i < 30; i++) {
      draft = draft.slice(0, 1000 + i) + "x" + draft.slice(1000 + i);
      await j.putList([entry(draft)]);
    }
    expect(store.written[0]).toBeGreaterThan(2 * base.length);
    expect(Math.max(...store.written.slice(1))).toBeLessThan(200);
    // Read by another page's log, as the next start does.
    const reader = new JournalLog(store);
    expect(await reader.get(KEY)).toBe(JSON.stringify([entry(draft)]));
    expect(await reader.keys()).toEqual([KEY]);
  });

  it("keeps the last list through whole texts, failed writes, texts given as they are and deletions", async () => {
    const store = new MemoryLogStore();
    const j = journal(store, 3);
    let seed = 11;
    const random = (n: number) => (seed = (seed * 16807) % 2147483647) % n;
    let draft = base;
    let expected: string | undefined;
    for (let step = 0; step < 150; step++) {
      const roll = random(20);
      if (roll === 0) {
        await j.log.delete(KEY);
        expected = undefined;
      } else if (roll === 1) {
        const text = JSON.stringify([entry(draft, { error: "as local storage has it" })]);
        await j.log.putText(KEY, text);
        expected = text;
      } else {
        const at = random(draft.length);
        draft = draft.slice(0, at) + ["a", "", "中文\n"][random(3)] + draft.slice(at + random(3));
        const items = random(4) ? [entry(draft)] : [entry(draft), { path: "W/b", base: "short", draft: "shorter", saving: true }];
        store.failing = roll === 2;
        try {
          await j.putList(items);
          expected = JSON.stringify(items);
        } catch {
          // The record stays what it was.
        }
        store.failing = false;
      }
      expect(await new JournalLog(store).get(KEY)).toBe(expected);
    }
  });
});
