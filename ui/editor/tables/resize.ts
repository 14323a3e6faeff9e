// Sizes while a column, row or the whole table is dragged. Measured once at the press;
// every move then gives the new sizes from the pointer's distance to the press.
import type { TableMeta } from "./meta";

const MIN_COLUMN = 40;
const MIN_ROW = 24;
const MIN_TABLE = 120;

export type ResizeStart =
  | { mode: "table"; width: number; maxWidth: number; minWidth: number; bases: number[] }
  | { mode: "column"; col: number; width: number; next: number }
  | { mode: "row"; row: number; height: number };

/** Largest and smallest table width for a wrapper of this inner width. */
export function tableWidthLimits(innerWidth: number, columns: number): { min: number; max: number } {
  const max = Math.max(MIN_TABLE, Math.floor(innerWidth));
  return { max, min: Math.min(max, Math.max(MIN_TABLE, MIN_COLUMN * columns)) };
}

/** Column widths that add up to the table's width: the header cells' where shown, else
 *  the stored ones, else an equal share. */
export function baseWidths(total: number, headerWidths: (number | null)[], stored: (number | null)[] | undefined): number[] {
  const share = total / Math.max(1, headerWidths.length);
  const raw = headerWidths.map((w, c) => w ?? stored?.[c] ?? share);
  const sum = raw.reduce((a, b) => a + b, 0);
  return sum > 0 ? raw.map((w) => (w * total) / sum) : raw.map(() => share);
}

/** Column widths once a column is added at index `at` of a table whose every column has a stored
 *  width (`bases`, adding up to the table's width): the table keeps its width, the new column
 *  takes an equal share of it and the others give it up in proportion. Without a width of its
 *  own the new column would get what the stored ones leave of the table, which is nothing. */
export function widthsWithColumn(bases: number[], at: number): number[] {
  const total = bases.reduce((a, b) => a + b, 0);
  if (!(total > 0)) return [...bases.slice(0, at), MIN_COLUMN, ...bases.slice(at)];
  const share = total / (bases.length + 1);
  const kept = bases.map((b) => (b * (total - share)) / total);
  kept.splice(at, 0, share);
  return kept.map((w) => Math.max(1, Math.round(w)));
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The metadata after a move of (dx, dy) since the press. */
export function resizeTo(meta: TableMeta, start: ResizeStart, dx: number, dy: number): TableMeta {
  const out: TableMeta = { ...meta };
  if (start.mode === "table") {
    const width = Math.round(clamp(start.width + dx, start.minWidth, start.maxWidth));
    out.width = width;
    out.cols = start.bases.map((b) => Math.max(1, Math.round((b * width) / start.width)));
  } else if (start.mode === "column") {
    const d = clamp(dx, MIN_COLUMN - start.width, start.next - MIN_COLUMN);
    const cols = [...(meta.cols ?? [])];
    while (cols.length <= start.col + 1) cols.push(null);
    cols[start.col] = Math.round(start.width + d);
    cols[start.col + 1] = Math.round(start.next - d);
    out.cols = cols;
  } else {
    const rows = [...(meta.rows ?? [])];
    while (rows.length <= start.row) rows.push(null);
    rows[start.row] = Math.max(MIN_ROW, Math.round(start.height + dy));
    out.rows = rows;
  }
  return out;
}
