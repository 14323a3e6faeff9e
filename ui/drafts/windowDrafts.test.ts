import { afterEach, describe, expect, it } from "vitest";
import { FakeLibrary, MemoryStorage, installStorage } from "../test/fakes";
import { DraftJournal } from "./journal";
import { createWindowDraftStore } from "./windowDrafts";

const start = () => createWindowDraftStore("main", new FakeLibrary(), new DraftJournal(null));

let restore: (() => void) | null = null;
afterEach(() => {
  restore?.();
  restore = null;
});

describe("the window's draft store", () => {
  it("takes over the drafts its mirror key kept from the last run, and keeps the mirror current", () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    const key = "quorinnote-editor.drafts.main";
    storage.setItem(key, JSON.stringify([{ path: "W/a", base: "A", draft: "A typed" }]));
    storage.setItem("quorinnote-editor.drafts.content-x", JSON.stringify([{ path: "W/b", base: "B", draft: "B typed" }]));

    const store = start();
    expect(store.entries().map((e) => [e.path, e.draft, e.error])).toEqual([["W/a", "A typed", "发现上次未保存的草稿"]]);
    store.stage("W/a", "A typed more");
    expect(JSON.parse(storage.getItem(key)!)[0].draft).toBe("A typed more");
    store.stage("W/a", "A");
    expect(storage.getItem(key)).toBe("[]");
  });

  it("ignores a mirror that does not parse, and works without local storage", () => {
    const storage = new MemoryStorage();
    restore = installStorage(storage);
    storage.setItem("quorinnote-editor.drafts.main", "{");
    expect(start().entries()).toEqual([]);
    restore();
    restore = installStorage(undefined as unknown as Storage);
    expect(start().entries()).toEqual([]);
  });
});
