import { describe, expect, it } from "vitest";
import { ListReceiver, ListSender, textDifference, type ListItem } from "./journalLists";

const long = (n: number, seed = "abcdefghij") => seed.repeat(Math.ceil(n / seed.length)).slice(0, n);
const apply = (a: string, [from, to, insert]: [number, number, string]) => a.slice(0, from) + insert + a.slice(to);

describe("the difference of two texts", () => {
  const base = long(100_000);
  it.each([
    ["one key typed in the middle", base, base.slice(0, 54_321) + "x" + base.slice(54_321)],
    ["a deletion at the start", base, base.slice(1)],
    ["an addition at the end", base, base + "tail"],
    ["a replacement across a block edge", base, base.slice(0, 16_380) + "QQQQQQQQQQ" + base.slice(16_390)],
    ["the same text", base, base],
    ["repeats around the change", "aaaa", "aaaaa"],
    ["nothing in common", "abc", "xyz"],
    ["from empty", "", "new"],
    ["to empty", "old", ""],
    ["a surrogate pair split by the change", "x😀y", "x😁y"],
  ])("%s", (_, a, b) => {
    const d = textDifference(a, b);
    expect(apply(a, d)).toBe(b);
    expect(d[2].length).toBeLessThanOrEqual(Math.max(0, b.length - Math.min(a.length, b.length)) + 10);
  });
});

describe("lists sent as their changes", () => {
  it("builds every list again exactly, as JSON, while long texts change, stay, move and go", () => {
    const sender = new ListSender();
    const receiver = new ListReceiver();
    const key = "k";
    const base = long(50_000);
    let draft = base;
    const lists: ListItem[][] = [];
    for (let i = 0; i < 20; i++) {
      draft = draft.slice(0, 20_000 + i) + String.fromCharCode(65 + i) + draft.slice(20_000 + i);
      lists.push([{ path: "W/a", base, draft, saving: false }]);
    }
    lists.push([
      { path: "W/a", base, draft, saving: true, error: "e" },
      { path: "W/b", base: "short", draft: long(9000, "xy") },
    ]);
    lists.push([{ path: "W/b", base: "short", draft: long(9000, "xy") + "!" }]); // W/a saved and gone
    lists.push([{ path: "W/a", base: draft, draft: draft + "more" }]); // back, with the saved text as its base
    lists.push([]);
    for (const list of lists) {
      const wire = sender.encode(key, list);
      expect(JSON.stringify(receiver.decode(key, wire))).toBe(JSON.stringify(list));
    }
    // A changed draft travels as the one character that differs.
    receiver.decode(key, sender.encode(key, [lists[0][0]]));
    const wire = sender.encode(key, [lists[1][0]]);
    expect(JSON.stringify(receiver.decode(key, wire))).toBe(JSON.stringify([lists[1][0]]));
    expect(JSON.stringify(wire).length).toBeLessThan(200);
  });

  it("a receiver that lost step refuses the list, and after forgetting both sides the next list goes whole", () => {
    const sender = new ListSender();
    const receiver = new ListReceiver();
    const list = (draft: string) => [{ path: "W/a", draft }];
    const text = long(10_000);
    receiver.decode("k", sender.encode("k", list(text)));
    receiver.forget("k");
    expect(() => receiver.decode("k", sender.encode("k", list(text + "1")))).toThrow("out of step");
    sender.forget("k");
    expect(receiver.decode("k", sender.encode("k", list(text + "12")))).toEqual(list(text + "12"));
  });
});
