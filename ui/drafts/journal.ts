// A second, immediately durable copy of the draft mirror. The web view writes local storage to
// disk only about a second after a change, so a crash inside that second would lose the last
// typing; an IndexedDB transaction is on disk when it completes (a few milliseconds). Local
// storage stays the mirror every reader uses: the journal only holds the same text, per mirror
// key, for the first start after a crash to put back.
//
// Invariants:
// - a record is the exact string last written to local storage under its key, or absent; a
//   record that may be older than local storage is deleted (a failed write, a journal given up),
//   so a stale copy can never replace newer text;
// - a record is deleted again once local storage has surely reached the disk (SETTLE_MS after
//   the last write), so the journal only covers the moment it is needed for;
// - at most one operation per key is in flight; while one is, only the latest value waits, so
//   typing never queues a transaction per keystroke;
// - without IndexedDB (unit tests, a refused database) every call is a no-op, never an error.

import { whenIdle } from "./idle";
import { JournalLog, type LogStore } from "./journalLog";
import { ListReceiver, ListSender, type JournalValue, type ListItem, type WireList } from "./journalLists";

/** The storage the journal keeps its records in (IndexedDB in the page, a map in tests). A put
 *  takes the record's text or the list it is the JSON of. */
export interface JournalBackend {
  get(key: string): Promise<string | undefined>;
  put(key: string, value: JournalValue): Promise<void>;
  delete(key: string): Promise<void>;
  keys(): Promise<string[]>;
}

/** Local storage reaches the disk within about 1 s of a write (5 s without the shell's flag). */
export const SETTLE_MS = 10_000;
/** A read at start-up never holds the page longer than this. */
const READ_TIMEOUT_MS = 1500;
/** A list waits at most this long for an idle period before it goes. */
const LIST_IDLE_LIMIT_MS = 100;
/** The page's journal puts a window's list at most this often. */
export const LIST_PACE_MS = 100;
/** A list holding a text at least this long waits for its pace and an idle period. */
const PACED_TEXT_CHARS = 64 * 1024;
const holdsLongText = (list: readonly ListItem[]) =>
  list.some((item) => Object.values(item).some((v) => typeof v === "string" && v.length >= PACED_TEXT_CHARS));

/** Failures without a successful write between them after which the journal is given up. */
const MAX_FAILURES = 3;

type Op = { kind: "put"; value: JournalValue } | { kind: "delete" };

interface Slot {
  next: Op | null;
  running: Promise<void> | null;
  settle: ReturnType<typeof setTimeout> | null;
  /** The record as the last successful put left it. */
  stored: JournalValue | null;
  /** When the last put of a list began (Date.now()). */
  listPutAt: number;
}

export class DraftJournal {
  private backendPromise: Promise<JournalBackend | null> | null = null;
  private readonly slots = new Map<string, Slot>();
  private readonly written = new Set<string>();
  private failures = 0;
  private disabled = false;

  /** `reader` answers the reads until this journal first writes: a journal that only reads at
   *  a page's start then needs no connection (nor worker) of its own. */
  constructor(
    private readonly open: (() => Promise<JournalBackend>) | null,
    private readonly settleMs = SETTLE_MS,
    private readonly reader: DraftJournal | null = null,
    private readonly paceMs = 0,
  ) {
    if (!open) this.disabled = true;
  }

  get usable(): boolean {
    return !this.disabled;
  }

  /** Usable, and no write has failed since the last one that worked: what it took is on disk. */
  get healthy(): boolean {
    return !this.disabled && this.failures === 0;
  }

  /** Keeps the value as the key's record; returns at once. The record already holding it only
   *  waits for local storage to settle again, from now. A list is kept as its JSON. */
  write(key: string, value: JournalValue): void {
    if (this.disabled) return;
    this.written.add(key);
    const slot = this.slots.get(key);
    if (slot && !slot.running && !slot.next && slot.stored === value && slot.settle !== null) {
      clearTimeout(slot.settle);
      this.settleLater(key, slot);
      return;
    }
    this.schedule(key, { kind: "put", value });
  }

