import { describe, expect, it } from "vitest";
import { parseMarkdownTable, type TableModel } from "./markdown";
import { normalizeTableMeta, readTableMetaInText, writeTableText, type TableMeta } from "./meta";
import {
  addColumnRight,
  addRowBelow,
  cellActions,
  cellRecord,
  headRowCount,
  deleteColumn,
  deleteRow,
  mergeDown,
  mergeRight,
  spansOf,
  unmerge,
  type Grid,
} from "./grid";

const grid = (rows: number, cols: number, meta: TableMeta = {}): Grid => ({
  model: {
    header: Array.from({ length: cols }, (_, c) => `h${c}`),
    aligns: Array.from({ length: cols }, () => "left" as const),
    rows: Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => `${r + 1}${c}`)),
  },
  meta,
});

describe("merging and deleting", () => {
  it("merges a header cell to the right, and deleting a body row undoes it", () => {
    const merged = mergeRight(grid(2, 3), 0, 0)!;
    expect(merged.meta.cells).toEqual({ "0:0": { colSpan: 2 }, "0:1": { hidden: true } });
    expect(merged.model.header).toEqual(["h0", "h1", "h2"]);
    expect(deleteRow(merged, 2)!.meta.cells).toEqual({});
  });

  it("merges down a block and unmerges it with its texts back", () => {
    const right = mergeRight(grid(3, 3), 1, 1)!;
    const down = mergeDown(right, 1, 1)!;
    expect(down.meta.cells).toEqual({
      "1:1": { colSpan: 2, rowSpan: 2 },
      "1:2": { hidden: true },
      "2:1": { hidden: true },
      "2:2": { hidden: true },
    });
    const back = unmerge(down, 1, 1)!;
    expect(back.meta.cells).toEqual({});
    expect(back.model).toEqual(grid(3, 3).model);
  });

  it("refuses merges past the edge, into merged cells and from hidden cells", () => {
    const g = mergeRight(grid(2, 3), 1, 1)!;
    expect(mergeRight(g, 1, 1)).toBeNull();
    expect(mergeRight(g, 1, 0)).toBeNull();
    expect(mergeRight(g, 1, 2)).toBeNull();
    expect(mergeDown(g, 2, 1)).toBeNull();
    expect(mergeDown(grid(1, 2), 1, 0)).toBeNull();
    expect(unmerge(g, 1, 0)).toBeNull();
  });

  it("offers the menu entries by the rules", () => {
    const g = mergeRight(grid(1, 3), 1, 0)!;
    expect(cellActions(g, 1, 0)).toEqual({ mergeRight: true, mergeDown: false, unmerge: true, deleteRow: false, deleteColumn: true });
    expect(cellActions(g, 0, 2)).toEqual({ mergeRight: false, mergeDown: true, unmerge: false, deleteRow: false, deleteColumn: true });
    expect(cellActions(grid(2, 1), 1, 0)).toEqual({ mergeRight: false, mergeDown: true, unmerge: false, deleteRow: true, deleteColumn: false });
    expect(deleteRow(grid(1, 2), 1)).toBeNull();
    expect(deleteRow(grid(2, 2), 0)).toBeNull();
    expect(deleteColumn(grid(1, 1), 0)).toBeNull();
  });

  it("merges a header cell down over the body rows below it, which then stand in the table head", () => {
    expect(headRowCount(grid(2, 2))).toBe(1);
    const g = mergeDown(grid(2, 2), 0, 0)!;
    expect(g.meta.cells).toEqual({ "0:0": { rowSpan: 2 }, "1:0": { hidden: true } });
    expect(headRowCount(g)).toBe(2);
    expect(cellActions(g, 0, 0).mergeDown).toBe(true);
    expect(cellActions(mergeDown(g, 0, 0)!, 0, 0).mergeDown).toBe(false);
    expect(spansOf(g.meta, 0, 0)).toEqual({ rows: 2, cols: 1 });
    const added = addRowBelow(g, 0);
    expect(added.meta.cells).toEqual({ "0:0": { rowSpan: 3 }, "1:0": { hidden: true }, "2:0": { hidden: true } });
  });
});

