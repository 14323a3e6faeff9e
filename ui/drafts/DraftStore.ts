// The window's one owner of note text. For every open note it keeps the text last known to be on
// disk (`base`) and the text being edited (`draft`). Invariants:
// - a write always sends `base` as expectedContent, so the back end refuses to overwrite a change
//   this window has not seen; conflicts are never resolved here;
// - at most one save run per path; edits made while a write is under way are written by the
//   next pass of the same run, with the text just written as expectedContent;
// - every change goes to the recovery mirror at once (the mirror decides how it keeps it), so a
//   crash loses no typing.
import { errorMessage } from "../i18n/translate";
import { setTitleLine } from "../rules/titles";
import { lastSegment } from "../rules/paths";
import type { PathChange } from "../records/backend";
import { PendingEdits } from "./pendingEdits";

export interface DraftEntry {
  path: string;
  base: string;
  draft: string;
  saving: boolean;
  error?: string;
  external?: string;
  missing?: boolean;
  dismissedError?: string;
}

export interface DraftTransport {
  read(path: string): Promise<string>;
  write(path: string, content: string, expectedContent: string): Promise<unknown>;
}

/** Receives the entries with unsaved edits; throws when they cannot be kept. `flush` hands on
 *  anything it holds back, before the window closes. */
type DraftPersist = ((unsaved: DraftEntry[]) => void) & { flush?: () => void };

const NOTE_MISSING = "笔记不存在或已移到回收站";
const READ_FAILED_PREFIX = "无法读取笔记：";
export const MIRROR_FAILED_PREFIX = "草稿恢复缓存写入失败：";
export const EXTERNAL_CONFLICT = "CONFLICT: 检测到外部修改，你的编辑仍保留在草稿中";
export const RECOVERED_NOTICE = "发现上次未保存的草稿";
export const NOT_LOADED = "笔记尚未加载，不能保存";

const isDirty = (e: DraftEntry) => e.draft !== e.base;
const CONFLICT_MARK = "CONFLICT:";

/** The draft cannot be written to its note until the user acts: the note is gone, or the disk
 *  holds another text. The draft stays in the store and its problem in the panel. */
export const waitsForUser = (e: Readonly<DraftEntry>) => e.missing === true || e.external !== undefined || (e.error?.includes(CONFLICT_MARK) ?? false);

export class DraftStore {
  private readonly documents = new Map<string, DraftEntry>();
  private readonly queues = new Map<string, Promise<void>>();
  private readonly listeners = new Set<() => void>();
  private version = 0;
  private readonly pending = new PendingEdits();

  constructor(
    private readonly transport: DraftTransport,
    private readonly persist: DraftPersist = () => {},
  ) {}

  /** Registers an editor's flush of text not yet handed over; returns the function that unregisters it. */
  addPendingEdits(flush: () => void): () => void {
    return this.pending.add(flush);
  }

