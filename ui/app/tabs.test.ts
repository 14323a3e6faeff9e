import { describe, expect, test } from "vitest";
import { pageKeyOf, type PageRef } from "./pageRef";
import * as rules from "./tabs";
import type { SplitState, Tab, TabState } from "./tabs";

let n = 0;
const ids = { uuid: () => `${String(++n).padStart(8, "0")}-0000-4000-8000-000000000000` };

const tab = (id: string, page: PageRef, isPinned = false): Tab => ({ id, title: id, page, isPinned });
const a = tab("a", { note: "nb/a" });
const b = tab("b", { note: "nb/b" });
const c = tab("c", { note: "nb/c" });
const d = tab("d", { notebook: "nb" });

function state(tabs: Tab[], activeTabId: string, split: Partial<SplitState> | null = null): TabState {
  const full = split && {
    orientation: "horizontal" as const,
    ratio: 0.5,
    secondaryTabIds: [],
    secondaryActiveId: "",
    focusedPane: "secondary" as const,
    ...split,
  };
  return { tabs, activeTabId, split: full, selected: tabs.find((t) => t.id === activeTabId)?.page ?? "workspaceHome" };
}
const order = (s: TabState) => s.tabs.map((t) => t.id).join("");

describe("select places the page", () => {
  test.each([
    // [case, state, page, tabs after, activeTabId, secondary ids, secondaryActiveId, focus]
    ["no split, open tab is reused", state([a, b], "a"), { note: "nb/b" }, "ab", "b", null, null, null],
    [
      "secondary focus pulls a primary tab over",
      state([a, b, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c" }),
      { note: "nb/b" },
      "abc",
      "a",
      "cb",
      "b",
      "secondary",
    ],
    [
      "pulling the primary pane's active tab over makes the tab it shows next its active one",
      state([a, b, c], "b", { secondaryTabIds: ["c"], secondaryActiveId: "c" }),
      { note: "nb/b" },
      "abc",
      "a",
      "cb",
      "b",
      "secondary",
    ],
    [
      "primary focus on a secondary tab moves the focus",
      state([a, b, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c", focusedPane: "primary" }),
      { note: "nb/c" },
      "abc",
      "a",
      "c",
      "c",
      "secondary",
    ],
    [
      "primary focus otherwise activates in primary",
      state([a, b, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c", focusedPane: "primary" }),
      { note: "nb/b" },
      "abc",
      "b",
      "c",
      "c",
      "primary",
    ],
    [
      "the primary pane's only tab stays there",
      state([a, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c" }),
      { note: "nb/a" },
      "ac",
      "a",
      "c",
      "c",
      "primary",
    ],
  ] as const)("%s", (_, s, page, tabs, active, secondary, secondaryActive, focus) => {
    const next = rules.placeSelect(s, page as PageRef, ids);
    expect(order(next)).toBe(tabs);
    expect(next.activeTabId).toBe(active);
    expect(next.split?.secondaryTabIds.join("") ?? null).toBe(secondary);
    expect(next.split?.secondaryActiveId ?? null).toBe(secondaryActive);
    expect(next.split?.focusedPane ?? null).toBe(focus);
    expect(pageKeyOf(next.selected)).toBe(pageKeyOf(page as PageRef));
  });

  test("a new page gets a tab named by its key", () => {
    const next = rules.placeSelect(state([a], "a"), { notebook: "x/y" }, ids);
    expect(next.tabs[1].id).toMatch(/^tab-notebook:x\/y-[0-9a-f]{8}$/);
    expect(next.tabs[1].title).toBe("y");
    expect(next.activeTabId).toBe(next.tabs[1].id);
  });
});

describe("closeTab", () => {
  test.each([
    ["the only tab stays", state([a], "a"), "a", "a", "a", null, null],
    ["a pinned tab stays", state([tab("a", { note: "nb/a" }, true), b], "a"), "a", "ab", "a", null, null],
    ["closing the active tab activates the primary pane's last", state([a, b, c], "a"), "a", "bc", "a", null, "activate c"],
    ["closing another tab changes nothing else", state([a, b, c], "a"), "b", "ac", "a", null, null],
    // secondary pane
    [
      "the secondary pane's last tab ends the split, keeping the active one",
      state([a, b, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c" }),
      "c",
      "ab",
      "a",
      null,
      "select nb/a",
    ],
    [
      "the secondary pane's other tab hands over to the pane's last",
      state([a, b, c], "a", { secondaryTabIds: ["b", "c"], secondaryActiveId: "b" }),
      "b",
      "ac",
      "a",
      "c",
      null,
    ],
    // primary pane while split
    [
      "the primary pane's last tab ends the split on the secondary tab",
      state([a, b, c], "a", { secondaryTabIds: ["b", "c"], secondaryActiveId: "c" }),
      "a",
      "bc",
      "c",
      null,
      "select nb/c",
    ],
  ] as const)("%s", (_, s, id, tabs, active, secondary, then) => {
    const { state: next, then: follow } = rules.closeTab(s, id);
    expect(order(next)).toBe(tabs);
    expect(next.activeTabId).toBe(active);
    expect(next.split?.secondaryTabIds.join("") ?? null).toBe(secondary);
    const shown = follow === null ? null : "select" in follow ? `select ${pageKeyOf(follow.select).replace(/^note:/, "")}` : `activate ${follow.activate}`;
    expect(shown).toBe(then);
  });
});

describe("close others and close all", () => {
  const pinned = tab("p", "settings", true);
  test("others keeps the tab and the pinned ones and ends the split", () => {
    const { state: next, then } = rules.closeOtherTabs(state([pinned, a, b, c], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c" }), "b");
    expect(order(next)).toBe("pb");
    expect(next.split).toBeNull();
    expect(then).toEqual({ select: { note: "nb/b" } });
  });
  test.each([
    ["without pins one home tab is left", [a, b], "home"],
    ["an open home tab is kept", [a, tab("h", "workspaceHome"), b], "h"],
    ["with pins only the pinned stay", [a, pinned, b], "p"],
  ] as const)("%s", (_, tabs, left) => {
    const { state: next, then } = rules.closeAllTabs(state([...tabs], tabs[0].id, { secondaryTabIds: [tabs[1].id], secondaryActiveId: tabs[1].id }), ids);
    expect(next.split).toBeNull();
    expect(next.tabs).toHaveLength(1);
    if (left === "home") expect(next.tabs[0].id).toMatch(/^tab-home-[0-9a-f]{6}$/);
    else expect(next.tabs[0].id).toBe(left);
    expect(next.activeTabId).toBe(next.tabs[0].id);
    expect(then).toEqual({ select: next.tabs[0].page });
  });
});

describe("pinning and reordering", () => {
  test("pinning the third tab moves it to the front; unpinning leaves it there", () => {
    const pinned = rules.toggleTabPin(state([a, b, c], "a"), "c");
    expect(order(pinned)).toBe("cab");
    expect(order(rules.toggleTabPin(pinned, "c"))).toBe("cab");
  });
  test("pinned tabs keep their order among themselves", () => {
    const s = rules.toggleTabPin(rules.toggleTabPin(state([a, b, c, d], "a"), "c"), "b");
    expect(order(s)).toBe("cbad");
  });
  test.each([
    ["inside the whole list", state([a, b, c], "a"), "a", 2, undefined, "bca", null],
    ["an index past the end is clamped", state([a, b, c], "a"), "a", 99.7, undefined, "bca", null],
    ["a fractional index is floored", state([a, b, c], "c"), "c", 0.9, undefined, "cab", null],
    ["inside the secondary pane", state([a, b, c, d], "a", { secondaryTabIds: ["c", "d"], secondaryActiveId: "c" }), "d", 0, "secondary", "abcd", "dc"],
    [
      "the primary pane keeps the secondary tabs last",
      state([a, c, b, d], "a", { secondaryTabIds: ["c"], secondaryActiveId: "c" }),
      "d",
      0,
      "primary",
      "dabc",
      "c",
    ],
  ] as const)("%s", (_, s, id, index, pane, tabs, secondary) => {
    const next = rules.reorderTabs(s, id, index, pane);
    expect(order(next)).toBe(tabs);
    expect(next.split?.secondaryTabIds.join("") ?? null).toBe(secondary);
  });
});

describe("split", () => {
  test("begin moves the tab into a focused secondary pane and keeps another active tab", () => {
    const next = rules.beginTabSplit(state([a, b, c], "c"), "c", "vertical");
    expect(next.activeTabId).toBe("b");
    expect(next.split).toMatchObject({ orientation: "vertical", ratio: 0.5, secondaryTabIds: ["c"], secondaryActiveId: "c", focusedPane: "secondary" });
    expect(rules.beginTabSplit(state([a], "a"), "a", "horizontal").split).toBeNull();
  });
  test.each([
    [0.95, 0.8],
    [0.1, 0.2],
    [0.37, 0.37],
  ])("ratio %s is stored as %s", (ratio, stored) => expect(rules.clampSplitRatio(ratio)).toBe(stored));
});
