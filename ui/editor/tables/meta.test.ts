import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { parseMarkdownTable } from "./markdown";
import { metaComment, normalizeTableMeta, readTableMeta, readTableMetaInText, writeTableText, type TableMeta } from "./meta";

const table = "| a | b |\n| --- | --- |\n| 1 | 2 |";

describe("normalised metadata", () => {
  it("rounds sizes, drops empty parts and plain cells, keeps the field order", () => {
    const meta = normalizeTableMeta({
      cells: { "0:0": { colSpan: 2, note: "kept" }, "0:1": { hidden: true }, "1:0": { colSpan: 0 }, "1:1": "x", x: { bold: true } },
      rows: [null, 0, -3],
      cols: [100.4, "wide", NaN, 80.6, null],
      width: 640.5,
      extra: 1,
    });
    expect(JSON.stringify(meta)).toBe(
      '{"width":641,"cols":[100,null,null,81],"cells":{"0:0":{"colSpan":2,"note":"kept"},"0:1":{"hidden":true},"x":{"bold":true}}}',
    );
    expect(normalizeTableMeta({ width: 0, cols: [], rows: "no", cells: [] })).toEqual({});
    expect(normalizeTableMeta(null)).toEqual({});
  });

  it("writes the comment percent-encoded, only when it holds something and a cell is not blank", () => {
    const model = parseMarkdownTable(table)!;
    const meta: TableMeta = { cells: { "0:0": { color: "#f00" } } };
    expect(writeTableText(model, meta)).toBe(table + "\n<!-- jq-table %7B%22cells%22%3A%7B%220%3A0%22%3A%7B%22color%22%3A%22%23f00%22%7D%7D%7D -->");
    expect(writeTableText(model, { cols: [null] })).toBe(table);
    const blank = { header: [" ", ""], aligns: [], rows: [["", "  "]] };
    expect(writeTableText(blank, meta)).toBe("|   |  |\n| --- | --- |\n|  |    |");
  });
});

describe("reading the comment", () => {
  const meta = { width: 300, cells: { "1:1": { align: "right" } } };
  const comment = metaComment(meta as TableMeta);
  it.each([
    ["right under the table", `${table}\n${comment}\nafter`, meta, true],
    ["with spaces around it", `${table}\n  <!--jq-table  ${encodeURIComponent(JSON.stringify(meta))}  -->  \nafter`, meta, true],
    ["after a blank line", `${table}\n\n${comment}`, {}, false],
    ["at the end of the note", table, {}, false],
    ["with a broken escape", `${table}\n<!-- jq-table %E0%A4%A -->`, {}, false],
    ["with broken JSON", `${table}\n<!-- jq-table %7B -->`, {}, false],
    ["holding null", `${table}\n<!-- jq-table null -->`, {}, true],
    ["holding a list", `${table}\n<!-- jq-table %5B1%5D -->`, {}, true],
    ["of another kind", `${table}\n<!-- note ${encodeURIComponent(JSON.stringify(meta))} -->`, {}, false],
  ])("%s", (_name, doc, expected, owned) => {
    const end = table.length;
    const lineEnd = doc.indexOf("\n", end + 1) < 0 ? doc.length : doc.indexOf("\n", end + 1);
    const fromState = readTableMeta(EditorState.create({ doc }), end);
    expect(fromState).toEqual({ meta: expected, end: owned ? lineEnd : end });
    expect(readTableMetaInText(doc, end)).toEqual(fromState);
  });
});
