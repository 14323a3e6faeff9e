// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import type { NotebookNode } from "../records/backend";
import {
  dropAction,
  dropPosition,
  dropTargetAt,
  targetAttributes,
  isValidDrop,
  notebookChoices,
  shiftedOrder,
  TreeFilter,
  visibleRows,
  type DropPosition,
  type TreeDragItem,
  type TreeDropTarget,
  type TreeRow,
} from "./treeRules";

function nb(id: string, notes: string[], children: NotebookNode[] = []): NotebookNode {
  const parent = id.includes("/") ? id.slice(0, id.lastIndexOf("/")) : null;
  return {
    id,
    name: id.slice(id.lastIndexOf("/") + 1),
    parentPath: parent,
    icon: "folder",
    colorHex: null,
    notes: notes.map((t) => ({ id: `${id}/${t}`, title: t, notebookPath: id, icon: "document", colorHex: null, createdAt: null }) as never),
    children,
  };
}

// Work: Plan, alpha; Work/Projects: Roadmap; Work/Projects/Deep: Secret. Home: Groceries; Home/Garden: Roses.
const tree = [
  nb("Work", ["Plan", "alpha"], [nb("Work/Projects", ["Roadmap"], [nb("Work/Projects/Deep", ["Secret"])])]),
  nb("Home", ["Groceries"], [nb("Home/Garden", ["Roses"])]),
  nb("Work2", []),
];
const shown = (filter: string, expanded: string[] = []) =>
  visibleRows(tree, new Set(expanded), filter).map((r) => "  ".repeat(r.depth) + (r.kind === "note" ? r.note.title : r.notebook.name + (r.open ? " v" : " >")));

describe("the filter", () => {
  test.each([
    ["no filter: closed notebooks hide what they hold", "", ["Work"], ["Work v", "  Plan", "  alpha", "  Projects >", "Home >", "Work2 >"]],
    ["a lower-case filter keeps an upper-case name, with no notes, and opens it", "work", [], ["Work v", "Work2 v"]],
    ["a note in a direct child keeps the parent", "road", [], ["Work v", "  Projects v", "    Roadmap"]],
    ["a match two levels down is hidden", "secret", [], []],
    ["the filter is trimmed and opens every notebook it shows", "  ROSE ", [], ["Home v", "  Garden v", "    Roses"]],
    ["a note title matches inside its own notebook", "ALP", [], ["Work v", "  alpha"]],
  ])("%s", (_name, filter, expanded, rows) => {
    expect(shown(filter, expanded)).toEqual(rows);
  });

  // The plain reading of the keep rules, folding every name on every test.
  const plainRows = (list: NotebookNode[], expanded: Set<string>, text: string, depth = 0): string[] => {
    const q = text.trim().toLowerCase();
    const has = (s: string) => s.toLowerCase().includes(q);
    const own = (nb: NotebookNode) => has(nb.name) || nb.notes.some((n) => has(n.title));
    return list.flatMap((nb) => {
      if (q && !own(nb) && !nb.children.some(own)) return [];
      const open = q !== "" || expanded.has(nb.id);
      const notes = open ? nb.notes.filter((n) => has(n.title)).map((n) => `${depth + 1} ${n.id}`) : [];
      return [`${depth} ${nb.id} ${open}`, ...notes, ...(open ? plainRows(nb.children, expanded, text, depth + 1) : [])];
    });
  };
  const line = (r: TreeRow) => (r.kind === "note" ? `${r.depth} ${r.note.id}` : `${r.depth} ${r.notebook.id} ${r.open}`);
  test("equals the plain rules on random trees, filters and listings that change", () => {
    let seed = 11;
    const rnd = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000) * n);
    const names = ["Ab", "ab", "Bc", "CA", "Äb", "İx", "cab"];
    const make = (path: string, depth: number): NotebookNode =>
      nb(
        path,
        Array.from({ length: rnd(4) }, (_, i) => names[rnd(names.length)] + i),
        depth < 3 ? Array.from({ length: rnd(3) }, (_, i) => make(`${path}/${names[rnd(names.length)]}${i}`, depth + 1)) : [],
      );
    let list = [make("Top", 0), make("Other", 0)];
    for (let round = 0; round < 200; round++) {
      // A new listing now and then: some notebooks new objects, the rest kept, as the store merges.
      if (round % 20 === 0) list = list.map((top) => (rnd(2) ? top : make(top.id, 0)));
      const all: string[] = [];
      const walk = (l: NotebookNode[]) => l.forEach((n) => (all.push(n.id), walk(n.children)));
      walk(list);
      const expanded = new Set(all.filter(() => rnd(2)));
      const text = [" ", "a", "AB", "b", "c", "ä", "i̇", "x", "cab ", "zz"][rnd(10)];
      const got = visibleRows(list, expanded, text).map(line);
      expect(got, `filter "${text}"`).toEqual(plainRows(list, expanded, text));
    }
  });

  test("typed key by key, narrowed and kept rows equal the plain rules", () => {
    let seed = 5;
    const rnd = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000) * n);
    const names = ["Ab", "abc", "Bca", "CA", "Äb", "İx", "cab", "a b"];
    const make = (path: string, depth: number): NotebookNode =>
      nb(
        path,
        Array.from({ length: rnd(5) }, (_, i) => names[rnd(names.length)] + i),
        depth < 3 ? Array.from({ length: rnd(3) }, (_, i) => make(`${path}/${names[rnd(names.length)]}${i}`, depth + 1)) : [],
      );
    let list = [make("Top", 0), make("Other", 0), make("Third", 0)];
    let expanded = new Set<string>(["Top"]);
    const filter = new TreeFilter();
    let text = "";
    for (let key = 0; key < 400; key++) {
      const r = rnd(20);
      // Mostly letters and backspaces; now and then a cleared box, a new listing or a toggle.
      if (r < 10) text += "abcäi̇x 0"[rnd(9)];
      else if (r < 16) text = text.slice(0, -1);
      else if (r === 16) text = "";
      else if (r === 17) text = text.slice(1);
      else if (r === 18) list = list.map((top) => (rnd(2) ? top : make(top.id, 0)));
      else expanded = new Set([...expanded, list[rnd(list.length)].id]);
      expect(filter.rows(list, expanded, text).map(line), `key ${key}, filter "${text}"`).toEqual(plainRows(list, expanded, text));
    }
  });

  test("badges count the notes below a notebook whatever the filter", () => {
    const work = visibleRows(tree, new Set(), "alp")[0];
    expect(work.kind === "notebook" && work.count).toBe(4);
  });
});

