import { describe, expect, test } from "vitest";
import type { NotebookNode, PathChange } from "../records/backend";
import { DraftStore } from "../drafts/DraftStore";
import { FakeLibrary, listingChanges, MemoryStorage, testNotebook as notebook } from "../test/fakes";
import { AppStore, insertName, type AppBackend } from "./AppStore";
import { createPreferences, FAVORITES_KEY } from "./preferences";

let uuids = 0;
const ids = { uuid: () => `${String(++uuids).padStart(8, "0")}-0000-4000-8000-000000000000` };

function setup(files: Record<string, string> = { "A/one": "# one\n", "A/two": "# two\n", "A/Sub/three": "# three\n" }) {
  const library = new FakeLibrary(files);
  const drafts = new DraftStore(library);
  const storage = new MemoryStorage();
  const calls: string[] = [];
  let tree = [notebook("A", ["one", "two"], [notebook("A/Sub", ["three"])]), notebook("B", [])];
  let flushFailure: string | null = null;
  let versions = 0;
  const api = {
    drafts,
    flushDrafts: async () => {
      calls.push("flush");
      if (flushFailure) throw flushFailure;
      await drafts.flush();
    },
    listNotebooks: async () => (calls.push("list_notebooks"), structuredClone(tree)),
    // As the back end answers a version it never gave: with everything.
    listNotebookChanges: async (since: string) => (
      calls.push(`list_notebooks since ${since}`),
      listingChanges(structuredClone(tree), { version: `v${++versions}` })
    ),
    listTrash: async () => (calls.push("list_trash"), []),
    collectGarbageWhenIdle: () => void calls.push("collect garbage"),
    openNote: (path: string) => (calls.push(`read ${path}`), drafts.open(path)),
    stageDraft: async (path: string, text: string) => drafts.stage(path, text),
    saveNoteText: async () => {},
    trashNote: async (path: string) => void calls.push(`trash ${path}`),
    trashNotebook: async (path: string) => void calls.push(`trash ${path}`),
    renameNote: async (path: string, title: string) => path.slice(0, path.lastIndexOf("/") + 1) + title,
    renameNotebook: async (path: string, name: string) => path.slice(0, path.lastIndexOf("/") + 1) + name,
    // As the back end copies a draft: its image links now point into the copy's own folder.
    saveDraftCopy: async (path: string) => {
      const copy = `${path} 冲突副本`;
      library.files.set(copy, drafts.get(path)!.draft.replace("a.png", "assets/b.png"));
      await drafts.open(copy);
      await drafts.useDisk(path).catch(() => drafts.forget(path));
      return copy;
    },
  } as unknown as AppBackend;
  const store = new AppStore(api, createPreferences(storage), ids);
  return {
    store,
    api,
    drafts,
    library,
    storage,
    calls,
    setTree: (t: NotebookNode[]) => (tree = t),
    failFlush: (e: string | null) => (flushFailure = e),
  };
}

const tabKeys = (store: AppStore) =>
  store.getState().tabs.map((t) => (typeof t.page === "string" ? t.page : "note" in t.page ? t.page.note : `nb:${t.page.notebook}`));

