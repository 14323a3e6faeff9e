import { afterEach, describe, expect, it, vi } from "vitest";
import { DraftStore } from "../drafts/DraftStore";
import { mirrorKey } from "../drafts/mirror";
import { applyLanguage } from "../i18n/language";
import { DraftJournal } from "../drafts/journal";
import { CONFLICT, FakeLibrary, MemoryJournal, MemoryStorage, installStorage } from "../test/fakes";
import { createBackendApi, heldNoteReads, noteTextTransport } from "./api";
import * as realBridge from "./bridge";
import type { PathChange, SearchHit } from "../records/backend";

type Call = [string, Record<string, unknown>];

function setup(options: { files?: Record<string, string>; inside?: boolean; windows?: string[]; label?: string; journal?: DraftJournal } = {}) {
  const library = new FakeLibrary(options.files ?? { "W/a": "# a\n", "W/b": "# b\n" });
  const calls: Call[] = [];
  const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  const invoke = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push([command, args]);
    if (command === "read_note") return (await library.read(args.path as string)) as T;
    if (command === "write_note") return (await library.write(args.path as string, args.content as string, args.expectedContent as string)) as T;
    const answer = answers.get(command);
    if (!answer) return null as T;
    return (await answer(args)) as T;
  };
  const drafts = new DraftStore(noteTextTransport(invoke));
  const bridge = {
    ...realBridge,
    invoke,
    insideShell: () => options.inside ?? true,
    currentWindowLabel: () => options.label ?? "main",
    windows: { ...realBridge.windows, list: async () => options.windows ?? ["main"] },
  } as typeof realBridge;
  const api = createBackendApi(drafts, bridge, options.journal ?? new DraftJournal(null));
  const sent = (command: string) => calls.filter(([c]) => c === command).map(([, a]) => a);
  return { api, drafts, library, calls, answers, sent };
}

let restore: (() => void) | null = null;
afterEach(() => {
  applyLanguage("zh-CN");
  restore?.();
  restore = null;
});

