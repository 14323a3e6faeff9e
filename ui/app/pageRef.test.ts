import { expect, test } from "vitest";
import { bootstrapPageFromUrl, pageKeyOf, parsePageKey } from "./pageRef";

test.each([
  ["workspaceHome", "workspaceHome"],
  ["  trash ", "trash"],
  ["settings", "settings"],
  ["note:A/笔记 1", { note: "A/笔记 1" }],
  ["notebook:A/B", { notebook: "A/B" }],
  ["note:", null],
  ["notebook:", null],
  ["", null],
  ["Trash", null],
  ["page:x", null],
])("parsePageKey(%j) = %j", (text, page) => expect(parsePageKey(text)).toEqual(page));

test.each([
  ["?bootstrap=" + encodeURIComponent("note:工作/周报 #3 & 100%"), { note: "工作/周报 #3 & 100%" }],
  ["?bootstrap=notebook%3AA", { notebook: "A" }],
  ["?bootstrap=note%3A", null],
  ["?other=1", null],
  ["", null],
])("bootstrapPageFromUrl(%j)", (search, page) => expect(bootstrapPageFromUrl(search)).toEqual(page));

test("page keys round-trip", () => {
  for (const page of ["trash", { note: "a/b" }, { notebook: "a" }] as const) expect(parsePageKey(pageKeyOf(page))).toEqual(page);
});