describe("tree refresh", () => {
  test("a refresh listing the same tree keeps it; a note added outside is shown, the rest keeps its identity", async () => {
    const { store, setTree } = setup();
    await store.bootstrap();
    const before = store.getState().notebooks;
    await store.refresh();
    expect(store.getState().notebooks).toBe(before);

    setTree([notebook("A", ["one", "two", "new"], [notebook("A/Sub", ["three"])]), notebook("B", [])]);
    await store.refresh();
    const after = store.getState().notebooks;
    expect(after[0].notes.map((n) => n.title)).toEqual(["one", "two", "new"]);
    expect(after[0].notes[0]).toBe(before[0].notes[0]);
    expect(after[0].children[0]).toBe(before[0].children[0]);
    expect(after[1]).toBe(before[1]);
  });

  test("each refresh asks for what changed since the version the last one gave, and a failed one asks for everything", async () => {
    const { store, api, calls } = setup();
    await store.refresh();
    await store.refresh();
    expect(calls.filter((c) => c.startsWith("list_notebooks"))).toEqual(["list_notebooks since ", "list_notebooks since v1"]);
    // Each of these answers held the whole library: its garbage is collected once the page idles.
    expect(calls.filter((c) => c === "collect garbage")).toHaveLength(2);
    calls.length = 0;
    // An answer that names a notebook it does not give.
    api.listNotebookChanges = async () => ({ version: "v9", full: false, top: ["A", "Z"], notebooks: [] });
    await expect(store.refresh()).rejects.toThrow("Z");
    let asked = "";
    api.listNotebookChanges = async (since: string) => ((asked = since), listingChanges([notebook("B", [])]));
    await store.refresh();
    expect(asked).toBe("");
    expect(store.getState().notebooks.map((nb) => nb.id)).toEqual(["B"]);
    calls.length = 0;
    api.listNotebookChanges = async () => ({ version: "v10", full: false, top: ["B"], notebooks: [] });
    await store.refresh();
    expect(calls).not.toContain("collect garbage");
  });

  test("listings never overlap: calls while one is on its way share one listing sent after it, which sees the change before them", async () => {
    const { store, api, calls, setTree } = setup();
    const whole = api.listNotebookChanges;
    const holds: Array<() => void> = [];
    api.listNotebookChanges = async (since: string) => (await new Promise<void>((r) => holds.push(r)), whole(since));
    const first = store.refresh();
    await Promise.resolve();
    // Made while the first listing is on its way: the next calls must show it.
    setTree([notebook("A", ["one", "two", "new"], [notebook("A/Sub", ["three"])]), notebook("B", [])]);
    const second = store.refresh();
    const third = store.refresh();
    await Promise.resolve();
    expect(holds).toHaveLength(1);
    holds[0]();
    await first;
    await new Promise((r) => setTimeout(r, 0));
    expect(holds).toHaveLength(2);
    holds[1]();
    await Promise.all([second, third]);
    expect(calls.filter((c) => c.startsWith("list_notebooks"))).toEqual(["list_notebooks since ", "list_notebooks since v1"]);
    expect(store.getState().notebooks[0].notes.map((n) => n.title)).toEqual(["one", "two", "new"]);
  });

  test("a first screen is shown, then the whole tree; a drop waits for it to write the destination's order", async () => {
    const { store, api } = setup();
    const firstScreen = [notebook("A", ["one", "two"], [notebook("A/Sub", [])]), notebook("B", [])];
    let release = () => {};
    const whole = api.listNotebookChanges;
    const held = new Promise<void>((r) => (release = r));
    api.listNotebookChanges = async (since: string) => (await held, whole(since));
    const ordered: Array<[string, string[]]> = [];
    Object.assign(api, {
      moveNote: async (path: string, to: string) => `${to}/${path.slice(path.lastIndexOf("/") + 1)}`,
      reorderNotes: async (notebookPath: string, names: string[]) => void ordered.push([notebookPath, names]),
    });
    await store.bootstrap(Promise.resolve([firstScreen, []]));
    expect(store.getState().notebooks).toEqual(firstScreen);
    const dropped = store.moveNoteToNotebook("A/one", "A/Sub", null);
    await Promise.resolve();
    expect(ordered).toEqual([]);
    release();
    await dropped;
    expect(ordered).toEqual([["A/Sub", ["three", "one"]]]);
  });

  test("refresh of an unchanged library notifies nobody", async () => {
    const { store } = setup();
    await store.bootstrap();
    expect([...store.getState().expandedNotebooks]).toEqual(["A", "B"]);
    let renders = 0;
    store.subscribe(() => renders++);
    await store.refresh();
    await store.refresh();
    expect(renders).toBe(0);
  });

  test("a trash listed again with the same items keeps its value and notifies nobody", async () => {
    const { store, api } = setup();
    await store.bootstrap();
    const trashed = [{ id: "t1", kind: "note", originalPath: "A/x", title: "x", trashedAt: "2026-01-01T00:00:00+00:00", createdAt: null }];
    api.listTrash = async () => structuredClone(trashed) as never;
    await store.refreshTrash();
    const trash = store.getState().trash;
    expect(trash).toEqual(trashed);
    let renders = 0;
    store.subscribe(() => renders++);
    await store.refresh();
    await store.refreshTrash();
    expect(renders).toBe(0);
    expect(store.getState().trash).toBe(trash);
  });
});