describe("adding rows and columns moves the keys", () => {
  it("moves keys and sizes below an added row and keeps keys that are no positions", () => {
    const g = grid(2, 2, { rows: [30, 40, 50], cells: { "1:1": { align: "right" }, "2:0": { bold: true }, note: { hidden: true } } });
    const added = addRowBelow(g, 1);
    expect(added.meta.rows).toEqual([30, 40, null, 50]);
    expect(added.meta.cells).toEqual({ "1:1": { align: "right" }, "3:0": { bold: true }, note: { hidden: true } });
    expect(added.model.rows).toEqual([
      ["10", "11"],
      ["", ""],
      ["20", "21"],
    ]);
  });

  it("moves keys and widths right of an added column", () => {
    const g = grid(1, 2, { cols: [100, 200], cells: { "0:1": { align: "center" } } });
    const added = addColumnRight(g, 0);
    expect(added.meta.cols).toEqual([100, null, 200]);
    expect(added.meta.cells).toEqual({ "0:2": { align: "center" } });
    expect(added.model.header).toEqual(["h0", "", "h1"]);
    expect(added.model.aligns).toEqual(["left", "left", "left"]);
  });

  it("grows a merge over a row or column added inside it", () => {
    const down = mergeDown(mergeDown(grid(3, 2), 1, 0)!, 1, 0)!;
    expect(addRowBelow(down, 1).meta.cells).toEqual({ "1:0": { rowSpan: 4 }, "2:0": { hidden: true }, "3:0": { hidden: true }, "4:0": { hidden: true } });
    // Below the last row of the area the new row stays outside it.
    expect(addRowBelow(down, 3).meta.cells).toEqual(down.meta.cells);
    const right = mergeRight(mergeRight(grid(1, 3), 0, 0)!, 0, 0)!;
    expect(addColumnRight(right, 0).meta.cells).toEqual({ "0:0": { colSpan: 4 }, "0:1": { hidden: true }, "0:2": { hidden: true }, "0:3": { hidden: true } });
  });
});