  /** The key's record, or undefined when there is none, the journal fails or is too slow. */
  async read(key: string, timeoutMs = READ_TIMEOUT_MS): Promise<string | undefined> {
    if (this.readsThroughReader()) return this.reader!.read(key, timeoutMs);
    return this.withBackend(timeoutMs, (b) => b.get(key), undefined);
  }

  /** Every record whose key passes the test, read under one time limit. */
  async records(test: (key: string) => boolean, timeoutMs = READ_TIMEOUT_MS): Promise<Map<string, string>> {
    if (this.readsThroughReader()) return this.reader!.records(test, timeoutMs);
    return this.withBackend(
      timeoutMs,
      async (b) => {
        const found = new Map<string, string>();
        for (const key of (await b.keys()).filter(test)) {
          const value = await b.get(key);
          if (value !== undefined) found.set(key, value);
        }
        return found;
      },
      new Map(),
    );
  }

  /** Resolves when no operation is in flight or waiting (the settling deletions aside). */
  async settled(): Promise<void> {
    for (;;) {
      const running = [...this.slots.values()].map((s) => s.running).filter((r): r is Promise<void> => r !== null);
      if (running.length === 0) return;
      await Promise.all(running);
    }
  }

  // Once this journal has a backend, its own writes may still be in flight there: reads follow them.
  private readsThroughReader(): boolean {
    return !this.disabled && this.backendPromise === null && this.reader !== null && this.reader.usable;
  }

  private backend(): Promise<JournalBackend | null> {
    if (!this.backendPromise) {
      this.backendPromise = (this.open ? this.open() : Promise.resolve(null)).catch(() => {
        this.giveUp();
        return null;
      });
    }
    return this.backendPromise;
  }

  private async withBackend<T>(timeoutMs: number, task: (b: JournalBackend) => Promise<T>, fallback: T): Promise<T> {
    if (this.disabled) return fallback;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<T>((resolve) => {
      timer = setTimeout(() => resolve(fallback), timeoutMs);
    });
    const work = (async () => {
      const b = await this.backend();
      if (!b) return fallback;
      try {
        return await task(b);
      } catch {
        this.failed();
        return fallback;
      }
    })();
    try {
      return await Promise.race([work, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  private slot(key: string): Slot {
    let slot = this.slots.get(key);
    if (!slot) {
      slot = { next: null, running: null, settle: null, stored: null, listPutAt: -Infinity };
      this.slots.set(key, slot);
    }
    return slot;
  }

  private schedule(key: string, op: Op): void {
    const slot = this.slot(key);
    if (slot.settle !== null) {
      clearTimeout(slot.settle);
      slot.settle = null;
    }
    slot.next = op;
    this.kick(key, slot);
  }

  private kick(key: string, slot: Slot): void {
    if (slot.running) return;
    slot.running = this.drain(key, slot).then((last) => {
      slot.running = null;
      if (slot.next)
        this.kick(key, slot); // arrived as the run ended
      else if (last === "put" && !this.disabled) this.settleLater(key, slot);
      else this.slots.delete(key);
    });
  }

  /** Runs the key's operations until none waits; returns the kind of the last one that succeeded. */
  private async drain(key: string, slot: Slot): Promise<Op["kind"] | null> {
    let last: Op["kind"] | null = null;
    for (let op = slot.next; op; op = slot.next) {
      if (op.kind === "put" && typeof op.value !== "string" && holdsLongText(op.value)) {
        // Each put of a long note's list costs its database megabytes, while the typing goes on:
        // one goes at most every paceMs, with the latest list. Its long texts are read as it goes
        // (compared with the last one sent), so it goes in an idle period, not between a key and
        // its frame. A newer value that comes meanwhile goes instead. A list of short notes costs
        // little and goes at once, so a crash loses none of its keys.
        const wait = slot.listPutAt + this.paceMs - Date.now();
        if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
        await new Promise<void>((resolve) => whenIdle(resolve, LIST_IDLE_LIMIT_MS));
        op = slot.next!;
        slot.listPutAt = Date.now();
      }
      slot.next = null;
      const b = await this.backend();
      if (!b) return null;
      if (op.kind === "put" && this.disabled) continue;
      try {
        if (op.kind === "put") {
          slot.stored = null;
          await b.put(key, op.value);
          slot.stored = op.value;
          this.failures = 0; // a delete that works does not make a failing journal useful again
        } else {
          slot.stored = null;
          await b.delete(key);
        }
        last = op.kind;
      } catch {
        last = null;
        slot.stored = null;
        this.failed();
        // The record may now be older than local storage: it must not outlive this failure.
        if (op.kind === "put" && slot.next === null) slot.next = { kind: "delete" };
      }
    }
    return last;
  }

  private settleLater(key: string, slot: Slot): void {
    slot.settle = setTimeout(() => {
      slot.settle = null;
      this.written.delete(key);
      this.schedule(key, { kind: "delete" });
    }, this.settleMs);
  }

  private failed(): void {
    this.failures += 1;
    if (this.failures >= MAX_FAILURES) this.giveUp();
  }

  /** Stops writing for the session; what this page wrote is deleted while that still works. */
  private giveUp(): void {
    if (this.disabled) return;
    this.disabled = true;
    for (const key of this.written) {
      const slot = this.slot(key);
      if (slot.settle !== null) clearTimeout(slot.settle);
      slot.settle = null;
      slot.next = { kind: "delete" };
      this.kick(key, slot);
    }
    this.written.clear();
  }
}

const DB_NAME = "quorinnote-editor";
const STORE = "drafts";

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error("IndexedDB request failed"));
  });
}

