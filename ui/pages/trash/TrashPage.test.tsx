// @vitest-environment jsdom
import { act } from "react";
import { expect, test } from "vitest";
import { AppStore, type AppBackend } from "../../app/AppStore";
import { DialogService } from "../../app/dialogs";
import { createPreferences } from "../../app/preferences";
import type { Services } from "../../app/services";
import type { TrashItem } from "../../records/backend";
import { MemoryStorage, sleep } from "../../test/fakes";
import { mountWithServices } from "../../test/mountFrame";
import { TrashPage } from "./TrashPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const item = (id: string): TrashItem => ({
  id,
  kind: "note",
  originalPath: `A/${id}`,
  title: id,
  trashedAt: "2026-01-01T00:00:00+00:00",
  createdAt: null,
});

/** A back end holding a trash, counting its listings. */
function harness(ids: string[]) {
  let trash = ids.map(item);
  const calls: string[] = [];
  const api = {
    listNotebooks: async () => (calls.push("list_notebooks"), []),
    listNotebookChanges: async () => (calls.push("list_notebooks"), { version: "1.1", full: true, top: [], notebooks: [] }),
    collectGarbageWhenIdle: () => {},
    listTrash: async () => (calls.push("list_trash"), structuredClone(trash)),
    restoreTrashItem: async (id: string) => void (trash = trash.filter((t) => t.id !== id)),
    deleteTrashItem: async (id: string) => void (trash = trash.filter((t) => t.id !== id)),
    emptyTrash: async () => void (trash = []),
  };
  const store = new AppStore(api as unknown as AppBackend, createPreferences(new MemoryStorage()));
  const dialogs = new DialogService();
  // Every confirmation is answered yes as soon as it is asked.
  dialogs.subscribe(() => {
    const open = dialogs.snapshot();
    if (open?.kind === "confirm") queueMicrotask(() => open.answer(true));
  });
  const services = { api, store, dialogs } as unknown as Services;
  return { store, services, calls, trashElsewhere: (id: string) => (trash = [...trash, item(id)]) };
}

async function mount(services: Services) {
  const { root, container } = await mountWithServices(services, <TrashPage />);
  await act(() => sleep(10));
  const titles = () => [...container.querySelectorAll(".jq-trash-list strong")].map((e) => e.textContent);
  const click = async (selector: string) => {
    await act(async () => {
      container.querySelector<HTMLButtonElement>(selector)!.click();
      await sleep(10);
    });
  };
  return { root, titles, click };
}

test("each action lists the trash once, and the page follows a refresh for changes made elsewhere", async () => {
  const h = harness(["one", "two", "three", "four"]);
  const page = await mount(h.services);
  expect(page.titles()).toEqual(["one", "two", "three", "four"]);

  const listings = async (run: () => Promise<void>) => {
    h.calls.length = 0;
    await run();
    return h.calls.filter((c) => c === "list_trash").length;
  };
  const cases: Array<[string, () => Promise<void>, string[]]> = [
    ["restore", () => page.click(".jq-trash-list li:first-child .jq-toolbar-btn:not(.is-danger)"), ["two", "three", "four"]],
    ["delete for good", () => page.click(".jq-trash-list li:first-child .jq-toolbar-btn.is-danger"), ["three", "four"]],
    // Another window's trash reaches the page through the store's periodic refresh alone.
    ["a note trashed elsewhere", () => act(async () => (h.trashElsewhere("five"), await h.store.refresh())), ["three", "four", "five"]],
    ["empty", () => page.click(".jq-panel-header .jq-toolbar-btn.is-danger"), []],
  ];
  for (const [what, run, after] of cases) {
    expect(await listings(run), what).toBe(1);
    expect(page.titles(), what).toEqual(after);
  }
  act(() => page.root.unmount());
});