// Randomized: the grid operations against a plain model that keeps, for every slot, the
// area it belongs to. After each step every slot must be covered exactly once, the areas
// must be the model's, and the table must survive writing and reading back.
describe("random operations against a model of the grid", () => {
  function rng(seed: number) {
    let a = seed >>> 0;
    return (n: number) => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = Math.imul(a ^ (a >>> 15), 1 | a);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
    };
  }

  interface Model {
    area: number[][];
    text: string[][];
    next: number;
  }
  const fresh = (m: Model) => m.next++;
  const slotsOf = (m: Model, id: number) => m.area.flatMap((row, r) => row.flatMap((a, c) => (a === id ? [[r, c]] : [])));
  const box = (m: Model, r: number, c: number) => {
    const s = slotsOf(m, m.area[r][c]);
    return { rows: Math.max(...s.map(([rr]) => rr)) - r + 1, cols: Math.max(...s.map(([, cc]) => cc)) - c + 1 };
  };
  const isTopLeft = (m: Model, r: number, c: number) => {
    const id = m.area[r][c];
    return (r === 0 || m.area[r - 1][c] !== id) && (c === 0 || m.area[r][c - 1] !== id);
  };
  const single = (m: Model, r: number, c: number) => slotsOf(m, m.area[r][c]).length === 1;
  const unmergeAll = (m: Model) => (m.area = m.area.map((row) => row.map(() => fresh(m))));

  const modelOps = {
    mergeRight(m: Model, r: number, c: number) {
      if (!isTopLeft(m, r, c)) return false;
      const b = box(m, r, c);
      const t = c + b.cols;
      if (t >= m.area[0].length) return false;
      for (let rr = r; rr < r + b.rows; rr++) if (!single(m, rr, t)) return false;
      for (let rr = r; rr < r + b.rows; rr++) m.area[rr][t] = m.area[r][c];
      return true;
    },
    mergeDown(m: Model, r: number, c: number) {
      if (!isTopLeft(m, r, c)) return false;
      const b = box(m, r, c);
      const t = r + b.rows;
      if (t >= m.area.length) return false;
      for (let cc = c; cc < c + b.cols; cc++) if (!single(m, t, cc)) return false;
      for (let cc = c; cc < c + b.cols; cc++) m.area[t][cc] = m.area[r][c];
      return true;
    },
    unmerge(m: Model, r: number, c: number) {
      if (!isTopLeft(m, r, c) || single(m, r, c)) return false;
      for (const [rr, cc] of slotsOf(m, m.area[r][c])) m.area[rr][cc] = fresh(m);
      return true;
    },
    addRow(m: Model, r: number) {
      const below = m.area[r + 1];
      m.area.splice(
        r + 1,
        0,
        m.area[r].map((id, c) => (below && below[c] === id ? id : fresh(m))),
      );
      m.text.splice(
        r + 1,
        0,
        m.text[r].map(() => ""),
      );
      return true;
    },
    addColumn(m: Model, _r: number, c: number) {
      m.area.forEach((row) => row.splice(c + 1, 0, row[c + 1] === row[c] ? row[c] : fresh(m)));
      m.text.forEach((row) => row.splice(c + 1, 0, ""));
      return true;
    },
    deleteRow(m: Model, r: number) {
      if (r === 0 || m.area.length <= 2) return false;
      m.area.splice(r, 1);
      m.text.splice(r, 1);
      unmergeAll(m);
      return true;
    },
    deleteColumn(m: Model, _r: number, c: number) {
      if (m.area[0].length <= 1) return false;
      m.area.forEach((row) => row.splice(c, 1));
      m.text.forEach((row) => row.splice(c, 1));
      unmergeAll(m);
      return true;
    },
  };

  /** The areas the metadata draws, as sorted slot lists; fails when a slot is covered twice or never. */
  function drawnAreas(g: Grid): string[] {
    const rows = g.model.rows.length + 1;
    const cols = g.model.header.length;
    const owner: (string | null)[][] = Array.from({ length: rows }, () => Array(cols).fill(null));
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < cols; c++) {
        if (cellRecord(g.meta, r, c)?.hidden) continue;
        const s = spansOf(g.meta, r, c);
        for (let rr = r; rr < r + s.rows; rr++) {
          for (let cc = c; cc < c + s.cols; cc++) {
            if (rr >= rows || cc >= cols) throw new Error(`span of ${r}:${c} runs off the grid`);
            if (owner[rr][cc]) throw new Error(`slot ${rr}:${cc} covered twice`);
            owner[rr][cc] = `${r}:${c}`;
          }
        }
      }
    }
    const areas = new Map<string, string[]>();
    owner.forEach((row, r) =>
      row.forEach((o, c) => {
        if (!o) throw new Error(`slot ${r}:${c} covered by nothing`);
        areas.set(o!, [...(areas.get(o!) ?? []), `${r}:${c}`]);
      }),
    );
    return [...areas.values()].map((a) => a.join(" ")).sort();
  }
  const modelAreas = (m: Model) => {
    const areas = new Map<number, string[]>();
    m.area.forEach((row, r) => row.forEach((id, c) => areas.set(id, [...(areas.get(id) ?? []), `${r}:${c}`])));
    return [...areas.values()].map((a) => a.join(" ")).sort();
  };

  const alphabet = ["a", "b", " ", "|", "\\", "\n", "中", "*", "-", ":"];

  it("keeps every slot covered once through merges, adds, deletes and writes", () => {
    for (let seed = 1; seed <= 200; seed++) {
      const rand = rng(seed);
      const rows = 1 + rand(3);
      const cols = 1 + rand(4);
      let g = grid(rows, cols, rand(2) ? { cols: [120, 80], rows: [40] } : {});
      const m: Model = { area: [], text: [], next: 0 };
      m.text = [g.model.header, ...g.model.rows].map((r) => [...r]);
      m.area = m.text.map((r) => r.map(() => fresh(m)));
      for (let step = 0; step < 40; step++) {
        const r = rand(g.model.rows.length + 1);
        const c = rand(g.model.header.length);
        const what = rand(9);
        const trace = `seed ${seed} step ${step}`;
        if (what === 8) {
          // A cell edit, as the cell editor makes it.
          const text = Array.from({ length: rand(6) }, () => alphabet[rand(alphabet.length)]).join("");
          m.text[r][c] = text;
          if (r === 0) g.model.header[c] = text;
          else g.model.rows[r - 1][c] = text;
        } else {
          const name = (["mergeRight", "mergeDown", "unmerge", "addRow", "addColumn", "deleteRow", "deleteColumn", "mergeRight"] as const)[what];
          const hidden = !!cellRecord(g.meta, r, c)?.hidden;
          if (!hidden) {
            const actions = cellActions(g, r, c);
            const b = box(m, r, c);
            expect(actions, trace).toEqual({
              mergeRight: c + b.cols < m.area[0].length,
              mergeDown: r + b.rows < m.area.length,
              unmerge: !single(m, r, c),
              deleteRow: r > 0 && m.area.length > 2,
              deleteColumn: m.area[0].length > 1,
            });
          }
          // Add buttons sit on shown cells only (the header cell and the row's last cell).
          if ((name === "addRow" || name === "addColumn") && hidden) continue;
          const next = {
            mergeRight: () => mergeRight(g, r, c),
            mergeDown: () => mergeDown(g, r, c),
            unmerge: () => unmerge(g, r, c),
            addRow: () => addRowBelow(g, r),
            addColumn: () => addColumnRight(g, c),
            deleteRow: () => deleteRow(g, r),
            deleteColumn: () => deleteColumn(g, c),
          }[name]();
          const done = modelOps[name](m, r, c);
          expect(next !== null, `${trace}: ${name} at ${r}:${c}`).toBe(done);
          if (next) g = next;
        }
        expect(drawnAreas(g), trace).toEqual(modelAreas(m));
        expect([g.model.header, ...g.model.rows], trace).toEqual(m.text);

        const text = writeTableText(g.model, g.meta);
        const tableEnd = text.indexOf("\n<!--") < 0 ? text.length : text.indexOf("\n<!--");
        const back = parseMarkdownTable(text.slice(0, tableEnd)) as TableModel;
        expect([back.header, ...back.rows], trace).toEqual(m.text);
        const blank = m.text.every((row) => row.every((t) => !t.trim()));
        expect(readTableMetaInText(text, tableEnd).meta, trace).toEqual(blank ? {} : normalizeTableMeta(g.meta));
      }
    }
  }, 30000);
});