/** The journal's database: one store of records keyed by mirror key, each with the changes
 *  that follow it (journalLog.ts). */
async function openIndexedDbLog(factory: IDBFactory): Promise<JournalLog> {
  let db: IDBDatabase | null = null;
  const connect = async (): Promise<IDBDatabase> => {
    if (db) return db;
    const opening = factory.open(DB_NAME, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
    const opened = await request(opening);
    // Another page upgrading the database, or the engine closing it: reconnect on the next call.
    opened.onversionchange = () => {
      opened.close();
      db = null;
    };
    opened.onclose = () => {
      db = null;
    };
    db = opened;
    return opened;
  };

  /** Runs the requests `body` makes in one transaction; the value of the last one. */
  async function run<T>(mode: IDBTransactionMode, body: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const connection = await connect();
    // Strict: the engine flushes the write to disk before it reports the transaction complete.
    const tx = connection.transaction(STORE, mode, { durability: "strict" });
    const result = request(body(tx.objectStore(STORE)));
    const done = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
      tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
    });
    tx.commit?.();
    const [value] = await Promise.all([result, done]);
    return value;
  }

  const store: LogStore = {
    get: (key) => run("readonly", (s) => s.get(key)),
    range: (from, to) => run("readonly", (s) => s.getAll(IDBKeyRange.bound(from, to, false, true))),
    keys: async () => (await run("readonly", (s) => s.getAllKeys())).filter((k): k is string => typeof k === "string"),
    write: async (puts, deletes) => {
      await run("readwrite", (s) => {
        const requests: IDBRequest[] = [];
        for (const [key, value] of puts) requests.push(s.put(value, key));
        for (const d of deletes) requests.push(s.delete(typeof d === "string" ? d : IDBKeyRange.bound(d[0], d[1], false, true)));
        return requests[requests.length - 1];
      });
    },
  };
  await connect();
  return new JournalLog(store);
}

/** The journal's database as the page reads and writes it without a worker. */
async function openIndexedDbJournal(factory: IDBFactory): Promise<JournalBackend> {
  const log = await openIndexedDbLog(factory);
  return {
    get: (key) => log.get(key),
    put: async (key, value) => {
      try {
        await (typeof value === "string" ? log.putText(key, value) : log.putList(key, value, null));
      } catch (e) {
        log.failed(key);
        throw e;
      }
    },
    delete: (key) => log.delete(key),
    keys: () => log.keys(),
  };
}

function pageIndexedDb(): IDBFactory | null {
  try {
    return globalThis.indexedDB ?? null;
  } catch {
    return null;
  }
}

type JournalOp = "open" | "get" | "put" | "delete" | "keys";
interface JournalRequest {
  id: number;
  op: JournalOp;
  key?: string;
  /** A put's value: its text, or the changes of its list (see journalLists.ts). */
  text?: string;
  list?: WireList;
}
interface JournalReply {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: string;
}

