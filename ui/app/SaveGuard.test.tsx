// @vitest-environment jsdom
import { act } from "react";
import { expect, test } from "vitest";
import { DraftStore } from "../drafts/DraftStore";
import { FakeLibrary, MemoryStorage, sleep } from "../test/fakes";
import { mountWithServices } from "../test/mountFrame";
import { AppStore, type AppBackend } from "./AppStore";
import type { Services } from "./services";
import { DialogService } from "./dialogs";
import { createPreferences } from "./preferences";
import { SaveGuard } from "./SaveGuard";
import type { TrashItem } from "../records/backend";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function harness(library: FakeLibrary) {
  const drafts = new DraftStore(library);
  const handlers = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const answers: unknown[] = [];
  const keptReads: string[][] = [];
  // Renames and answers in the order they reached the back end; a rename notes what was on disk.
  const log: string[] = [];
  const refusedTitles = new Set<string>();
  const trash: TrashItem[] = [];
  let renameDelay = 0;
  const api = {
    drafts,
    openNote: (path: string) => drafts.open(path),
    keepNoteReads: (paths: Iterable<string>) => keptReads.push([...paths].sort()),
    insideShell: () => true,
    // Registrations resolve late, after StrictMode has already unmounted the first effect.
    listenBackendEvent: async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
      await sleep(5);
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    },
    invoke: async (command: string, args: unknown) => {
      if (command === "finish_close") {
        answers.push(args);
        log.push(`answer ${(args as { success: boolean }).success}`);
      }
      return null;
    },
    renameNote: async (path: string, title: string) => {
      log.push(`rename ${path} to ${title} over ${JSON.stringify(library.files.get(path))}`);
      await sleep(renameDelay);
      if (refusedTitles.has(title)) throw "同一笔记本下已存在同名笔记";
      return `${path.slice(0, path.lastIndexOf("/"))}/${title}`;
    },
    findOrphanDrafts: async () => [],
    flushDrafts: () => drafts.flush(),
    listNotebooks: async () => [],
    listNotebookChanges: async () => ({ version: "1.1", full: true, top: [], notebooks: [] }),
    collectGarbageWhenIdle: () => {},
    listTrash: async () => [...trash],
  };
  const store = new AppStore(api as unknown as AppBackend, createPreferences(new MemoryStorage()));
  const services = { api, drafts, store, prefs: createPreferences(new MemoryStorage()), dialogs: new DialogService(), slots: {} } as unknown as Services;
  const emit = (event: string, payload: unknown) => {
    for (const h of handlers.get(event) ?? []) h({ event, payload });
  };
  return {
    drafts,
    answers,
    keptReads,
    log,
    refusedTitles,
    trash,
    slowRenames: (ms: number) => (renameDelay = ms),
    store,
    services,
    emit,
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
  };
}

async function mount(services: Services) {
  const mounted = await mountWithServices(services, <SaveGuard />);
  await act(async () => {
    await sleep(20);
  });
  return mounted;
}

test("under StrictMode a close request is answered exactly once, after the drafts are on disk", async () => {
  const library = new FakeLibrary({ "A/one": "# one\n" });
  const h = harness(library);
  await h.drafts.open("A/one");
  h.drafts.stage("A/one", "# one\nedited");
  const { root } = await mount(h.services);
  expect(h.listeners("jqv-save-before-close")).toBe(1);
  await act(async () => {
    h.emit("jqv-save-before-close", { quit: false, requestId: "r1" });
    await sleep(20);
  });
  expect(h.answers).toEqual([{ quit: false, requestId: "r1", success: true }]);
  expect(library.files.get("A/one")).toBe("# one\nedited");
  act(() => root.unmount());
  expect(h.listeners("jqv-save-before-close")).toBe(0);
});

test("a failed save answers false, clears the overlay and shows the message", async () => {
  const library = new FakeLibrary({ "A/one": "# one\n" });
  const h = harness(library);
  await h.drafts.open("A/one");
  h.drafts.stage("A/one", "# one\nmine");
  library.files.set("A/one", "# one\ntheirs");
  const { root, container } = await mount(h.services);
  await act(async () => {
    h.emit("jqv-save-before-close", { quit: true, requestId: "q" });
    await sleep(20);
  });
  expect(h.answers).toEqual([{ quit: true, requestId: "q", success: false }]);
  expect(container.querySelector(".jqv-closing")).toBeNull();
  expect(container.querySelector(".jqv-save-problems [role=alert]")?.textContent).toBe(
    "尚未保存，窗口保持打开：CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖",
  );
  expect(library.files.get("A/one")).toBe("# one\ntheirs");
  act(() => root.unmount());
});