describe("arguments", () => {
  it.each([
    ["createNotebook", (api: Api) => api.createNotebook(), "create_notebook", { preferredName: "新建笔记本", parentPath: null }],
    ["createNotebook", (api: Api) => api.createNotebook("Ideas", "Work"), "create_notebook", { preferredName: "Ideas", parentPath: "Work" }],
    ["createNote", (api: Api) => api.createNote("Work"), "create_note", { notebookPath: "Work", title: "未命名笔记" }],
    ["reorderNotebooks", (api: Api) => api.reorderNotebooks(undefined, ["a"]), "reorder_notebooks", { parentPath: null, ordered: ["a"] }],
    ["setNotebookAppearance", (api: Api) => api.setNotebookAppearance("W", "star"), "set_notebook_appearance", { path: "W", icon: "star", colorHex: null }],
    [
      "setNoteAppearance",
      (api: Api) => api.setNoteAppearance("W/a", "star", "#ff0000"),
      "set_note_appearance",
      { path: "W/a", icon: "star", colorHex: "#ff0000" },
    ],
    [
      "transferLibrary",
      (api: Api) => api.transferLibrary("backup", ["/tmp/x.jqvbackup"]),
      "transfer_library",
      { operation: "backup", paths: ["/tmp/x.jqvbackup"], targetNotebookPath: null },
    ],
    ["revealInExplorer", (api: Api) => api.revealInExplorer(""), "reveal_in_finder", { path: "" }],
    ["deleteTrashItem", (api: Api) => api.deleteTrashItem("id-1"), "permanently_delete_trash_item", { id: "id-1" }],
    ["setTrayIconEnabled", (api: Api) => api.setTrayIconEnabled(false), "set_menu_bar_icon_enabled", { enabled: false }],
  ])("%s sends optional arguments as null", async (_name, call, command, args) => {
    const { api, sent } = setup();
    await call(api);
    expect(sent(command)).toEqual([args]);
  });

  it("moveNotebook sends both optional paths", async () => {
    const { api, sent, answers } = setup();
    answers.set("move_notebook", () => ({ from: "W", to: "W", kind: "notebook", before: null, after: null }));
    await api.moveNotebook("W");
    expect(sent("move_notebook")).toEqual([{ path: "W", toParentPath: null, beforeNotebookPath: null }]);
  });

  it("createNote in English mode asks for an English title", async () => {
    applyLanguage("en");
    const { api, sent } = setup();
    await api.createNote("Work");
    expect(sent("create_note")[0].title).toBe("Untitled note");
  });

  it("the cached library root follows the last answer", async () => {
    const { api, answers } = setup();
    expect(api.cachedLibraryRoot()).toBeNull();
    answers.set("library_root_path", () => "/home/u/.local/share/QuorinNoteEditor/Notebooks");
    await api.libraryRootPath();
    expect(api.cachedLibraryRoot()).toBe("/home/u/.local/share/QuorinNoteEditor/Notebooks");
  });

  it("setAppLanguage sends nothing outside the shell", async () => {
    const outside = setup({ inside: false });
    await outside.api.setAppLanguage("en");
    expect(outside.calls).toEqual([]);
    const inside = setup();
    await inside.api.setAppLanguage("en");
    expect(inside.sent("set_app_language")).toEqual([{ language: "en" }]);
  });

  it("storeImage learns the library root and stores a file URL as its path", async () => {
    const { api, answers, sent } = setup();
    answers.set("library_root_path", () => "/data/Notebooks");
    answers.set("store_note_asset", () => "assets/a b.png");
    expect(await api.storeImage("W/n", "file:///home/u/a%20b.png")).toBe("assets/a b.png");
    expect(sent("store_note_asset")).toEqual([{ notePath: "W/n", sourcePath: "/home/u/a b.png" }]);
    expect(api.cachedLibraryRoot()).toBe("/data/Notebooks");
  });

  it("offers the PDF export inside the shell whatever the platform", () => {
    expect(setup().api.canExportPdf()).toBe(true);
  });
});

type Api = ReturnType<typeof setup>["api"];

