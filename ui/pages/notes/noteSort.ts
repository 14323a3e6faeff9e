// Which notes a list shows and in what order: pure functions of the tree, the sort and the
// favourites, and the sort choice shared by every list of every window.
import type { NotebookNode, NoteSummary } from "../../records/backend";
import { PREFIX, browserStorage, readKey, writeKey, type StorageLike } from "../../app/preferences";

export const NOTE_SORTS = ["manual", "modified-desc", "modified-asc", "created-desc", "created-asc", "name-asc", "name-desc"] as const;
export type NoteSort = (typeof NOTE_SORTS)[number];
export const NOTE_SORT_KEY = PREFIX + "noteSort";
export const NOTE_SORT_EVENT = "jqv-note-sort-changed";

export const NOTE_SORT_LABELS: Record<NoteSort, string> = {
  manual: "默认顺序",
  "modified-desc": "修改时间：最新在前",
  "modified-asc": "修改时间：最早在前",
  "created-desc": "创建时间：最新在前",
  "created-asc": "创建时间：最早在前",
  "name-asc": "名称：升序",
  "name-desc": "名称：降序",
};

export const isNoteSort = (value: unknown): value is NoteSort => (NOTE_SORTS as readonly unknown[]).includes(value);

export function readNoteSort(storage: StorageLike | null = browserStorage()): NoteSort {
  const value = readKey(storage, NOTE_SORT_KEY);
  return isNoteSort(value) ? value : "manual";
}

export function storeNoteSort(sort: NoteSort, storage: StorageLike | null = browserStorage()): void {
  writeKey(storage, NOTE_SORT_KEY, sort);
}

/** The notes of the chosen notebook and of every notebook inside it (every note when none is chosen), in tree order. */
export function notesOf(tree: readonly NotebookNode[], chosen: string | null): NoteSummary[] {
  const out: NoteSummary[] = [];
  const walk = (list: readonly NotebookNode[]) => {
    for (const nb of list) {
      if (chosen === null || nb.id === chosen || nb.id.startsWith(chosen + "/")) out.push(...nb.notes);
      walk(nb.children);
    }
  };
  walk(tree);
  return out;
}

const timeOf = (text: string | null): number | null => {
  const ms = text ? Date.parse(text) : NaN;
  return Number.isFinite(ms) ? ms : null;
};

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** What the sorts compare titles with. */
type TitleCollator = Pick<Intl.Collator, "compare">;

export function sortNotes(notes: readonly NoteSummary[], sort: NoteSort, favoriteKeys: readonly string[], collator: TitleCollator): NoteSummary[] {
  if (sort === "manual") {
    const favourites = new Set(favoriteKeys);
    const isFavourite = (n: NoteSummary) => favourites.has("note:" + n.id);
    return [...notes.filter(isFavourite), ...notes.filter((n) => !isFavourite(n))];
  }
  const tie = (a: NoteSummary, b: NoteSummary) => collator.compare(a.title, b.title) || byCodeUnits(a.id, b.id);
  if (sort === "name-asc" || sort === "name-desc") {
    const sign = sort === "name-asc" ? 1 : -1;
    return [...notes].sort((a, b) => sign * collator.compare(a.title, b.title) || byCodeUnits(a.id, b.id));
  }
  const field = sort.startsWith("created") ? "createdAt" : "modifiedAt";
  const sign = sort.endsWith("-asc") ? 1 : -1;
  // Parse each time once: a change of sort over 10,000 notes must stay cheap.
  const keyed = notes.map((note) => ({ note, time: timeOf(note[field]) }));
  keyed.sort((a, b) => {
    if (a.time === null && b.time === null) return tie(a.note, b.note);
    if (a.time === null) return 1;
    if (b.time === null) return -1;
    return sign * (a.time - b.time) || tie(a.note, b.note);
  });
  return keyed.map((k) => k.note);
}

/** The language's collator, made at its first comparison: the manual order (the default)
 *  compares no titles, and a page's first Intl object loads the engine's locale data. */
export function noteCollator(language: string): TitleCollator {
  let collator: Intl.Collator | null = null;
  return {
    compare: (a, b) => (collator ??= new Intl.Collator(language, { numeric: true, sensitivity: "base" })).compare(a, b),
  };
}
