import { expect, test } from "vitest";
import { MemoryStorage } from "../test/fakes";
import { createPreferences, pageThemeBackground, parseFavorites, FONT_SIZE_KEY, FONT_SIZE_MIGRATED_KEY } from "./preferences";

const prefsWith = (entries: Record<string, string>) => {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(entries)) storage.setItem("quorinnote-editor." + k, v);
  return { storage, prefs: createPreferences(storage) };
};

test.each([
  [{}, 13],
  [{ "editor.fontSize": "15" }, 13],
  [{ "editor.fontSize": "15", "editor.fontSizeDefault13Migrated": "1" }, 15],
  [{ "editor.fontSize": "25" }, 20],
  [{ "editor.fontSize": "11.5" }, 12],
  [{ "editor.fontSize": "abc" }, 13],
  [{ "editor.fontSize": "" }, 13],
])("font size %j reads %s", (entries, size) => {
  expect(prefsWith(entries).prefs.getEditorFontSize()).toBe(size);
});

test("the old default becomes 13 once; a 15 chosen afterwards stays", () => {
  const { storage, prefs } = prefsWith({ "editor.fontSize": "15" });
  expect(prefs.getEditorFontSize()).toBe(13);
  expect(storage.getItem(FONT_SIZE_MIGRATED_KEY)).toBe("1");
  prefs.setEditorFontSize(15);
  expect(prefs.getEditorFontSize()).toBe(15);
  expect(storage.getItem(FONT_SIZE_KEY)).toBe("15");
});

test.each([
  ["appearance.mode", "dark", "getAppearance", "dark"],
  ["appearance.mode", "sepia", "getAppearance", "system"],
  ["editor.colorTheme", "cool", "getEditorTheme", "cool"],
  ["editor.colorTheme", "Cool", "getEditorTheme", "system"],
  ["menubar.enabled", "true", "getMenuBarIconEnabled", true],
  ["menubar.enabled", "1", "getMenuBarIconEnabled", true],
  ["menubar.enabled", "yes", "getMenuBarIconEnabled", false],
  ["menubar.enabled", "0", "getMenuBarIconEnabled", false],
] as const)("%s %s reads %s", (key, value, reader, expected) => {
  expect(prefsWith({ [key]: value }).prefs[reader]()).toBe(expected);
});

test("absent keys give the defaults, and a refusing storage too", () => {
  const { prefs } = prefsWith({});
  expect([prefs.getAppearance(), prefs.getEditorTheme(), prefs.getMenuBarIconEnabled(), prefs.getSidebarWidth()]).toEqual(["system", "system", true, 240]);
  const broken = {
    getItem: () => {
      throw new Error("denied");
    },
    setItem: () => {
      throw new Error("full");
    },
    removeItem: () => {},
  };
  const refused = createPreferences(broken);
  expect(refused.getEditorFontSize()).toBe(13);
  expect(() => refused.setAppearance("dark")).not.toThrow();
});

test.each([
  ["300.6", 301],
  ["100", 200],
  ["999", 360],
  ["wide", 240],
])("sidebar width %s reads %s", (stored, width) => {
  const storage = new MemoryStorage();
  storage.setItem("jq.sidebarWidth", stored);
  expect(createPreferences(storage).getSidebarWidth()).toBe(width);
});

test.each([
  ['["note:a", 3, null, "trash"]', ["note:a", "trash"]],
  ['{"a": 1}', []],
  ["not json", []],
  [null, []],
])("favourites %s read as %j", (text, keys) => expect(parseFavorites(text)).toEqual(keys));

test("a cool page in the dark appearance paints #1f242e; the default theme paints nothing", () => {
  expect(pageThemeBackground("cool", true)).toBe("#1f242e");
  expect(pageThemeBackground("parchment", false)).toBe("#fdf7ed");
  expect(pageThemeBackground("system", true)).toBeNull();
});