describe("drop zones", () => {
  test.each([
    [100, "before"],
    [104.7, "before"],
    [104.9, "into"],
    [115, "into"],
    [125.1, "into"],
    [125.3, "after"],
    [129, "after"],
  ])("y %s in a 30 px row at 100 is %s", (y, position) => {
    expect(dropPosition(y, 100, 30)).toBe(position);
  });
});

const book = (path: string): TreeDropTarget & TreeDragItem => {
  const parentPath = path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : null;
  return { kind: "notebook", path, title: path, parentPath };
};
const note = (path: string): TreeDropTarget & TreeDragItem => ({
  kind: "note",
  path,
  title: path.slice(path.lastIndexOf("/") + 1),
  notebookPath: path.slice(0, path.lastIndexOf("/")),
});

describe("valid drops", () => {
  test.each<[string, TreeDragItem, TreeDropTarget, DropPosition, boolean]>([
    ["a notebook onto itself", book("Work"), book("Work"), "into", false],
    ["a notebook into its own parent", book("Work/Projects"), book("Work"), "into", false],
    ["a notebook before its own parent", book("Work/Projects"), book("Work"), "before", true],
    ["a notebook onto a notebook below it", book("Work"), book("Work/Projects/Deep"), "after", false],
    ["a notebook onto a name that only starts the same", book("Work"), book("Work2"), "into", true],
    ["a notebook onto a note row", book("Home"), note("Work/Plan"), "before", false],
    ["a notebook into another", book("Home"), book("Work"), "into", true],
    ["a note onto itself", note("Work/Plan"), note("Work/Plan"), "after", false],
    ["a note into a note's middle", note("Work/Plan"), note("Home/Groceries"), "into", true],
    ["a note onto its own notebook", note("Work/Plan"), book("Work"), "before", true],
  ])("%s: %s", (_name, item, target, position, valid) => {
    expect(isValidDrop(item, target, position)).toBe(valid);
  });
});

