// The recovery mirror: each window keeps its unsaved drafts in the shared local storage under its
// own key, so they survive a crash or an unanswered close. Keys of windows that are gone hold
// orphan drafts that any window can recover. Every write goes to the journal too (journal.ts),
// which is on disk at once where local storage lags by about a second.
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