describe("navigation", () => {
  test("select loads the note into the main pane; a split's secondary focus does not", async () => {
    const { store, calls } = setup();
    await store.select({ note: "A/one" });
    expect(store.getState()).toMatchObject({ notePath: "A/one", noteDraft: "# one\n", loading: false });
    await store.select({ note: "A/two" });
    await store.beginTabSplit(store.getState().activeTabId, "horizontal");
    calls.length = 0;
    await store.select({ note: "A/Sub/three" });
    const s = store.getState();
    expect(s.split?.secondaryTabIds).toHaveLength(2);
    expect(s.split?.focusedPane).toBe("secondary");
    expect(s.notePath).toBe("A/two");
    expect(calls).toEqual(["flush"]);
  });

  test("a failed flush stops the navigation with the save error in the banner", async () => {
    const { store, failFlush } = setup();
    failFlush("CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖");
    await store.select("trash");
    expect(store.getState().selected).toBe("workspaceHome");
    expect(store.getState().tabs).toHaveLength(1);
    expect(store.getState().error).toBe("保存失败，已保留当前编辑：CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖");
  });

  test("a banner goes when the operation it reports succeeds later, and stays for another's success", async () => {
    const { store, api, failFlush } = setup();
    const rename = api.renameNote;
    api.renameNote = async (path: string, title: string) => {
      if (title.length > 255) throw "File name too long (os error 36)";
      return rename(path, title);
    };
    await expect(store.renameNote("A/one", "长".repeat(300))).rejects.toBe("File name too long (os error 36)");
    expect(store.getState().error).toBe("File name too long (os error 36)");
    await store.renameNotebook("B", "C");
    await store.renameNote("A/two", "2");
    expect(store.getState().error).toBe("File name too long (os error 36)");
    await store.renameNote("A/one", "短");
    expect(store.getState().error).toBeNull();

    failFlush("CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖");
    await store.select("trash");
    expect(store.getState().error).not.toBeNull();
    failFlush(null);
    await store.select("trash");
    expect(store.getState()).toMatchObject({ selected: "trash", error: null });
  });

  test("closing the active tab shows the primary pane's last tab", async () => {
    const { store } = setup();
    await store.select({ note: "A/one" });
    await store.select({ note: "A/two" });
    await store.activateTab("tab-home");
    await store.closeTab("tab-home");
    expect(store.getState()).toMatchObject({ notePath: "A/two", selected: { note: "A/two" } });
  });

  test("trashing the notebook behind every tab leaves one home tab and no split", async () => {
    const { store } = setup();
    await store.select({ note: "A/one" });
    await store.select({ notebook: "A/Sub" });
    await store.closeTab("tab-home");
    await store.beginTabSplit(store.getState().tabs[1].id, "vertical");
    await store.deleteNotebook("A");
    const s = store.getState();
    expect(s.split).toBeNull();
    expect(s.tabs).toHaveLength(1);
    expect(s.tabs[0]).toMatchObject({ page: "workspaceHome" });
    expect(s.tabs[0].id).toMatch(/^tab-home-/);
    expect(s.activeTabId).toBe(s.tabs[0].id);
    expect(s).toMatchObject({ selected: "workspaceHome", notePath: null, noteDraft: "" });
    expect(s.expandedNotebooks.has("A")).toBe(false);
  });
});