describe("flush, command, then relocate or forget", () => {
  const change: PathChange = { from: "W/a", to: "W/c", kind: "note", before: "# a\nedit", after: "# c\nedit" };

  it("a rename saves the drafts first, then moves them", async () => {
    const { api, drafts, library, calls, answers } = setup();
    answers.set("rename_note", () => {
      library.files.set("W/c", "# c\nedit");
      return change;
    });
    await drafts.open("W/a");
    drafts.stage("W/a", "# a\nedit");
    expect(await api.renameNote("W/a", "c")).toBe("W/c");
    expect(calls.map(([c]) => c)).toEqual(["read_note", "write_note", "rename_note"]);
    expect(drafts.get("W/c")!.draft).toBe("# c\nedit");
  });

  it("a rename whose flush fails sends nothing", async () => {
    const { api, drafts, library, sent } = setup();
    await drafts.open("W/a");
    drafts.stage("W/a", "# a\nedit");
    library.files.set("W/a", "# a\nchanged elsewhere");
    await expect(api.renameNote("W/a", "c")).rejects.toBe(CONFLICT);
    expect(sent("rename_note")).toEqual([]);
  });

  it("a note that waits for the user holds up a rename or trash of its own only; navigation none", async () => {
    const { api, drafts, library, sent, answers } = setup({ files: { "W/a": "# a\n", "W/b": "# b\n", "W/c": "# c\n" } });
    answers.set("rename_note", (args) => ({ from: args.path, to: "W/" + args.newTitle, kind: "note" }));
    for (const p of ["W/a", "W/b", "W/c"]) await drafts.open(p);
    drafts.stage("W/a", "# a\ngone");
    drafts.stage("W/c", "# c\nmine");
    library.files.delete("W/a");
    library.files.set("W/c", "# c\ntheirs");
    await api.flushDrafts();
    expect(await api.renameNote("W/b", "d")).toBe("W/d");
    await expect(api.renameNote("W/c", "e")).rejects.toBe(CONFLICT);
    await expect(api.trashNote("W/a")).rejects.toBe("笔记不存在或已移到回收站");
    expect(sent("move_note_to_trash")).toEqual([]);
    expect([drafts.get("W/a")!.draft, drafts.get("W/c")!.draft]).toEqual(["# a\ngone", "# c\nmine"]);
  });

  it("a rename the back end refuses leaves every draft under its old path", async () => {
    const { api, drafts, answers } = setup();
    answers.set("rename_note", () => Promise.reject("同一笔记本下已存在同名笔记"));
    await drafts.open("W/a");
    await expect(api.renameNote("W/a", "b")).rejects.toBe("同一笔记本下已存在同名笔记");
    expect(drafts.entries().map((e) => e.path)).toEqual(["W/a"]);
  });

  it("trashing a notebook forgets the notes below it only after the command succeeded", async () => {
    const { api, drafts, answers } = setup({ files: { "W/a": "A", "W/S/b": "B", "X/c": "C" } });
    for (const p of ["W/a", "W/S/b", "X/c"]) await drafts.open(p);
    answers.set("move_notebook_to_trash", () => Promise.reject("笔记本不存在"));
    await expect(api.trashNotebook("W")).rejects.toBe("笔记本不存在");
    expect(drafts.entries()).toHaveLength(3);
    answers.set("move_notebook_to_trash", () => null);
    await api.trashNotebook("W");
    expect(drafts.entries().map((e) => e.path)).toEqual(["X/c"]);
  });

  it("a transfer saves the drafts first and is not sent when that fails", async () => {
    const { api, drafts, library, sent } = setup();
    await drafts.open("W/a");
    drafts.stage("W/a", "# a\nedit");
    await api.transferLibrary("export-note", ["/tmp/out", "W/a"]);
    expect(library.files.get("W/a")).toBe("# a\nedit");
    drafts.stage("W/a", "# a\nagain");
    library.files.set("W/a", "elsewhere");
    await expect(api.transferLibrary("backup", ["/tmp/b"])).rejects.toBe(CONFLICT);
    expect(sent("transfer_library")).toHaveLength(1);
  });

  it("reapplying a version restores it on disk and takes it as the saved draft", async () => {
    const { api, drafts, library, answers, sent } = setup();
    answers.set("restore_note_version", () => {
      library.files.set("W/a", "# a\nold version");
      return null;
    });
    await drafts.open("W/a");
    expect(await api.reapplyNoteVersion("W/a", "v-1")).toBe("# a\nold version");
    expect(sent("restore_note_version")).toEqual([{ path: "W/a", versionId: "v-1" }]);
    expect(sent("write_note")).toEqual([]);
    expect(drafts.get("W/a")).toMatchObject({ base: "# a\nold version", draft: "# a\nold version" });
  });
});