/** A worker's side of the journal: opens the database on the first request and answers each. */
export function serveJournal(
  scope: { onmessage: ((e: MessageEvent<JournalRequest>) => void) | null; postMessage(reply: JournalReply): void },
  factory: IDBFactory,
): void {
  let opened: Promise<JournalLog> | null = null;
  const lists = new ListReceiver();
  scope.onmessage = async ({ data: { id, op, key = "", text, list } }) => {
    try {
      // Lists are built in the order they came, before anything waits.
      const changes = op === "put" && text === undefined && lists.holds(key) ? (list ?? []) : null;
      const items = op === "put" && text === undefined ? lists.decode(key, list ?? []) : null;
      opened ??= openIndexedDbLog(factory);
      const log = await opened;
      let result: unknown;
      if (op === "get") result = await log.get(key);
      else if (op === "put") await (items ? log.putList(key, items, changes) : log.putText(key, text ?? ""));
      else if (op === "delete") await log.delete(key);
      else if (op === "keys") result = await log.keys();
      scope.postMessage({ id, ok: true, value: result });
    } catch (e) {
      if (op === "open") opened = null;
      if (op === "put") {
        lists.forget(key);
        void opened?.then(
          (log) => log.failed(key),
          () => {},
        );
      }
      scope.postMessage({ id, ok: false, error: e instanceof Error ? e.message : String(e) });
    }
  };
}

/**
 * The journal's database behind a worker. Copying a long list into IndexedDB costs the calling
 * thread tens of milliseconds, and even handing a long string to a worker costs milliseconds
 * (encoding it as UTF-8 costs more): a list goes as its changes, which the worker applies.
 */
export async function workerJournalBackend(worker: Worker): Promise<JournalBackend> {
  let next = 0;
  const waiting = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  worker.onmessage = ({ data }: MessageEvent<JournalReply>) => {
    const call = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.ok) call?.resolve(data.value);
    else call?.reject(new Error(data.error ?? "journal worker failed"));
  };
  worker.onerror = (e) => {
    e.preventDefault();
    for (const call of waiting.values()) call.reject(new Error("journal worker failed: " + e.message));
    waiting.clear();
  };
  const lists = new ListSender();
  const call = (op: JournalOp, key?: string, value?: JournalValue) =>
    new Promise<unknown>((resolve, reject) => {
      const id = ++next;
      waiting.set(id, { resolve, reject });
      const request: JournalRequest = { id, op, key };
      if (typeof value === "string") request.text = value;
      else if (value !== undefined) request.list = lists.encode(key!, value);
      worker.postMessage(request);
    });
  try {
    await call("open");
  } catch (e) {
    worker.terminate();
    throw e;
  }
  return {
    get: async (key) => {
      const value = await call("get", key);
      return typeof value === "string" ? value : undefined;
    },
    put: async (key, value) => {
      try {
        await call("put", key, value);
      } catch (e) {
        lists.forget(key);
        throw e;
      }
    },
    delete: async (key) => void (await call("delete", key)),
    keys: async () => ((await call("keys")) as unknown[]).filter((k): k is string => typeof k === "string"),
  };
}

/** A reader of the journal's records over the page's own connection, for the page's start: it
 *  needs neither a worker thread nor its script, which would wait behind the frame's scripts. */
export function startJournalReader(): DraftJournal {
  const factory = pageIndexedDb();
  return new DraftJournal(factory ? () => openIndexedDbJournal(factory) : null);
}

/** The page's journal; a no-op where there is no IndexedDB. Made once, at the page's start.
 *  The database is written from a worker, or from the page where a worker does not start. */
export function createPageJournal(reader: DraftJournal | null = null): DraftJournal {
  const factory = pageIndexedDb();
  if (!factory) return new DraftJournal(null);
  return new DraftJournal(
    async () => {
      try {
        return await workerJournalBackend(new Worker(new URL("./journalWorker.ts", import.meta.url), { type: "module" }));
      } catch {
        return openIndexedDbJournal(factory);
      }
    },
    SETTLE_MS,
    reader,
    LIST_PACE_MS,
  );
}
