// The recovery mirror: each window keeps its unsaved drafts in the shared local storage under its
// own key, so they survive a crash or an unanswered close. Keys of windows that are gone hold
// orphan drafts that any window can recover.
import type { DraftEntry } from "./DraftStore";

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
export function writeMirror(storage: Storage | null, key: string, entries: readonly DraftEntry[]): void {
  if (!storage) return;
  storage.setItem(key, JSON.stringify(entries));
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
export function removeOrphan(storage: Storage | null, orphan: OrphanDraft): void {
  if (!storage) return;
  const remaining = (readMirror(storage, orphan.storageKey) ?? []).filter(
    (item) => !(isUnsavedItem(item) && item.path === orphan.path && item.draft === orphan.draft),
  );
  storage.setItem(orphan.storageKey, JSON.stringify(remaining));
}