describe("copies of drafts", () => {
  it("the conflict copy keeps the draft as a new note and shows the disk in the source", async () => {
    const { api, drafts, library, answers, sent } = setup();
    answers.set("copy_note_draft", (args) => {
      library.files.set("W/a 冲突副本", args.content as string);
      return "W/a 冲突副本";
    });
    await drafts.open("W/a");
    drafts.stage("W/a", "# a\nmine");
    library.files.set("W/a", "# a\ntheirs");
    expect(await api.saveDraftCopy("W/a")).toBe("W/a 冲突副本");
    expect(sent("copy_note_draft")).toEqual([{ path: "W/a", title: "a 冲突副本", content: "# a\nmine" }]);
    expect(drafts.get("W/a")!.draft).toBe("# a\ntheirs");
    expect(drafts.get("W/a 冲突副本")!.draft).toBe("# a\nmine");
  });

  it("the conflict copy of a note that is gone forgets the source", async () => {
    const { api, drafts, library, answers } = setup();
    answers.set("copy_note_draft", () => {
      library.files.set("W/a 2", "x");
      return "W/a 2";
    });
    await drafts.open("W/a");
    drafts.stage("W/a", "x");
    library.files.delete("W/a");
    await api.saveDraftCopy("W/a");
    expect(drafts.entries().map((e) => e.path)).toEqual(["W/a 2"]);
    await expect(api.saveDraftCopy("W/none")).rejects.toThrow("草稿不存在");
  });

  it("orphans come only from windows that are gone, and a recovered one leaves its key", async () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    const entry = (path: string, base: unknown, draft: unknown) => ({ path, base, draft, saving: false });
    storage.setItem(mirrorKey("main"), JSON.stringify([entry("W/own", "a", "b")]));
    storage.setItem(mirrorKey("content-live"), JSON.stringify([entry("W/live", "a", "b")]));
    storage.setItem(mirrorKey("content-gone"), JSON.stringify([entry("W/x", "a", "b"), entry("W/y", "same", "same"), entry("W/z", "a", "c")]));
    storage.setItem(mirrorKey("content-broken"), "{not json");
    storage.setItem("quorinnote-editor.language", "en");

    const { api } = setup({ windows: ["main", "content-live"] });
    const orphans = await api.findOrphanDrafts();
    expect(orphans.map((o) => [o.path, o.storageKey])).toEqual([
      ["W/x", mirrorKey("content-gone")],
      ["W/z", mirrorKey("content-gone")],
    ]);
  });

  it("orphans include what only the journal kept of a window that is gone, never a live window's record", async () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    const list = (path: string, draft: string) => JSON.stringify([{ path, base: "a", draft, saving: false }]);
    storage.setItem(mirrorKey("content-live"), list("W/live", "typed"));
    storage.setItem(mirrorKey("content-late"), list("W/late", "typed"));
    const backend = new MemoryJournal();
    backend.records.set(mirrorKey("main"), list("W/own", "journal"));
    backend.records.set(mirrorKey("content-live"), list("W/live", "older"));
    backend.records.set(mirrorKey("content-late"), list("W/late", "typed more"));
    backend.records.set(mirrorKey("content-killed"), list("W/killed", "only here"));
    backend.records.set("quorinnote-editor.language", "en");

    const { api } = setup({ windows: ["main", "content-live"], journal: new DraftJournal(async () => backend) });
    const orphans = await api.findOrphanDrafts();
    expect(orphans.map((o) => [o.path, o.draft, o.storageKey]).sort()).toEqual([
      ["W/killed", "only here", mirrorKey("content-killed")],
      ["W/late", "typed more", mirrorKey("content-late")],
    ]);
    expect(storage.getItem(mirrorKey("main"))).toBeNull();
    expect(storage.getItem(mirrorKey("content-live"))).toBe(list("W/live", "typed"));
    expect(storage.getItem("quorinnote-editor.language")).toBeNull();
  });

  it("recovering an orphan opens the new note and rewrites the key with what remains", async () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    const key = mirrorKey("content-gone");
    storage.setItem(key, JSON.stringify([{ path: "W/x", base: "a", draft: "b" }]));
    const { api, drafts, library, answers, sent } = setup({ windows: ["main"] });
    answers.set("copy_note_draft", (args) => {
      library.files.set("W/x 恢复草稿", args.content as string);
      return "W/x 恢复草稿";
    });
    const [orphan] = await api.findOrphanDrafts();
    expect(await api.recoverOrphanDraft(orphan)).toBe("W/x 恢复草稿");
    expect(sent("copy_note_draft")).toEqual([{ path: "W/x", title: "x 恢复草稿", content: "b" }]);
    expect(drafts.get("W/x 恢复草稿")!.draft).toBe("b");
    expect(storage.getItem(key)).toBe("[]");
    expect(await api.findOrphanDrafts()).toEqual([]);
  });
});

