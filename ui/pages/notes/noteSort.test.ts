import { expect, test } from "vitest";
import type { NotebookNode, NoteSummary } from "../../records/backend";
import { MemoryStorage } from "../../test/fakes";
import { noteCollator, notesOf, readNoteSort, sortNotes, NOTE_SORT_KEY, type NoteSort } from "./noteSort";

const note = (id: string, title: string, createdAt: string | null, modifiedAt: string | null): NoteSummary => ({
  id,
  title,
  notebookPath: id.slice(0, id.lastIndexOf("/")),
  icon: "",
  colorHex: null,
  createdAt,
  modifiedAt,
});

// Tree order: n10, n2, b, a2, a1, none1, none2, bad.
const fixture = [
  note("W/n10", "Note 10", "2026-01-03T00:00:00Z", "2026-02-01T00:00:00Z"),
  note("W/n2", "note 2", "2026-01-01T00:00:00Z", "2026-02-03T00:00:00Z"),
  note("W/b", "Beta", "2026-01-02T00:00:00Z", "2026-02-02T00:00:00Z"),
  note("W/z/same", "Same", "2026-01-05T00:00:00Z", "2026-02-05T00:00:00Z"),
  note("W/a/same", "Same", "2026-01-05T00:00:00Z", "2026-02-05T00:00:00Z"),
  note("W/none2", "Zed", null, null),
  note("W/none1", "Alpha", null, null),
  note("W/bad", "Mid", "not a time", "yesterday"),
];
const ids = (sort: NoteSort, favourites: string[] = []) => sortNotes(fixture, sort, favourites, noteCollator("en")).map((n) => n.id.slice(2));

test.each<[NoteSort, string[]]>([
  ["manual", ["n10", "n2", "b", "z/same", "a/same", "none2", "none1", "bad"]],
  // "2" before "10"; equal titles by path ascending in both directions
  ["name-asc", ["none1", "b", "bad", "n2", "n10", "a/same", "z/same", "none2"]],
  ["name-desc", ["none2", "a/same", "z/same", "n10", "n2", "bad", "b", "none1"]],
  // without a time last in both directions, among themselves by title then path
  ["modified-desc", ["a/same", "z/same", "n2", "b", "n10", "none1", "bad", "none2"]],
  ["modified-asc", ["n10", "b", "n2", "a/same", "z/same", "none1", "bad", "none2"]],
  ["created-desc", ["a/same", "z/same", "n10", "b", "n2", "none1", "bad", "none2"]],
  ["created-asc", ["n2", "b", "n10", "a/same", "z/same", "none1", "bad", "none2"]],
])("%s", (sort, expected) => {
  expect(ids(sort)).toEqual(expected);
});

test("manual puts favourites first and keeps tree order inside both groups", () => {
  expect(ids("manual", ["note:W/bad", "note:W/n2", "notebook:W"])).toEqual(["n2", "bad", "n10", "b", "z/same", "a/same", "none2", "none1"]);
});

test("a notebook lists its own notes and those of the notebooks inside it, not of look-alike siblings", () => {
  const nb = (id: string, notes: string[], children: NotebookNode[] = []): NotebookNode => ({
    id,
    name: id,
    parentPath: null,
    icon: "",
    colorHex: null,
    notes: notes.map((n) => note(`${id}/${n}`, n, null, null)),
    children,
  });
  const tree = [nb("A", ["a1"], [nb("A/B", ["b1"], [nb("A/B/C", ["c1"])])]), nb("AB", ["x"])];
  expect(notesOf(tree, "A").map((n) => n.id)).toEqual(["A/a1", "A/B/b1", "A/B/C/c1"]);
  expect(notesOf(tree, "A/B").map((n) => n.id)).toEqual(["A/B/b1", "A/B/C/c1"]);
  expect(notesOf(tree, null)).toHaveLength(4);
});

test.each([[null], ["bogus"], ["name-desc"]])("stored sort %s", (value) => {
  const storage = new MemoryStorage();
  if (value !== null) storage.setItem(NOTE_SORT_KEY, value);
  expect(readNoteSort(storage)).toBe(value === "name-desc" ? "name-desc" : "manual");
});
