import { describe, expect, it } from "vitest";
import { collectHeadings, noteMarkdownParser } from "../../editor";
import { headingText, hasChildren, outlineHeadings, parseOutlineWidth, visibleHeadings, type OutlineHeading } from "./outline";

const outlineOf = (text: string) => outlineHeadings(collectHeadings(noteMarkdownParser.parse(text)), (from, to) => text.slice(from, to));

describe("heading text", () => {
  it.each([
    ["## Plain", false, "Plain"],
    ["### Closing hashes ###", false, "Closing hashes"],
    ["# C#", false, "C#"],
    ["#", false, ""],
    ["## **Bold** _it_ `code`", false, "Bold it code"],
    ["# See [[Other note]] here", false, "See Other note here"],
    ["Setext title\n===", true, "Setext title"],
    ["Two *lines*\nof setext\n---", true, "Two lines\nof setext"],
  ])("%j shows %j", (source, setext, expected) => {
    expect(headingText(source, setext)).toBe(expected);
  });
});

describe("outline of a note", () => {
  it("finds ATX and Setext headings in order, with offsets as ids, and none in code or paragraphs", () => {
    const text = "# Title\n\npara # not\n\n```\n# in code\n```\n\nSub\n---\n\n> ### Quoted\n";
    expect(outlineOf(text)).toEqual([
      { id: "h-0", level: 1, text: "Title", offset: 0 },
      { id: "h-" + text.indexOf("Sub"), level: 2, text: "Sub", offset: text.indexOf("Sub") },
      { id: "h-" + text.indexOf("###"), level: 3, text: "Quoted", offset: text.indexOf("###") },
    ]);
  });

  it("counts every heading of a long note, past any viewport", () => {
    const text = Array.from({ length: 3000 }, (_, i) => `## Heading ${i}\n\n${"word ".repeat(60)}\n`).join("\n");
    const headings = outlineOf(text);
    expect(headings).toHaveLength(3000);
    expect(headings[2999].text).toBe("Heading 2999");
    expect(text.startsWith("## Heading 2999", headings[2999].offset)).toBe(true);
  });
});

describe("collapsing", () => {
  const h = (id: string, level: number): OutlineHeading => ({ id, level, text: id, offset: 0 });
  const list = [h("a", 1), h("b", 2), h("c", 3), h("d", 4), h("e", 2), h("f", 3), h("g", 1), h("i", 3)];
  const ids = (collapsed: string[]) =>
    visibleHeadings(list, new Set(collapsed))
      .map((x) => x.id)
      .join("");

  it.each([
    [[], "abcdefgi"],
    [["b"], "abefgi"], // deeper ones hidden up to the next level 2
    [["a"], "agi"], // up to the next level 1
    [["b", "e"], "abegi"], // the heading that ends a hiding starts its own
    [["c", "b"], "abefgi"],
    [["d"], "abcdefgi"], // a leaf hides nothing
    [["g"], "abcdefg"], // runs to the end
  ])("collapsed %j leaves %s", (collapsed, expected) => {
    expect(ids(collapsed)).toBe(expected);
  });

  it("a heading has children only when the next one is deeper", () => {
    expect(list.map((_, i) => hasChildren(list, i))).toEqual([true, true, true, false, true, false, true, false]);
  });
});

describe("stored outline width", () => {
  it.each([
    [null, 180],
    ["", 180],
    ["abc", 180],
    ["Infinity", 180],
    ["1000", 320],
    ["10", 140],
    ["200.6", 201],
  ])("%j opens at %i px", (stored, width) => {
    expect(parseOutlineWidth(stored)).toBe(width);
  });
});