describe("retargeting", () => {
  test("a note rename changes only that exact path", async () => {
    const { store, storage } = setup({ "A/one": "# one\n", "A/one more": "# one more\n" });
    store.toggleFavorite({ note: "A/one" });
    store.toggleFavorite({ note: "A/one more" });
    await store.select({ note: "A/one more" });
    await store.select({ note: "A/one" });
    store.retargetAfterPathChange("A/one", "A/uno", "note");
    expect(tabKeys(store)).toEqual(["workspaceHome", "A/one more", "A/uno"]);
    expect(store.getState().tabs[2].title).toBe("uno");
    expect(store.getState()).toMatchObject({ notePath: "A/uno", selected: { note: "A/uno" } });
    expect(JSON.parse(storage.getItem(FAVORITES_KEY)!)).toEqual(["note:A/uno", "note:A/one more"]);
  });

  test("a notebook rename moves its pages, the pages below it, expansion and favourites by prefix", async () => {
    const { store, storage } = setup();
    await store.bootstrap();
    store.toggleNotebook("A/Sub");
    for (const page of [{ notebook: "A" }, { notebook: "A/Sub" }, { note: "A/Sub/three" }, { notebook: "AB" }] as const) store.toggleFavorite(page);
    await store.select({ notebook: "A/Sub" });
    await store.select({ note: "A/Sub/three" });
    store.retargetAfterPathChange("A", "Z", "notebook");
    expect(tabKeys(store)).toEqual(["workspaceHome", "nb:Z/Sub", "Z/Sub/three"]);
    expect(store.getState().notePath).toBe("Z/Sub/three");
    expect([...store.getState().expandedNotebooks].sort()).toEqual(["B", "Z", "Z/Sub"]);
    expect(JSON.parse(storage.getItem(FAVORITES_KEY)!)).toEqual(["notebook:Z", "notebook:Z/Sub", "note:Z/Sub/three", "notebook:AB"]);
  });

  test("another window's rename moves the open draft with its tab", async () => {
    const { store, drafts, library } = setup();
    await store.select({ note: "A/one" });
    await store.setDraft("# one\nedited");
    library.files.set("A/uno", library.files.get("A/one")!.replace("# one", "# uno"));
    library.files.delete("A/one");
    const change: PathChange = { from: "A/one", to: "A/uno", kind: "note", before: "# one\n", after: "# uno\n" };
    await store.applyPathChange(change);
    expect(store.getState()).toMatchObject({ notePath: "A/uno", selected: { note: "A/uno" }, noteDraft: "# uno\nedited" });
    expect(drafts.get("A/uno")?.draft).toBe("# uno\nedited");
  });

  test("a draft copy of a note gone from disk takes its tab, so later typing reaches the copy; of a note still there it opens beside it", async () => {
    const { store, drafts, library, storage } = setup();
    await store.select({ note: "A/two" });
    await store.select({ note: "A/one" });
    store.toggleFavorite({ note: "A/one" });
    await store.setDraft("# one\n![](a.png) first");
    library.files.delete("A/one");
    await drafts.checkExternal("A/one");
    expect(await store.saveDraftCopy("A/one")).toBe("A/one 冲突副本");
    expect(tabKeys(store)).toEqual(["workspaceHome", "A/two", "A/one 冲突副本"]);
    expect(store.getState()).toMatchObject({ notePath: "A/one 冲突副本", noteDraft: "# one\n![](assets/b.png) first" });
    expect(JSON.parse(storage.getItem(FAVORITES_KEY)!)).toEqual(["note:A/one"]);
    await store.setDraft(store.getState().noteDraft + " second");
    await store.closeTab(store.getState().activeTabId);
    expect(library.files.get("A/one 冲突副本")).toBe("# one\n![](assets/b.png) first second");

    await store.select({ note: "A/two" });
    await store.setDraft("# two\nmine");
    library.files.set("A/two", "# two\ntheirs");
    await store.saveDraftCopy("A/two");
    expect(tabKeys(store)).toEqual(["workspaceHome", "A/two"]);
    expect(store.getState().notePath).toBe("A/two");
    expect(drafts.get("A/two")?.draft).toBe("# two\ntheirs");
  });

  test("favourites are read fresh before a change, so another window's addition survives", () => {
    const { store, storage } = setup();
    store.toggleFavorite("trash");
    // Another window added a favourite after this store read the list.
    storage.setItem(FAVORITES_KEY, JSON.stringify(["trash", "note:A/one"]));
    store.toggleFavorite("settings");
    expect(JSON.parse(storage.getItem(FAVORITES_KEY)!)).toEqual(["trash", "note:A/one", "settings"]);
  });
});

test.each([
  [["a", "b", "c"], "a", "c", ["b", "a", "c"]],
  [["a", "b", "c"], "c", null, ["a", "b", "c"]],
  [["a", "b"], "x", "missing", ["a", "b", "x"]],
  [["a", "b"], "x", "a", ["x", "a", "b"]],
])("insertName(%j, %s before %s) = %j", (names, name, before, expected) => {
  expect(insertName(names, name, before)).toEqual(expected);
});
