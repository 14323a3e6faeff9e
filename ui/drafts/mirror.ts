// The recovery mirror: each window keeps its unsaved drafts in the shared local storage under its
// own key, so they survive a crash or an unanswered close. Keys of windows that are gone hold
// orphan drafts that any window can recover. Every write goes to the journal too (journal.ts),
// which is on disk at once where local storage lags by about a second.
//
// A window writes its key through a `MirrorWriter`: every change goes to the journal at once, and
// local storage gets the list once the text has rested, since writing megabytes there blocks the
// page for tens of milliseconds (hundreds on a busy machine) and would do so on every keystroke
// of a long note. The journal is never behind local storage, so a crash loses nothing the journal
// took: while its writes succeed, local storage waits for a pause however long the typing goes
// on; once one has failed, local storage is written at least every MIRROR_MAX_WAIT_MS; without a
// usable journal every change goes to local storage at once.
import type { DraftEntry } from "./DraftStore";
import type { DraftJournal } from "./journal";
import type { ListItem } from "./journalLists";
import { whenIdle } from "./idle";

const MIRROR_PREFIX = "quorinnote-editor.drafts.";

export const mirrorKey = (windowLabel: string) => MIRROR_PREFIX + windowLabel;

export interface OrphanDraft extends DraftEntry {
  storageKey: string;
}

export function localStore(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Writes the list under the key; lets a full or refused storage throw to the caller. */
export function writeMirror(storage: Storage | null, key: string, entries: readonly DraftEntry[], journal: DraftJournal): void {
  if (!storage) return;
  const text = JSON.stringify(entries);
  storage.setItem(key, text);
  journal.write(key, text); // only what local storage took: the journal never runs ahead of it
}

/** Local storage gets the text this long after the last change... */
export const MIRROR_REST_MS = 1000;
/** ...and, once a journal write has failed, never later than this after the first change it has
 *  not taken, while typing goes on. */
export const MIRROR_MAX_WAIT_MS = 5000;
/** Once due, the write waits for the page to be idle, at most this long. */
const IDLE_LIMIT_MS = 1000;

/** The entry as it is now, without its empty fields: what its JSON holds. */
function itemOf(entry: DraftEntry): ListItem {
  const item: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(entry)) if (value !== undefined) item[name] = value;
  return item;
}

function sameList(a: readonly ListItem[], b: readonly ListItem[] | null): boolean {
  if (!b || a.length !== b.length) return false;
  return a.every((item, i) => {
    const other = b[i];
    const names = Object.keys(item);
    return names.length === Object.keys(other).length && names.every((name) => item[name] === other[name]);
  });
}

/**
 * The writer of one window's mirror key. `write` takes every change of the window's unsaved
 * list; `flush` puts what local storage has not taken yet there now (closing, hiding the page).
 * A deferred write that local storage refuses is handed to `onFailure`.
 */
export class MirrorWriter {
  /** The list last handed to the journal and not yet to local storage. */
  private pending: readonly ListItem[] | null = null;
  private written: readonly ListItem[] | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private cancelIdle: (() => void) | null = null;
  private firstPendingAt = 0;
  /** How long the last write to local storage took, in milliseconds. */
  private cost = 0;
  onFailure: (error: unknown) => void = () => {};

  constructor(
    private readonly storage: Storage | null,
    private readonly key: string,
    private readonly journal: DraftJournal,
    private readonly restMs = MIRROR_REST_MS,
    private readonly maxWaitMs = MIRROR_MAX_WAIT_MS,
  ) {}