describe("search with drafts", () => {
  const hit = (path: string, line = 1): SearchHit => ({ path, title: path.split("/").pop()!, excerpt: "saved", line });

  it("finds unsaved notes by their drafts, after the back end's hits", async () => {
    const { api, drafts, answers } = setup({
      files: { "W/saved": "x", "W/edited": "# edited\nold apple", "W/byPath": "# p\n", "W/gone": "# g\napple" },
    });
    for (const p of ["W/edited", "W/byPath", "W/gone"]) await drafts.open(p);
    drafts.stage("W/edited", "# edited\nnothing\nGreen APPLE pie");
    drafts.stage("W/byPath", "# p\nno match here");
    drafts.stage("W/gone", "# g\npear");
    answers.set("search_notes", () => [hit("W/edited", 2), hit("W/saved"), hit("W/gone", 2)]);
    expect(await api.searchNotes("  Apple ")).toEqual([hit("W/saved"), { path: "W/edited", title: "edited", line: 3, excerpt: "Green APPLE pie" }]);
    expect((await api.searchNotes("bypath")).at(-1)).toEqual({ path: "W/byPath", title: "byPath", line: 1, excerpt: "# p" });
  });

  it("cuts excerpts to 150 code units and stops at 500 hits", async () => {
    const { api, drafts, answers } = setup({ files: { "W/long": "x" } });
    await drafts.open("W/long");
    drafts.stage("W/long", "k" + "y".repeat(300));
    answers.set("search_notes", () => Array.from({ length: 500 }, (_, i) => hit(`W/n${i}`)));
    const hits = await api.searchNotes("k");
    expect(hits).toHaveLength(500);
    expect(hits.some((h) => h.path === "W/long")).toBe(false);
    answers.set("search_notes", () => []);
    expect((await api.searchNotes("k"))[0].excerpt).toHaveLength(150);
  });
});

describe("outside the shell", () => {
  it("every command rejects and events are not registered", async () => {
    expect(realBridge.insideShell()).toBe(false);
    await expect(realBridge.invoke("list_notebooks")).rejects.toMatch(/not available/);
    const stop = await realBridge.listenBackendEvent("jqv-path-changed", () => {});
    expect(stop()).toBeUndefined();
    expect(realBridge.currentWindowLabel()).toBe("main");
  });
});

describe("the open notes' held reads", () => {
  it("an answer the shell held comes back as the string parsed before; a changed one is parsed; closed notes are let go", async () => {
    const held = new Map<string, string>(); // the text the shell's "the same" hands back, by path
    const disk = new Map([
      ["W/a", "# a\n"],
      ["W/b", "# b\n"],
    ]);
    const released: unknown[] = [];
    const shellBridge = {
      invokeText: async (_command: string, args: Record<string, unknown> = {}) => {
        const path = args.path as string;
        const text = JSON.stringify(disk.get(path));
        if (held.get(path) !== text) held.set(path, text);
        return held.get(path)!;
      },
      releaseText: (command: string, args: Record<string, unknown> = {}) => released.push([command, args]),
    };
    const parse = vi.spyOn(JSON, "parse");
    const reads = heldNoteReads(shellBridge);
    const drafts = new DraftStore(noteTextTransport(async () => null as never, reads));
    const first = await drafts.open("W/a");
    await drafts.open("W/b");
    const parsed = parse.mock.calls.length;
    await drafts.checkExternal("W/a");
    expect(await reads.read("W/a")).toBe(first);
    expect(parse.mock.calls.length).toBe(parsed);
    disk.set("W/a", "# a\nchanged on disk\n");
    await drafts.checkExternal("W/a");
    expect(drafts.get("W/a")?.draft).toBe("# a\nchanged on disk\n");
    expect(parse.mock.calls.length).toBe(parsed + 1);
    reads.keepOnly(["W/a"]);
    expect(released).toEqual([["read_note", { path: "W/b" }]]);
    parse.mockRestore();
  });
});
