// Grid operations on a table and its metadata: add, merge, unmerge and delete rows and
// columns, moving the cell keys with them. Pure: each returns a new grid, or null when
// the operation is refused. Row 0 is the header row, body rows follow from 1.
//
// Invariant kept by every operation: each slot of the grid is either a shown cell or a
// hidden one that exactly one shown cell's span covers.
import type { TableAlign, TableModel } from "./markdown";
import type { CellRecord, TableMeta } from "./meta";

export interface Grid {
  model: TableModel;
  meta: TableMeta;
}

export interface CellActions {
  mergeRight: boolean;
  mergeDown: boolean;
  unmerge: boolean;
  deleteRow: boolean;
  deleteColumn: boolean;
}

const cellKeyForm = /^(\d+):(\d+)$/;

export const cellKey = (row: number, col: number): string => `${row}:${col}`;

/** The position a key names, or null for a key that is no position. */
export function parseCellKey(key: string): [number, number] | null {
  const m = cellKeyForm.exec(key);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

const span = (v: unknown): number => (typeof v === "number" && Number.isInteger(v) && v >= 2 ? v : 1);

export function cellRecord(meta: TableMeta, row: number, col: number): CellRecord | undefined {
  const rec = meta.cells?.[cellKey(row, col)];
  return rec && typeof rec === "object" ? rec : undefined;
}

/** Row and column span of a cell (1 when it has none). */
export function spansOf(meta: TableMeta, row: number, col: number): { rows: number; cols: number } {
  const rec = cellRecord(meta, row, col);
  return { rows: span(rec?.rowSpan), cols: span(rec?.colSpan) };
}

const isPlain = (rec: CellRecord | undefined) => !rec || (!rec.hidden && !rec.colSpan && !rec.rowSpan);

const columnCount = (grid: Grid) => grid.model.header.length;
const rowCount = (grid: Grid) => grid.model.rows.length + 1;

function cloneGrid(grid: Grid): Grid {
  return {
    model: { header: [...grid.model.header], aligns: [...grid.model.aligns], rows: grid.model.rows.map((r) => [...r]) },
    meta: JSON.parse(JSON.stringify(grid.meta ?? {})) as TableMeta,
  };
}

function edit(grid: Grid, row: number, col: number, change: (rec: CellRecord) => void): void {
  const cells = (grid.meta.cells ??= {});
  const key = cellKey(row, col);
  const rec: CellRecord = typeof cells[key] === "object" && cells[key] ? cells[key] : {};
  change(rec);
  if (Object.keys(rec).length) cells[key] = rec;
  else delete cells[key];
}

/** Moves every position key through `move`; a key it maps to null is dropped. Keys
 *  that are no positions stay unless `dropOthers`. */
function moveKeys(meta: TableMeta, move: (row: number, col: number) => [number, number] | null, dropOthers: boolean): void {
  if (!meta.cells || typeof meta.cells !== "object") return;
  const out: Record<string, CellRecord> = {};
  for (const [key, rec] of Object.entries(meta.cells)) {
    const at = parseCellKey(key);
    if (!at) {
      if (!dropOthers) out[key] = rec;
      continue;
    }
    const to = move(at[0], at[1]);
    if (to) out[cellKey(to[0], to[1])] = rec;
  }
  meta.cells = out;
}

function insertSize(list: unknown, at: number): void {
  if (Array.isArray(list) && at <= list.length) list.splice(at, 0, null);
}
function removeSize(list: unknown, at: number): void {
  if (Array.isArray(list) && at < list.length) list.splice(at, 1);
}

/** Every merge of the table undone (after a deletion). */
function dropMerges(meta: TableMeta): void {
  const cells = meta.cells ?? {};
  for (const [key, rec] of Object.entries(cells)) {
    if (!rec || typeof rec !== "object") continue;
    delete rec.colSpan;
    delete rec.rowSpan;
    delete rec.hidden;
    if (!Object.keys(rec).length) delete cells[key];
  }
}

/** A body row of empty cells right below table row `row`. A vertical merge that runs on
 *  past that row grows over the new row, whose cells it then hides. */
export function addRowBelow(source: Grid, row: number): Grid {
  const grid = cloneGrid(source);
  const at = row + 1;
  grid.model.rows.splice(
    row,
    0,
    grid.model.header.map(() => ""),
  );
  insertSize(grid.meta.rows, at);
  moveKeys(grid.meta, (r, c) => [r >= at ? r + 1 : r, c], false);
  for (const [r, c] of shownSpans(grid)) {
    const s = spansOf(grid.meta, r, c);
    if (r < at && r + s.rows > at) {
      edit(grid, r, c, (rec) => (rec.rowSpan = s.rows + 1));
      for (let cc = c; cc < c + s.cols; cc++) edit(grid, at, cc, (rec) => (rec.hidden = true));
    }
  }
  return grid;
}

/** An empty column right of column `col`; a horizontal merge that runs on past it grows. */
export function addColumnRight(source: Grid, col: number): Grid {
  const grid = cloneGrid(source);
  const at = col + 1;
  grid.model.header.splice(at, 0, "");
  grid.model.aligns.splice(at, 0, "left");
  for (const r of grid.model.rows) r.splice(at, 0, "");
  insertSize(grid.meta.cols, at);
  moveKeys(grid.meta, (r, c) => [r, c >= at ? c + 1 : c], false);
  for (const [r, c] of shownSpans(grid)) {
    const s = spansOf(grid.meta, r, c);
    if (c < at && c + s.cols > at) {
      edit(grid, r, c, (rec) => (rec.colSpan = s.cols + 1));
      for (let rr = r; rr < r + s.rows; rr++) edit(grid, rr, at, (rec) => (rec.hidden = true));
    }
  }
  return grid;
}

/** Shown cells with a span (positions taken before any change). */
function shownSpans(grid: Grid): [number, number][] {
  const out: [number, number][] = [];
  for (const key of Object.keys(grid.meta.cells ?? {})) {
    const at = parseCellKey(key);
    if (!at || cellRecord(grid.meta, at[0], at[1])?.hidden) continue;
    const s = spansOf(grid.meta, at[0], at[1]);
    if (s.rows > 1 || s.cols > 1) out.push(at);
  }
  return out;
}

export function mergeRight(source: Grid, row: number, col: number): Grid | null {
  if (cellRecord(source.meta, row, col)?.hidden) return null;
  const s = spansOf(source.meta, row, col);
  const target = col + s.cols;
  if (target >= columnCount(source) || row + s.rows > rowCount(source)) return null;
  for (let r = row; r < row + s.rows; r++) if (!isPlain(cellRecord(source.meta, r, target))) return null;
  const grid = cloneGrid(source);
  edit(grid, row, col, (rec) => (rec.colSpan = s.cols + 1));
  for (let r = row; r < row + s.rows; r++) edit(grid, r, target, (rec) => (rec.hidden = true));
  return grid;
}

/** Also from the header row: the grid then draws the body rows it covers in the table head. */
export function mergeDown(source: Grid, row: number, col: number): Grid | null {
  if (cellRecord(source.meta, row, col)?.hidden) return null;
  const s = spansOf(source.meta, row, col);
  const target = row + s.rows;
  if (target > source.model.rows.length || col + s.cols > columnCount(source)) return null;
  for (let c = col; c < col + s.cols; c++) if (!isPlain(cellRecord(source.meta, target, c))) return null;
  const grid = cloneGrid(source);
  edit(grid, row, col, (rec) => (rec.rowSpan = s.rows + 1));
  for (let c = col; c < col + s.cols; c++) edit(grid, target, c, (rec) => (rec.hidden = true));
  return grid;
}

export function unmerge(source: Grid, row: number, col: number): Grid | null {
  const rec = cellRecord(source.meta, row, col);
  if (!rec?.colSpan && !rec?.rowSpan) return null;
  const s = spansOf(source.meta, row, col);
  const grid = cloneGrid(source);
  edit(grid, row, col, (r) => {
    delete r.colSpan;
    delete r.rowSpan;
  });
  for (let r = row; r < row + s.rows; r++) {
    for (let c = col; c < col + s.cols; c++) {
      if ((r !== row || c !== col) && cellRecord(grid.meta, r, c)) edit(grid, r, c, (x) => delete x.hidden);
    }
  }
  return grid;
}

/** Deletes body row `row`; all merges of the table are undone. */
export function deleteRow(source: Grid, row: number): Grid | null {
  if (row < 1 || row > source.model.rows.length || source.model.rows.length <= 1) return null;
  const grid = cloneGrid(source);
  grid.model.rows.splice(row - 1, 1);
  removeSize(grid.meta.rows, row);
  moveKeys(grid.meta, (r, c) => (r === row ? null : [r > row ? r - 1 : r, c]), true);
  dropMerges(grid.meta);
  return grid;
}

/** Deletes column `col`; all merges of the table are undone. */
export function deleteColumn(source: Grid, col: number): Grid | null {
  if (col < 0 || col >= columnCount(source) || columnCount(source) <= 1) return null;
  const grid = cloneGrid(source);
  grid.model.header.splice(col, 1);
  grid.model.aligns.splice(col, 1);
  for (const r of grid.model.rows) r.splice(col, 1);
  removeSize(grid.meta.cols, col);
  moveKeys(grid.meta, (r, c) => (c === col ? null : [r, c > col ? c - 1 : c]), true);
  dropMerges(grid.meta);
  return grid;
}

export function setCellAlign(source: Grid, row: number, col: number, align: TableAlign): Grid {
  const grid = cloneGrid(source);
  edit(grid, row, col, (rec) => (rec.align = align));
  return grid;
}

/** How many rows the table head holds: the header row and the body rows its row spans cover. */
export function headRowCount(grid: Grid): number {
  let rows = 1;
  for (let c = 0; c < columnCount(grid); c++) {
    if (!cellRecord(grid.meta, 0, c)?.hidden) rows = Math.max(rows, Math.min(spansOf(grid.meta, 0, c).rows, rowCount(grid)));
  }
  return rows;
}

/** Which entries of a cell's actions menu are enabled. */
export function cellActions(grid: Grid, row: number, col: number): CellActions {
  const s = spansOf(grid.meta, row, col);
  const rec = cellRecord(grid.meta, row, col);
  const body = grid.model.rows.length;
  return {
    mergeRight: col + s.cols < columnCount(grid),
    mergeDown: row + s.rows < body + 1,
    unmerge: !!(rec?.colSpan || rec?.rowSpan),
    deleteRow: row > 0 && body > 1,
    deleteColumn: columnCount(grid) > 1,
  };
}