  /** Takes the window's unsaved list; throws when local storage, written at once, refuses it. */
  write(entries: readonly DraftEntry[]): void {
    if (!this.storage) return;
    // The entries change in place: the journal and local storage get them as they are now.
    const items = entries.map(itemOf);
    if (sameList(items, this.pending ?? this.written)) return;
    if (!this.journal.usable) {
      this.cancel();
      this.commit(items);
      return;
    }
    this.journal.write(this.key, items);
    const now = Date.now();
    if (this.pending === null) this.firstPendingAt = now;
    this.pending = items;
    this.stopWaiting();
    // A healthy journal holds every change on disk: local storage can wait for the typing to rest.
    const delay = this.journal.healthy ? this.restMs : Math.max(0, Math.min(this.restMs, this.firstPendingAt + this.maxWaitMs - now));
    this.timer = setTimeout(() => {
      this.timer = null;
      // Writing megabytes to local storage blocks the page: never inside a keystroke, and in an
      // idle period with room for it.
      this.cancelIdle = whenIdle(
        () => {
          this.cancelIdle = null;
          try {
            this.flush();
          } catch (e) {
            this.onFailure(e);
          }
        },
        IDLE_LIMIT_MS,
        this.cost,
      );
    }, delay);
  }

  /** Writes what local storage has not taken yet; throws when it refuses. */
  flush(): void {
    const items = this.pending;
    this.cancel();
    if (items !== null) this.commit(items);
  }

  private stopWaiting(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.cancelIdle?.();
    this.cancelIdle = null;
  }

  private cancel(): void {
    this.stopWaiting();
    this.pending = null;
  }

  private commit(items: readonly ListItem[]): void {
    const start = Date.now();
    this.storage!.setItem(this.key, JSON.stringify(items));
    this.cost = Date.now() - start;
    this.written = items;
    // The same list again: the journal only restarts its wait for local storage to reach the disk.
    this.journal.write(this.key, items);
  }
}

/**
 * After a crash, local storage may lack the last second of writes that the journal kept: puts the
 * journal's text back under the given keys (or every key that passes the test), where it differs.
 * Only for keys no live window writes, since such a window's own text is newer than any record.
 */
export async function restoreFromJournal(
  storage: Storage | null,
  keys: readonly string[] | ((key: string) => boolean),
  journal: DraftJournal,
): Promise<string[]> {
  if (!storage || !journal.usable) return [];
  let records: Map<string, string>;
  if (typeof keys === "function") {
    records = await journal.records((k) => k.startsWith(MIRROR_PREFIX) && keys(k));
  } else {
    records = new Map();
    for (const key of keys) {
      const value = await journal.read(key);
      if (value !== undefined) records.set(key, value);
    }
  }
  const restored: string[] = [];
  for (const [key, value] of records) {
    try {
      if (storage.getItem(key) === value) continue;
      storage.setItem(key, value);
      restored.push(key);
    } catch {
      // A full or refused storage keeps what it had; the journal's record stays for the next try.
    }
  }
  return restored;
}

/** The stored list of a key, or null when it is absent or does not parse as a list. */
export function readMirror(storage: Storage | null, key: string): unknown[] | null {
  if (!storage) return null;
  try {
    const raw = storage.getItem(key);
    if (raw === null) return null;
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

function isUnsavedItem(item: unknown): item is DraftEntry {
  if (!item || typeof item !== "object") return false;
  const e = item as Partial<DraftEntry>;
  return typeof e.path === "string" && typeof e.draft === "string" && e.draft !== e.base;
}

/** Drafts under every mirror key that no open window owns, in storage order, then stored order. */
export function scanOrphans(storage: Storage | null, liveKeys: ReadonlySet<string>): OrphanDraft[] {
  if (!storage) return [];
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null && key.startsWith(MIRROR_PREFIX) && !liveKeys.has(key)) keys.push(key);
  }
  const orphans: OrphanDraft[] = [];
  for (const key of keys) {
    for (const item of readMirror(storage, key) ?? []) {
      if (isUnsavedItem(item)) orphans.push({ ...item, storageKey: key });
    }
  }
  return orphans;
}

/** Removes a recovered draft from its key; the key stays, possibly as "[]". */
export function removeOrphan(storage: Storage | null, orphan: OrphanDraft, journal: DraftJournal): void {
  if (!storage) return;
  const remaining = (readMirror(storage, orphan.storageKey) ?? []).filter(
    (item) => !(isUnsavedItem(item) && item.path === orphan.path && item.draft === orphan.draft),
  ) as DraftEntry[];
  writeMirror(storage, orphan.storageKey, remaining, journal);
}
