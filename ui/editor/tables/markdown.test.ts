import { describe, expect, it } from "vitest";
import { cellAtOffset, isTableStart, parseMarkdownTable, writeMarkdownTable, type TableModel } from "./markdown";

describe("reading a table", () => {
  it("reads alignments, pads short rows and keeps the cells of long ones beyond the header", () => {
    expect(parseMarkdownTable("| a | b |\n|---|:---:|\n| 1 |\n| x | y | z |")).toEqual({
      header: ["a", "b"],
      aligns: ["left", "center"],
      rows: [
        ["1", ""],
        ["x", "y", "z"],
      ],
    });
    expect(parseMarkdownTable("a | b | c\r\n:--- | ---: | :---:\r\n\r\n1|2|3  ")).toEqual({
      header: ["a", "b", "c"],
      aligns: ["left", "right", "center"],
      rows: [["1", "2", "3"]],
    });
  });

  it.each([
    ["one line", "| a | b |"],
    ["a delimiter cell with two dashes", "| a | b |\n|---|:-:|"],
    ["a delimiter row with text", "| a | b |\n| x | y |"],
  ])("gives no table for %s", (_name, text) => {
    expect(parseMarkdownTable(text)).toBeNull();
  });

  it("takes off one space on each side of a cell only", () => {
    expect(parseMarkdownTable("|  a  |b|\n|---|---|")!.header).toEqual([" a ", "b"]);
  });

  it("reads <br> in its forms as a line break and \\| as a bar", () => {
    expect(parseMarkdownTable("| a<br>b<BR/>c<br />d | x\\|y |\n|---|---|")!.header).toEqual(["a\nb\nc\nd", "x|y"]);
  });
});

describe("writing a table", () => {
  it("writes back the cells beyond the header when another cell changed", () => {
    const model = parseMarkdownTable("| a | b |\n| --- | --- |\n| 1 | 2 | extra cell |\n| 3 | 4 |")!;
    model.rows[1][0] = "three";
    expect(writeMarkdownTable(model)).toBe("| a | b |\n| --- | --- |\n| 1 | 2 | extra cell |\n| three | 4 |");
  });

  it("writes aligned delimiters, padded rows and escaped cells", () => {
    const model: TableModel = { header: ["a", "b", "c"], aligns: ["center", "right"], rows: [["x|y", "1\n2"]] };
    expect(writeMarkdownTable(model)).toBe("| a | b | c |\n| :---: | ---: | --- |\n| x\\|y | 1<br>2 |  |");
    expect(writeMarkdownTable({ header: [], aligns: [], rows: [["x"]] })).toBe("");
  });

  // Round trip: every cell text comes back as it was written.
  it.each([
    ["a bar", "x|y"],
    ["a line break", "one\ntwo"],
    ["a CR LF line break", "one\r\ntwo"],
    ["a backslash before a bar", "a\\|b"],
    ["two backslashes before a bar", "a\\\\|b"],
    ["a backslash at the end", "end\\"],
    ["a bar at the end", "end|"],
    ["a bar at the start", "|start"],
    ["LaTeX and a path", "$\\frac{a}{b}$ C:\\notes\\x"],
    ["spaces around", "  spaced  "],
    ["only a space", " "],
    ["nothing", ""],
  ])("keeps %s", (_name, cell) => {
    const model: TableModel = { header: [cell, "h"], aligns: ["left", "right"], rows: [["b", cell]] };
    const back = parseMarkdownTable(writeMarkdownTable(model))!;
    const expected = cell.replace(/\r\n/g, "\n");
    expect(back.header[0]).toBe(expected);
    expect(back.rows[0][1]).toBe(expected);
    expect(back.header).toHaveLength(2);
  });

  it("leaves backslashes not before a bar as stored", () => {
    const text = "| \\alpha \\\\ | \\| |\n| --- | --- |";
    const model = parseMarkdownTable(text)!;
    expect(model.header).toEqual(["\\alpha \\\\", "|"]);
    expect(writeMarkdownTable(model)).toBe(text);
  });
});

describe("where a table starts", () => {
  it.each([
    ["| a | b |", "|---|---|", true],
    ["a | b", "--- | ---", true],
    ["a | b", ":---: | ---:", true],
    ["| a |", "| --- |", true],
    ["| a |", "|:--|", false],
    ["a b", "|---|---|", false],
    ["| a |", "text", false],
    ["| a |", null, false],
    ["a | b", "---", false],
  ])("%j over %j: %s", (line, next, expected) => {
    expect(isTableStart(line, next)).toBe(expected);
  });
});

describe("the cell at a place in a table's text", () => {
  const text = "| 列1 | 列2 |\n| --- | --- |\n|  |  |\n| a\\|b | cd |\nx | y";
  it.each<[string, number, { row: number; col: number; offset: number }]>([
    ["the inserted table's caret, after the first bar and two spaces", text.indexOf("|  |") + 3, { row: 1, col: 0, offset: 1 }],
    ["inside a header cell", 3, { row: 0, col: 0, offset: 1 }],
    ["the delimiter row", text.indexOf("---") + 1, { row: 0, col: 0, offset: 1 }],
    ["after an escaped bar", text.indexOf("b |"), { row: 2, col: 0, offset: 3 }],
    ["the second cell", text.indexOf("cd") + 2, { row: 2, col: 1, offset: 2 }],
    ["a row without a leading bar", text.lastIndexOf("y"), { row: 3, col: 1, offset: 0 }],
  ])("%s", (_name, offset, cell) => {
    expect(cellAtOffset(text, offset)).toEqual(cell);
  });
});
