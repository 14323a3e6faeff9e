import { describe, expect, test } from "vitest";
import { TreeSlots } from "./treeSlots";

describe("tree row elements", () => {
  test("a kept row keeps its element; a new one takes a free element of its kind; a returning one its own", () => {
    const slots = new TreeSlots();
    expect(slots.place(["notebook:A", "note:A/1", "note:A/2", "notebook:B"])).toEqual(["notebook:A", "note:A/1", "note:A/2", "notebook:B"]);
    // A filter key hides A/1 and B and moves A/2 up; C and A/3 come in.
    expect(slots.place(["notebook:A", "note:A/2", "note:A/3", "notebook:C"])).toEqual(["notebook:A", "note:A/3", "note:A/2", "notebook:C"]);
    // Fewer rows: the rest show nothing but keep what they showed, so a backspace finds them.
    expect(slots.place(["note:A/2"])).toEqual([null, null, "note:A/2", null]);
    expect(slots.place(["notebook:A", "note:A/2", "note:A/3", "notebook:C"])).toEqual(["notebook:A", "note:A/3", "note:A/2", "notebook:C"]);
    // More rows than elements: elements are added at the end.
    expect(slots.place(["notebook:A", "note:A/2", "note:A/3", "notebook:C", "note:C/1"])).toEqual([
      "notebook:A",
      "note:A/3",
      "note:A/2",
      "notebook:C",
      "note:C/1",
    ]);
  });

  test("on random windows every row has one element, kept rows stay, and elements grow only as needed", () => {
    let seed = 7;
    const rnd = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000) * n);
    const all = Array.from({ length: 60 }, (_, i) => (i % 3 === 0 ? "notebook:" : "note:") + i);
    const slots = new TreeSlots();
    let before: readonly (string | null)[] = [];
    for (let round = 0; round < 300; round++) {
      // A window: a run of rows (a scroll) or a scattered pick (a filter), up to 25 rows.
      const start = rnd(all.length);
      const keys = rnd(2) ? all.slice(start, start + rnd(26)) : all.filter(() => rnd(3) === 0).slice(0, 25);
      const placed = slots.place(keys);
      const shown = placed.filter((k) => k !== null);
      expect([...shown].sort(), `round ${round}`).toEqual([...keys].sort());
      expect(placed.length).toBe(Math.max(before.length, keys.length));
      before.forEach((k, i) => {
        if (k !== null && keys.includes(k)) expect(placed[i], `round ${round}: ${k} moved`).toBe(k);
      });
      expect(slots.place(keys)).toEqual(placed);
      before = placed;
    }
  });
});