test("closing a note's tab lets go of its read; the open notes' reads are kept", async () => {
  const library = new FakeLibrary({ "A/one": "# one\n", "A/two": "# two\n", "A/three": "# three\n" });
  const h = harness(library);
  const { root } = await mount(h.services);
  await act(async () => {
    for (const note of ["A/one", "A/two", "A/three"]) await h.store.select({ note });
  });
  expect(h.keptReads.at(-1)).toEqual(["A/one", "A/three", "A/two"]);
  const tab = h.store.getState().tabs.find((t) => JSON.stringify(t.page) === JSON.stringify({ note: "A/one" }))!;
  await act(async () => {
    await h.store.closeTab(tab.id);
  });
  expect(h.keptReads.at(-1)).toEqual(["A/three", "A/two"]);
  act(() => root.unmount());
});

test.each([
  { held: "nothing", log: ["answer true"] },
  { held: "a rename", log: ['rename A/one to two over "# two\\nedited"', "answer true"] },
  // A failure is in the banner; the text is saved, so the window closes as without the rename.
  { held: "a refused rename", refused: true, log: ['rename A/one to two over "# two\\nedited"', "answer true"] },
  // Sent already by the page (its timer or its closing): waited for, not sent again.
  { held: "a rename under way", started: true, log: ['rename A/one to two over "# one\\n"', "answer true"] },
])("a close with $held held sends each title rename once, after the text, before the answer", async (row) => {
  const library = new FakeLibrary({ "A/one": "# one\n" });
  const h = harness(library);
  await h.drafts.open("A/one");
  const { root } = await mount(h.services);
  if (row.refused) h.refusedTitles.add("two");
  await act(async () => {
    if (row.held !== "nothing") {
      const held = h.store.renames.hold(() => h.store.renameNote("A/one", "two"));
      if (row.started) {
        h.slowRenames(30);
        void h.store.renames.start(held);
      }
    }
    h.drafts.stage("A/one", "# two\nedited");
    h.emit("jqv-save-before-close", { quit: false, requestId: "r" });
    await sleep(60);
  });
  expect(h.log).toEqual(row.log);
  expect(library.files.get("A/one")).toBe("# two\nedited");
  expect(h.store.getState().error).toBe(row.refused ? "同一笔记本下已存在同名笔记" : null);
  act(() => root.unmount());
});

test("a gone note's problem offers the trash only where the trash holds it; a conflict shows the disk text when asked", async () => {
  const library = new FakeLibrary({ "A/Trashed": "1", "B/Inside": "2", "A/Deleted": "3", "A/Changed": "4" });
  const h = harness(library);
  const paths = ["A/Trashed", "B/Inside", "A/Deleted", "A/Changed"];
  for (const p of paths) {
    await h.drafts.open(p);
    h.drafts.stage(p, p + " typed");
  }
  for (const p of ["A/Trashed", "B/Inside", "A/Deleted"]) library.files.delete(p);
  library.files.set("A/Changed", "4 elsewhere");
  const trashed = { trashedAt: "2026-01-01T00:00:00Z", createdAt: null };
  h.trash.push({ id: "t1", kind: "note", originalPath: "A/Trashed", title: "Trashed", ...trashed });
  h.trash.push({ id: "t2", kind: "notebook", originalPath: "B", title: "B", ...trashed });
  const { root, container } = await mount(h.services);
  await act(async () => {
    for (const p of paths) await h.drafts.checkExternal(p);
    await h.store.refresh();
  });
  const item = (p: string) => [...container.querySelectorAll(".jqv-save-problems__item")].find((i) => i.querySelector("strong")?.textContent === p)!;
  const buttons = (p: string) => [...item(p).querySelectorAll("button")].map((b) => b.textContent);
  const gone = ["将草稿另存为副本", "放弃草稿", "关闭提示"];
  expect(buttons("A/Trashed")).toEqual(["打开回收站", ...gone]);
  expect(buttons("B/Inside")).toEqual(["打开回收站", ...gone]);
  expect(buttons("A/Deleted")).toEqual(gone);
  expect(item("A/Deleted").textContent).toContain("原笔记已在应用之外被删除或移走，回收站中没有它。");

  const disk = () => item("A/Changed").querySelector(".jqv-save-problems__disk")?.textContent ?? null;
  expect(disk()).toBeNull();
  const toggle = async (label: string) => {
    const button = [...item("A/Changed").querySelectorAll("button")].find((b) => b.textContent === label)!;
    await act(async () => {
      button.click();
      await sleep(10);
    });
  };
  await toggle("查看磁盘版本");
  expect(disk()).toBe("4 elsewhere");
  expect(h.drafts.get("A/Changed")!.draft).toBe("A/Changed typed");
  await toggle("收起磁盘版本");
  expect(disk()).toBeNull();
  act(() => root.unmount());
});
