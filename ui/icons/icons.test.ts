// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { BuiltinIconSet, LegacyIconAliases, findBuiltinIcon, isIconImageSource, resolveIconId } from "./index";

const ids = [
  "folder",
  "folder-blue",
  "folder-green",
  "folder-orange",
  "folder-purple",
  "folder-pink",
  "folder-teal",
  "document",
  "book",
  "notebook",
  "memo",
  "star",
  "heart",
  "lightbulb",
  "rocket",
  "leaf",
  "flame",
  "music",
  "camera",
  "code",
  "brain",
  "sparkles",
  "bookmark",
  "pin",
  "coffee",
];

describe("BuiltinIconSet", () => {
  it("holds the 25 icons in grid order, each a 24-unit SVG without a default fill", () => {
    expect(BuiltinIconSet.map((i) => i.id)).toEqual(ids);
    expect(BuiltinIconSet.map((i) => i.group).join(" ")).toBe("folder ".repeat(7) + "note ".repeat(4) + Array(14).fill("mark").join(" "));
    for (const icon of BuiltinIconSet) {
      expect(icon.svg).toMatch(/^<svg [^>]*viewBox="0 0 24 24"[^>]*fill="none"[^>]*>.+<\/svg>$/);
      expect(icon.label).not.toBe("");
    }
    for (const icon of BuiltinIconSet) {
      const parsed = new DOMParser().parseFromString(icon.svg, "image/svg+xml");
      expect(parsed.querySelector("parsererror"), icon.id).toBeNull();
      expect(parsed.documentElement.childElementCount, icon.id).toBeGreaterThan(0);
    }
  });

  it("draws the coloured folders in their fixed colours and the plain one in the text colour", () => {
    expect(findBuiltinIcon("folder-teal").svg).toMatch(/fill="#0D9488".*fill="#14B8A6".*fill="#5EEAD4"/); // back, tab, front;
    expect(findBuiltinIcon("folder").svg).not.toMatch(/#[0-9A-F]{6}/i);
    expect(findBuiltinIcon("folder").svg).toContain("currentColor");
  });
});

describe("resolveIconId", () => {
  const rows: [name: string | null | undefined, fallback: string | undefined, id: string][] = [
    ["star", undefined, "star"],
    ["folder-pink", undefined, "folder-pink"],
    ["folder.fill", undefined, "folder"],
    ["folder.badge.plus", undefined, "folder-blue"],
    ["warn", undefined, "flame"],
    ["check", undefined, "star"],
    ["info", undefined, "document"],
    ["mappin", undefined, "pin"],
    ["", undefined, "document"],
    [null, "folder", "folder"],
    [undefined, "lightbulb", "lightbulb"],
    ["unicorn", undefined, "document"],
    ["unicorn", "lightbulb", "lightbulb"],
    ["Star", undefined, "document"], // names are exact
    ["toString", undefined, "document"], // no inherited property passes for an alias
    ["constructor", "folder", "folder"],
  ];
  it.each(rows)("%s (fallback %s) gives %s", (name, fallback, id) => {
    expect(resolveIconId(name, fallback)).toBe(id);
    expect(findBuiltinIcon(name, fallback).id).toBe(id);
  });

  it("resolves every alias to a built-in icon", () => {
    expect(Object.keys(LegacyIconAliases)).toHaveLength(26);
    for (const [alias, id] of Object.entries(LegacyIconAliases)) {
      expect(ids).toContain(id);
      expect(resolveIconId(alias, "none")).toBe(id);
    }
  });

  it("falls back to the document icon when the fallback is no icon either", () => {
    expect(findBuiltinIcon("unicorn", "nothing").id).toBe("document");
  });
});

describe("isIconImageSource", () => {
  const rows: [string | null, boolean][] = [
    ["data:image/png;base64,AAAA", true],
    ["blob:app://localhost/1234", true],
    ["https://example.org/i.png", true],
    ["file:///home/me/i.png", true],
    ["DATA:image/png;base64,AAAA", false],
    ["data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'/>", false],
    ["folder.fill", false],
    ["", false],
    [null, false],
  ];
  it.each(rows)("%s is an image: %s", (icon, image) => {
    expect(isIconImageSource(icon)).toBe(image);
  });
});
