// Test doubles: an in-memory back end with the note commands' real rules and a slow, faultable
// transport, an in-memory Web Storage and an in-memory journal storage.
import type { DraftTransport } from "../drafts/DraftStore";
import type { JournalBackend } from "../drafts/journal";
import { journalText, type JournalValue } from "../drafts/journalLists";
import type { ChangedNotebook, ListingChanges, NotebookNode, NoteSummary } from "../records/backend";

export const CONFLICT = "CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖";
export const MISSING = "笔记不存在或已移到回收站";

export interface WriteCall {
  path: string;
  content: string;
  expectedContent: string;
}

export class FakeLibrary implements DraftTransport {
  files = new Map<string, string>();
  writes: WriteCall[] = [];
  /** Milliseconds a write waits before it reaches the disk (fake timers or real ones). */
  writeDelay = 0;
  readDelay = 0;
  failNextWrite: string | null = null;
  private writing = new Set<string>();

  constructor(files: Record<string, string> = {}) {
    for (const [p, t] of Object.entries(files)) this.files.set(p, t);
  }

  async read(path: string): Promise<string> {
    if (this.readDelay) await sleep(this.readDelay);
    const text = this.files.get(path);
    if (text === undefined) throw MISSING;
    return text;
  }

  async write(path: string, content: string, expectedContent: string): Promise<null> {
    if (this.writing.has(path)) throw new Error(`overlapping writes of ${path}`);
    this.writing.add(path);
    this.writes.push({ path, content, expectedContent });
    try {
      if (this.writeDelay) await sleep(this.writeDelay);
      if (this.failNextWrite !== null) {
        const failure = this.failNextWrite;
        this.failNextWrite = null;
        throw failure;
      }
      const disk = this.files.get(path);
      if (disk === undefined) throw MISSING;
      if (disk === content) return null;
      if (disk !== expectedContent) throw CONFLICT;
      this.files.set(path, content);
      return null;
    } finally {
      this.writing.delete(path);
    }
  }
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class MemoryStorage implements Storage {
  private data = new Map<string, string>();
  /** When set, setItem throws this (a full or refused storage). */
  refuse: Error | null = null;
  get length() {
    return this.data.size;
  }
  clear() {
    this.data.clear();
  }
  getItem(key: string) {
    return this.data.get(key) ?? null;
  }
  key(index: number) {
    return [...this.data.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.data.delete(key);
  }
  setItem(key: string, value: string) {
    if (this.refuse) throw this.refuse;
    this.data.set(key, String(value));
  }
}

/** Installs a storage as globalThis.localStorage for one test; returns the undo. */
export function installStorage(storage: Storage): () => void {
  const original = Object.getOwnPropertyDescriptor(globalThis, "localStorage");
  Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true, writable: true });
  return () => {
    if (original) Object.defineProperty(globalThis, "localStorage", original);
    else delete (globalThis as { localStorage?: Storage }).localStorage;
  };
}

/** An in-memory journal storage that refuses overlapping writes of a key and can fail or stall. */
export class MemoryJournal implements JournalBackend {
  records = new Map<string, string>();
  ops: string[] = [];
  /** Milliseconds every operation takes. */
  delay = 0;
  /** Operations of these kinds fail while set. */
  failing = new Set<"get" | "put" | "delete" | "keys">();
  /** get and keys never answer while set. */
  stalled = false;
  private busy = new Set<string>();

  private async op<T>(kind: "get" | "put" | "delete" | "keys", key: string, body: () => T): Promise<T> {
    const writes = kind === "put" || kind === "delete";
    if (writes && this.busy.has(key)) throw new Error(`overlapping journal writes of ${key}`);
    if (writes) this.busy.add(key);
    try {
      this.ops.push(kind === "keys" ? "keys" : `${kind} ${key}`);
      if (this.stalled && (kind === "get" || kind === "keys")) await new Promise(() => {});
      if (this.delay) await sleep(this.delay);
      if (this.failing.has(kind)) throw new Error(`journal ${kind} refused`);
      return body();
    } finally {
      if (writes) this.busy.delete(key);
    }
  }
  get(key: string) {
    return this.op("get", key, () => this.records.get(key));
  }
  put(key: string, value: JournalValue) {
    return this.op("put", key, () => void this.records.set(key, journalText(value)));
  }
  delete(key: string) {
    return this.op("delete", key, () => void this.records.delete(key));
  }
  keys() {
    return this.op("keys", "", () => [...this.records.keys()]);
  }
}

/** A listed note and notebook, named by their library paths. */
export const testNote = (id: string): NoteSummary => ({
  id,
  title: id.slice(id.lastIndexOf("/") + 1),
  notebookPath: id.slice(0, id.lastIndexOf("/")),
  icon: "document",
  colorHex: null,
  createdAt: null,
  modifiedAt: "2026-01-01T00:00:00+00:00",
});
export const testNotebook = (id: string, notes: string[], children: NotebookNode[] = []): NotebookNode => ({
  id,
  name: id.slice(id.lastIndexOf("/") + 1),
  parentPath: id.includes("/") ? id.slice(0, id.lastIndexOf("/")) : null,
  icon: "folder.fill",
  colorHex: null,
  notes: notes.map((n) => testNote(`${id}/${n}`)),
  children,
});

/** The answer of list_notebooks with changesSince for a tree: every notebook (`full`), or only
 *  those named. */
export function listingChanges(tree: NotebookNode[], { version = "1.1", only }: { version?: string; only?: string[] } = {}): ListingChanges {
  const notebooks: ChangedNotebook[] = [];
  const flatten = (list: NotebookNode[]) => {
    for (const { children, ...fields } of list) {
      if (!only || only.includes(fields.id)) notebooks.push({ ...structuredClone(fields), children: children.map((c) => c.id) });
      flatten(children);
    }
  };
  flatten(tree);
  return { version, full: !only, top: tree.map((nb) => nb.id), notebooks };
}