describe("what a drop does", () => {
  const rows = [nb("A", ["n1", "n2", "n3"]), nb("B", ["m1"], [nb("B/x", []), nb("B/y", []), nb("B/z", [])]), nb("C", [])];
  test.each<[string, TreeDragItem, TreeDropTarget, DropPosition, object]>([
    ["a notebook after the last sibling goes to the end", book("B/x"), book("B/z"), "after", { parentPath: "B", beforePath: null }],
    ["a notebook after the one before it skips itself", book("B/y"), book("B/x"), "after", { parentPath: "B", beforePath: "B/z" }],
    ["a notebook before a top-level one", book("B/y"), book("A"), "before", { parentPath: null, beforePath: "A" }],
    ["a notebook into another goes to its end", book("C"), book("B/x"), "into", { parentPath: "B/x", beforePath: null }],
    ["a note on a notebook's top zone lands at its end", note("A/n1"), book("B"), "before", { notebookPath: "B", beforePath: null }],
    ["a note after the note above it stays in place", note("A/n2"), note("A/n1"), "after", { notebookPath: "A", beforePath: "A/n3" }],
    ["a note before another notebook's first note", note("A/n1"), note("B/m1"), "before", { notebookPath: "B", beforePath: "B/m1" }],
    ["a note into a note's middle acts as after", note("B/m1"), note("A/n3"), "into", { notebookPath: "A", beforePath: null }],
  ])("%s", (_name, item, target, position, expected) => {
    expect(dropAction(item, target, position, rows)).toEqual({ kind: item.kind, path: item.path, ...expected });
  });
});

describe("menu orders", () => {
  const level = tree[0].children.concat(nb("Work/Later", []), nb("Work/Zed", []));
  test.each<[string, string, -1 | 1, string[] | null]>([
    ["the first cannot move up", "Work/Projects", -1, null],
    ["the last cannot move down", "Work/Zed", 1, null],
    ["a middle one moves up by folder name", "Work/Later", -1, ["Later", "Projects", "Zed"]],
    ["a middle one moves down", "Work/Later", 1, ["Projects", "Zed", "Later"]],
  ])("%s", (_name, path, delta, order) => {
    expect(shiftedOrder(level, path, delta)).toEqual(order);
  });

  test("the move dialog lists notebooks depth first without the excluded branch", () => {
    expect(notebookChoices(tree, ["Work/Projects"]).map((c) => [c.path, c.depth])).toEqual([
      ["Work", 0],
      ["Home", 0],
      ["Home/Garden", 1],
      ["Work2", 0],
    ]);
  });
});

describe("the target attributes of a row", () => {
  const row = (attributes: Record<string, string | undefined>) => {
    const element = document.createElement("button");
    for (const [name, value] of Object.entries(attributes)) if (value !== undefined) element.setAttribute(name, value);
    const icon = element.appendChild(document.createElement("span"));
    return { element, icon };
  };
  test.each([book("Work"), book("Work/Projects"), note("Work/Projects/Roadmap")])("%j is read back from a node inside its row", (target) => {
    const { element, icon } = row(targetAttributes(target));
    expect(element.getAttribute("data-jq-tree-target")).toBe("true");
    expect(dropTargetAt(icon)).toEqual({ element, target });
  });
  test("a top-level notebook carries no parent path, a notebook no notebook path", () => {
    const { element } = row(targetAttributes(book("Work")));
    expect(element.hasAttribute("data-tree-parent-path")).toBe(false);
    expect(element.hasAttribute("data-tree-notebook-path")).toBe(false);
  });
  const full = { "data-jq-tree-target": "true", "data-tree-kind": "note", "data-tree-path": "A/n", "data-tree-title": "n", "data-tree-notebook-path": "A" };
  test.each([
    ["a row without a path", { ...full, "data-tree-path": undefined }],
    ["a row without a title", { ...full, "data-tree-title": "" }],
    ["a note row without a notebook path", { ...full, "data-tree-notebook-path": undefined }],
    ["a row of another kind", { ...full, "data-tree-kind": "trash" }],
    ["an element not marked as a target", { ...full, "data-jq-tree-target": undefined }],
  ])("%s is no target", (_case, attributes) => {
    expect(dropTargetAt(row(attributes).icon)).toBeNull();
  });
});