  /** Hands every editor's pending text over now. */
  flushPendingEdits(): void {
    this.pending.flush();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  snapshot(): number {
    return this.version;
  }

  /** The entry of a path, for display; callers must not change it. */
  get(path: string): Readonly<DraftEntry> | undefined {
    return this.documents.get(path);
  }

  /** Every entry in store order, for display. */
  entries(): ReadonlyArray<Readonly<DraftEntry>> {
    return [...this.documents.values()];
  }

  isSaving(path: string): boolean {
    return this.queues.has(path);
  }

  private changed(): void {
    this.version += 1;
    const unsaved = [...this.documents.values()].filter(isDirty);
    try {
      this.persist(unsaved);
    } catch (e) {
      this.markMirrorFailed(unsaved, e);
    }
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private markMirrorFailed(unsaved: DraftEntry[], e: unknown): void {
    const notice = MIRROR_FAILED_PREFIX + errorMessage(e);
    for (const entry of unsaved) entry.error = notice;
  }

  /** The mirror failed to keep a list it had taken earlier: every unsaved entry shows it. */
  mirrorFailed(e: unknown): void {
    this.version += 1;
    this.markMirrorFailed([...this.documents.values()].filter(isDirty), e);
    this.notify();
  }

  recover(items: unknown): void {
    if (!Array.isArray(items)) return;
    for (const item of items) {
      if (!item || typeof item !== "object") continue;
      const stored = item as Partial<DraftEntry>;
      if (typeof stored.path !== "string" || typeof stored.base !== "string" || typeof stored.draft !== "string") continue;
      if (stored.draft === stored.base) continue;
      this.documents.set(stored.path, { ...(stored as DraftEntry), saving: false, error: RECOVERED_NOTICE });
    }
    this.changed();
  }

  async open(path: string): Promise<string> {
    const existing = this.documents.get(path);
    if (existing) return existing.draft;
    const text = await this.transport.read(path);
    const raced = this.documents.get(path);
    if (raced) return raced.draft;
    this.documents.set(path, { path, base: text, draft: text, saving: false });
    this.changed();
    return text;
  }

  stage(path: string, text: string): void {
    const entry = this.documents.get(path);
    if (!entry) throw new Error(NOT_LOADED);
    if (entry.draft === text) return;
    entry.draft = text;
    this.changed();
  }

  async save(path: string): Promise<void> {
    this.flushPendingEdits();
    for (let running = this.queues.get(path); running; running = this.queues.get(path)) {
      await running; // a failed run fails this save too: no retry
    }
    const entry = this.documents.get(path);
    if (!entry || !isDirty(entry)) return;
    const run: Promise<void> = this.runSave(path, entry).finally(() => {
      if (this.queues.get(path) === run) this.queues.delete(path);
    });
    this.queues.set(path, run);
    await run;
  }

  private async runSave(path: string, entry: DraftEntry): Promise<void> {
    entry.saving = true;
    this.changed();
    try {
      // Stop when the entry left the store (forgotten): its text was discarded on purpose.
      while (isDirty(entry) && this.documents.get(path) === entry) {
        const text = entry.draft;
        try {
          await this.transport.write(path, text, entry.base);
        } catch (e) {
          entry.error = errorMessage(e);
          if (entry.error.includes(NOTE_MISSING)) entry.missing = true;
          throw e;
        }
        entry.base = text;
        delete entry.error;
        delete entry.external;
        delete entry.dismissedError;
        entry.missing = false;
        this.changed();
      }
    } finally {
      entry.saving = false;
      this.changed();
    }
  }

  /** Saves every entry in store order; the first failure stops it. Before a window closes. */
  flush(): Promise<void> {
    return this.saveAll(() => false);
  }

  /** Saves every entry before a page is left or a note is renamed, moved or trashed: a draft that
   *  waits for the user (its note gone, or in conflict with the disk), now or after its write,
   *  stays a draft with its problem shown and holds up neither the others nor the user. Drafts at
   *  or below `strictUnder` (the note or notebook the command changes, which takes its drafts
   *  along or drops them) must be written, as in `flush`. Any other failure stops it. */
  flushSavable(strictUnder?: string): Promise<void> {
    const strict = (path: string) => strictUnder !== undefined && (path === strictUnder || path.startsWith(strictUnder + "/"));
    return this.saveAll((path) => {
      if (strict(path)) return false;
      const entry = this.documents.get(path);
      return entry !== undefined && waitsForUser(entry);
    });
  }

  /** `keep`: the path's draft may stay unsaved; asked before its save and again after a failure. */
  private async saveAll(keep: (path: string) => boolean): Promise<void> {
    this.flushPendingEdits();
    const done = new Set<string>();
    try {
      for (;;) {
        const next = [...this.documents.keys()].find((p) => !done.has(p));
        if (next === undefined) return;
        done.add(next);
        if (keep(next)) continue;
        try {
          await this.save(next);
        } catch (e) {
          if (!keep(next)) throw e;
        }
      }
    } finally {
      // Whatever is still unsaved is in the mirror before the window goes.
      this.flushMirror();
    }
  }

  /** Hands the mirror what it holds back now. */
  flushMirror(): void {
    try {
      this.persist.flush?.();
    } catch (e) {
      this.mirrorFailed(e);
    }
  }

  async checkExternal(path: string): Promise<void> {
    this.flushPendingEdits();
    const entry = this.documents.get(path);
    if (!entry || entry.saving) return;
    const base = entry.base;
    let disk: string;
    try {
      disk = await this.transport.read(path);
    } catch (e) {
      if (this.documents.get(path) !== entry || entry.path !== path) return;
      const message = errorMessage(e);
      const text = READ_FAILED_PREFIX + message;
      const gone = message.includes(NOTE_MISSING);
      if (entry.error !== text || Boolean(entry.missing) !== gone) {
        entry.error = text;
        entry.missing = gone;
        this.changed();
      }
      return;
    }
    if (this.documents.get(path) !== entry || entry.path !== path || entry.saving || entry.base !== base) return;
    const wasMissing = Boolean(entry.missing);
    entry.missing = false;
    if (disk === entry.base) {
      if (wasMissing || entry.error?.startsWith(READ_FAILED_PREFIX)) {
        delete entry.error;
        delete entry.dismissedError;
        this.changed();
      }
      return;
    }
    if (!isDirty(entry)) {
      entry.base = disk;
      entry.draft = disk;
      delete entry.error;
    } else {
      entry.external = disk;
      entry.error = EXTERNAL_CONFLICT;
    }
    this.changed();
  }

  dismissError(path: string): void {
    const entry = this.documents.get(path);
    if (!entry || entry.error === undefined) return;
    if (entry.missing && !isDirty(entry) && !entry.saving && !this.queues.has(path)) {
      this.documents.delete(path);
    } else {
      entry.dismissedError = entry.error;
    }
    this.changed();
  }

  showErrors(): void {
    for (const entry of this.documents.values()) delete entry.dismissedError;
    this.changed();
  }

  pruneClosed(openPaths: ReadonlySet<string>): number {
    let removed = 0;
    for (const [path, entry] of [...this.documents]) {
      if (openPaths.has(path) || isDirty(entry) || entry.saving || this.queues.has(path)) continue;
      if (entry.error !== undefined && !entry.missing) continue;
      if (entry.external !== undefined) continue;
      this.documents.delete(path);
      removed += 1;
    }
    if (removed > 0) this.changed();
    return removed;
  }

  async useDisk(path: string): Promise<void> {
    this.flushPendingEdits();
    await this.queues.get(path)?.catch(() => {});
    const text = await this.transport.read(path);
    this.documents.set(path, { path, base: text, draft: text, saving: false });
    this.changed();
  }

  forget(path: string): void {
    const prefix = path + "/";
    for (const key of [...this.documents.keys()]) {
      if (key === path || key.startsWith(prefix)) this.documents.delete(key);
    }
    this.changed();
  }

  async relocate(change: PathChange): Promise<void> {
    this.flushPendingEdits();
    const { from, to, kind, before, after } = change;
    const affected = (p: string) => p === from || (kind === "notebook" && p.startsWith(from + "/"));
    await Promise.allSettled([...this.queues].filter(([p]) => affected(p)).map(([, run]) => run));
    for (const [oldPath, entry] of [...this.documents]) {
      if (!affected(oldPath)) continue;
      const newPath = to + oldPath.slice(from.length);
      if (newPath === oldPath) continue;
      if (kind === "note" && typeof before === "string" && typeof after === "string") {
        const clean = !isDirty(entry);
        const matches = entry.base === before;
        const leaf = lastSegment(newPath);
        entry.base = matches ? after : setTitleLine(entry.base, leaf);
        entry.draft = clean && matches ? after : setTitleLine(entry.draft, leaf);
      }
      entry.path = newPath;
      delete entry.error;
      delete entry.external;
      this.documents.delete(oldPath);
      this.documents.set(newPath, entry);
    }
    this.changed();
  }
}
