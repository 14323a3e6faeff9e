// The table metadata comment: what GFM cannot hold (merges, cell alignment, sizes and
// whole-cell styles) as percent-encoded JSON on the line right after the table.
// View-free, like the table text functions.
import type { EditorState } from "@codemirror/state";
import { isBlankTable, writeMarkdownTable, type TableAlign, type TableModel } from "./markdown";

export interface CellRecord {
  colSpan?: number;
  rowSpan?: number;
  hidden?: boolean;
  align?: TableAlign;
  color?: string;
  bg?: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
  [field: string]: unknown;
}

export interface TableMeta {
  width?: number;
  cols?: (number | null)[];
  rows?: (number | null)[];
  cells?: Record<string, CellRecord>;
}

const qualifying = ["colSpan", "rowSpan", "hidden", "align", "color", "bg", "bold", "italic", "underline", "strike"];
const metaLine = /^<!--\s*jq-table\s+(.+?)\s*-->\s*$/;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

function sizes(list: unknown): (number | null)[] | undefined {
  if (!Array.isArray(list)) return undefined;
  const out = list.map((v) => (positive(v) ? Math.round(v) : null));
  while (out.length && out[out.length - 1] === null) out.pop();
  return out.length ? out : undefined;
}

/** The record as it is written: sizes rounded, empty parts and plain cells left out. */
export function normalizeTableMeta(record: unknown): TableMeta {
  const meta = isRecord(record) ? record : {};
  const out: TableMeta = {};
  if (positive(meta.width)) out.width = Math.round(meta.width);
  const cols = sizes(meta.cols);
  if (cols) out.cols = cols;
  const rows = sizes(meta.rows);
  if (rows) out.rows = rows;
  if (isRecord(meta.cells)) {
    const cells: Record<string, CellRecord> = {};
    for (const [key, cell] of Object.entries(meta.cells)) {
      if (isRecord(cell) && qualifying.some((f) => cell[f])) cells[key] = { ...cell };
    }
    if (Object.keys(cells).length) out.cells = cells;
  }
  return out;
}

/** Whether a normalised record holds anything. */
function metaWorthWriting(meta: TableMeta): boolean {
  return meta.width !== undefined || !!meta.cols?.length || !!meta.rows?.length || !!meta.cells;
}

export function metaComment(meta: TableMeta): string {
  return "<!-- jq-table " + encodeURIComponent(JSON.stringify(meta)) + " -->";
}

/** The record of a metadata line, or null when the line is none or does not decode. */
export function parseMetaLine(line: string): TableMeta | null {
  const m = metaLine.exec(line.trim());
  if (!m) return null;
  let value: unknown;
  try {
    value = JSON.parse(decodeURIComponent(m[1]));
  } catch {
    return null;
  }
  return isRecord(value) ? (value as TableMeta) : {};
}

function metaAfter(
  end: number,
  length: number,
  slice: (from: number, to: number) => string,
  lineEnd: (pos: number) => number,
): { meta: TableMeta; end: number } {
  if (end >= length || slice(end, end + 1) !== "\n") return { meta: {}, end };
  const stop = lineEnd(end + 1);
  const meta = parseMetaLine(slice(end + 1, stop));
  return meta ? { meta, end: stop } : { meta: {}, end };
}

/** Metadata of the table ending at `end` in a text, and the end of the table's range
 *  (that of the comment line when the table has one). */
export function readTableMetaInText(text: string, end: number): { meta: TableMeta; end: number } {
  return metaAfter(
    end,
    text.length,
    (f, t) => text.slice(f, t),
    (pos) => {
      const at = text.indexOf("\n", pos);
      return at < 0 ? text.length : at;
    },
  );
}

/** The same for a table in an editor state. */
export function readTableMeta(state: EditorState, end: number): { meta: TableMeta; end: number } {
  const doc = state.doc;
  return metaAfter(
    end,
    doc.length,
    (f, t) => doc.sliceString(f, t),
    (pos) => doc.lineAt(pos).to,
  );
}

/** The text written back for a table: its GFM text and, when worth it, the comment. */
export function writeTableText(model: TableModel, meta: TableMeta): string {
  const table = writeMarkdownTable(model);
  const normal = normalizeTableMeta(meta);
  if (isBlankTable(model) || !metaWorthWriting(normal)) return table;
  return table + "\n" + metaComment(normal);
}
