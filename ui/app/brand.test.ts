import { expect, test, vi } from "vitest";
import { MemoryStorage } from "../test/fakes";
import { BRAND_CHANGED_EVENT, BRAND_KEY, DEFAULT_BRAND, limitNameEdit, logoSize, parseBrand, saveBrand } from "./brand";

const png = "data:image/png;base64,iVBORw0KGgo=";

test.each([
  [null, DEFAULT_BRAND],
  ["not json", DEFAULT_BRAND],
  [JSON.stringify({ name: "  Team  ", logo: png }), { name: "Team", logo: png }],
  [JSON.stringify({ name: "   ", logo: "data:image/jpeg;base64,AAAA" }), DEFAULT_BRAND],
  [JSON.stringify({ name: "x".repeat(40), logo: png + "A".repeat(500_000) }), { name: "x".repeat(32), logo: "/logo.png" }],
  // cut at 32 code points, never inside a surrogate pair
  [JSON.stringify({ name: "😀".repeat(40) }), { name: "😀".repeat(32), logo: "/logo.png" }],
])("stored %s reads as %j", (text, brand) => {
  expect(parseBrand(text)).toEqual(brand);
});

function fixture() {
  const storage = new MemoryStorage();
  const target = { dispatchEvent: vi.fn(() => true) };
  return { storage, target, save: (change: Parameters<typeof saveBrand>[0]) => saveBrand(change, storage, target) };
}

test("saving merges, strips control characters and raises the change event", () => {
  const { storage, target, save } = fixture();
  save({ logo: png });
  expect(save({ name: " A\u0007B " })).toEqual({ name: "AB", logo: png });
  expect(JSON.parse(storage.getItem(BRAND_KEY)!)).toEqual({ name: "AB", logo: png });
  expect(target.dispatchEvent).toHaveBeenLastCalledWith(expect.objectContaining({ type: BRAND_CHANGED_EVENT }));
  // 32 emoji are 64 code units and still a valid name
  expect(save({ name: "😀".repeat(32) }).name).toBe("😀".repeat(32));
});

test.each([["x".repeat(33)], ["   "], ["\u0001\u0002"], [""]])("the name %j is refused and nothing changes", (name) => {
  const { storage, target, save } = fixture();
  save({ name: "Kept" });
  target.dispatchEvent.mockClear();
  expect(() => save({ name })).toThrow("名称需要 1–32 个字符");
  expect(JSON.parse(storage.getItem(BRAND_KEY)!).name).toBe("Kept");
  expect(target.dispatchEvent).not.toHaveBeenCalled();
});

test("a logo that is not a small PNG data URL is refused", () => {
  const { save } = fixture();
  expect(() => save({ logo: "https://example.com/a.png" })).toThrow("Logo 图片无效或过大");
  expect(() => save({ logo: png + "A".repeat(500_000) })).toThrow("Logo 图片无效或过大");
});

test.each([
  [4000, 1000, 256, 64],
  [100, 50, 100, 50],
  [1000, 4000, 64, 256],
  [10000, 1, 256, 1],
])("a %i × %i logo is drawn at %i × %i", (w, h, ew, eh) => {
  expect(logoSize(w, h)).toEqual({ width: ew, height: eh });
});

const x31 = "x".repeat(31);
test.each([
  ["a key within the limit is kept", "ab", "abc", 4, { text: "abc", caret: 3 }],
  ["the 33rd key is refused", x31 + "y", x31 + "yz", 32, { text: x31 + "y", caret: 32 }],
  ["a key typed in the middle of a full field is refused, the rest stays", "abcd", "abXcd", 4, { text: "abcd", caret: 2 }],
  ["a paste is cut to the room left", "ab", "a12345b", 4, { text: "a12b", caret: 3 }],
  ["a paste over a selection counts the freed room", "abcd", "a123d", 4, { text: "a12d", caret: 3 }],
  ["a character outside the BMP counts once", x31, x31 + "😀", 32, { text: x31 + "😀", caret: 33 }],
  ["and is never cut in half", x31, x31 + "😀😀", 32, { text: x31 + "😀", caret: 33 }],
  ["a new emoji after one with the same first unit", "😀", "😀😁", 1, { text: "😀", caret: 2 }],
  ["a deletion is always kept", "abcdef", "abef", 4, { text: "abef", caret: 2 }],
])("the name field: %s", (_case, before, after, max, result) => {
  expect(limitNameEdit(before, after, max)).toEqual(result);
});
