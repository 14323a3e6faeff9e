// The recovery mirror: each window keeps its unsaved drafts in the shared local storage under its
// own key, so they survive a crash or an unanswered close. Keys of windows that are gone hold
// orphan drafts that any window can recover. Every write goes to the journal too (journal.ts),
// which is on disk at once where local storage lags by about a second.
//
// A window writes its key through a `MirrorWriter`: every change goes to the journal at once, and
// local storage gets the list once the text has rested, since writing megabytes there blocks the
// page for tens of milliseconds and would do so on every keystroke of a long note. The journal is
// never behind local storage, so a crash loses nothing the journal took; without a usable journal
// every change goes to local storage at once.
import type { DraftEntry } from "./DraftStore";
import type { DraftJournal } from "./journal";

export const MIRROR_PREFIX = "quorinnote-editor.drafts.";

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
export function writeMirror(
  storage: Storage | null,
  key: string,
  entries: readonly DraftEntry[],
  journal: DraftJournal,
): void {
  if (!storage) return;
  const text = JSON.stringify(entries);
  storage.setItem(key, text);
  journal.write(key, text); // only what local storage took: the journal never runs ahead of it
}

/** Local storage gets the text this long after the last change... */
export const MIRROR_REST_MS = 1000;
/** ...and never later than this after the first change it has not taken, while typing goes on. */
export const MIRROR_MAX_WAIT_MS = 5000;

/** Strings at least this long are serialised once per value, not on every write. */
const CACHED_LENGTH = 4096;

/**
 * The writer of one window's mirror key. `write` takes every change of the window's unsaved
 * list; `flush` puts what local storage has not taken yet there now (closing, hiding the page).
 * A deferred write that local storage refuses is handed to `onFailure`.
 */
export class MirrorWriter {
  /** The list's text last handed to the journal and not yet to local storage. */
  private pending: string | null = null;
  private written: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private firstPendingAt = 0;
  private readonly serialised = new Map<string, { value: string; json: string }>();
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
    const text = this.serialise(entries);
    if (text === (this.pending ?? this.written)) return;
    if (!this.journal.usable) {
      this.cancel();
      this.commit(text);
      return;
    }
    this.journal.write(this.key, text);
    const now = Date.now();
    if (this.pending === null) this.firstPendingAt = now;
    this.pending = text;
    if (this.timer !== null) clearTimeout(this.timer);
    const delay = Math.max(0, Math.min(this.restMs, this.firstPendingAt + this.maxWaitMs - now));
    this.timer = setTimeout(() => {
      this.timer = null;
      try {
        this.flush();
      } catch (e) {
        this.onFailure(e);
      }
    }, delay);
  }

  /** Writes what local storage has not taken yet; throws when it refuses. */
  flush(): void {
    const text = this.pending;
    this.cancel();
    if (text !== null) this.commit(text);
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  private commit(text: string): void {
    this.storage!.setItem(this.key, text);
    this.written = text;
    // The same text again: the journal only restarts its wait for local storage to reach the disk.
    this.journal.write(this.key, text);
  }

  /** JSON.stringify of the list, with each long string's JSON kept while the string stays. */
  private serialise(entries: readonly DraftEntry[]): string {
    const used = new Set<string>();
    const items = entries.map((entry) => {
      const fields: string[] = [];
      for (const [name, value] of Object.entries(entry)) {
        if (value === undefined) continue;
        let json: string;
        if (typeof value === "string" && value.length >= CACHED_LENGTH) {
          const slot = entry.path + "\0" + name;
          used.add(slot);
          const known = this.serialised.get(slot);
          if (known && known.value === value) json = known.json;
          else {
            json = JSON.stringify(value);
            this.serialised.set(slot, { value, json });
          }
        } else json = JSON.stringify(value);
        fields.push(JSON.stringify(name) + ":" + json);
      }
      return "{" + fields.join(",") + "}";
    });
    for (const slot of [...this.serialised.keys()]) if (!used.has(slot)) this.serialised.delete(slot);
    return "[" + items.join(",") + "]";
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
