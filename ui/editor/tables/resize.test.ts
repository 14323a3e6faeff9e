import { describe, expect, it } from "vitest";
import { baseWidths, resizeTo, tableWidthLimits, widthsWithColumn } from "./resize";

describe("resizing", () => {
  it("keeps the whole table between its smallest and largest width, columns in proportion", () => {
    const limits = tableWidthLimits(700.8, 3);
    expect(limits).toEqual({ min: 120, max: 700 });
    expect(tableWidthLimits(100, 5)).toEqual({ min: 120, max: 120 });
    const bases = baseWidths(600, [300, null, null], [undefined as never, 50]);
    expect(bases.reduce((a, b) => a + b)).toBeCloseTo(600);
    const start = { mode: "table" as const, width: 600, maxWidth: limits.max, minWidth: limits.min, bases };
    expect(resizeTo({}, start, 500, 0).width).toBe(700);
    expect(resizeTo({}, start, -900, 0).width).toBe(120);
    expect(resizeTo({}, start, -300, 0)).toEqual({ width: 300, cols: bases.map((b) => Math.round(b / 2)) });
  });

  it("moves an inner edge between two columns, neither below 40 px", () => {
    const start = { mode: "column" as const, col: 1, width: 100, next: 80 };
    expect(resizeTo({ cols: [50] }, start, 30, 0).cols).toEqual([50, 130, 50]);
    expect(resizeTo({}, start, 200, 0).cols).toEqual([null, 140, 40]);
    expect(resizeTo({}, start, -200, 0).cols).toEqual([null, 40, 140]);
  });

  it("gives a column added between stored widths an equal share of the table's width", () => {
    expect(widthsWithColumn([100, 200, 300], 1)).toEqual([75, 150, 150, 225]);
    expect(widthsWithColumn([0, 0], 2)).toEqual([0, 0, 40]);
  });

  it("makes a row no lower than 24 px", () => {
    expect(resizeTo({}, { mode: "row", row: 2, height: 42 }, 0, -100).rows).toEqual([null, null, 24]);
    expect(resizeTo({ rows: [30] }, { mode: "row", row: 0, height: 42 }, 0, 10.4).rows).toEqual([52]);
  });
});
