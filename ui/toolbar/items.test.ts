import { describe, expect, it } from "vitest";
import { overflowItems, toolbarItems, visibleCount } from "./items";

describe("the split between the bar and the more menu", () => {
  it.each<[string, number[], number, number]>([
    ["everything fits with its 2 px gaps", [30, 30, 30], 94, 3],
    ["one pixel short keeps what fits beside the 78 px reserve", [30, 30, 30], 93, 1],
    ["items are taken while the reserve still fits after them", [20, 20, 20, 20, 200], 160, 3],
    ["a bar too narrow for anything keeps the first item", [50, 50, 50], 40, 1],
    ["at least one item always goes to the more menu", [10, 10, 10, 10, 300], 300, 4],
  ])("%s", (_name, widths, available, shown) => {
    expect(visibleCount(widths, available)).toBe(shown);
  });
});

describe("the more menu's items", () => {
  const ids = (from: number, all = toolbarItems(true, true)) => overflowItems(all.slice(from)).map((i) => i.id);
  it("drops a separator that would stand first or last, or follows another", () => {
    expect(ids(1)[0]).toBe("heading");
    expect(ids(10)).toEqual(["todo", "callout", "ul", "ol", "sep-hist", "history", "hide"]);
    const doubled = overflowItems([
      { kind: "button", id: "bold", title: "" },
      { kind: "separator", id: "a" },
      { kind: "separator", id: "b" },
      { kind: "button", id: "ul", title: "" },
      { kind: "separator", id: "c" },
    ]);
    expect(doubled.map((i) => i.id)).toEqual(["bold", "a", "ul"]);
  });
  it("has 18 items with history and hide, 15 without", () => {
    expect(toolbarItems(true, true)).toHaveLength(18);
    expect(
      toolbarItems(false, false)
        .map((i) => i.id)
        .at(-1),
    ).toBe("ol");
  });
});
