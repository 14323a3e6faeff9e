// GFM pipe tables as text: finding, reading and writing them. View-free: the printable
// renderer reads note tables with the same functions.
//
// Escaping: a "|" inside a cell is written "\|", and a run of backslashes right before
// such a "|" is doubled, so a cell ending in a backslash before "|" reads back whole.
// Every other backslash is written and read as it is (LaTeX, paths).

export type TableAlign = "left" | "center" | "right";

export interface TableModel {
  header: string[];
  aligns: TableAlign[];
  /** Body rows, each at least as long as the header. Cells beyond the header's count (a stray
   *  "|" makes them) are not shown, but stay in the row and are written back as they were. */
  rows: string[][];
}

const delimiterCell = /^:?-{3,}:?$/;
const startDelimiter = [/^\|?\s*:?-{3,}.*\|/, /^:?-{3,}(?:\s*\|\s*:?-{3,})+\s*$/];
const lineBreakTag = /<br\s*\/?>/gi;

/** True when `line` can start a table whose delimiter row is `next`. */
export function isTableStart(line: string, next: string | null | undefined): boolean {
  if (!line.includes("|") || next == null) return false;
  const t = next.trim();
  return startDelimiter.some((re) => re.test(t));
}

/** Splits a row at every "|" that an even run of backslashes (none included) precedes. */
function splitRow(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && backslashesBefore(text, text.length - 1) % 2 === 0) text = text.slice(0, -1);
  const cells: string[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "|" && backslashesBefore(text, i) % 2 === 0) {
      cells.push(text.slice(start, i));
      start = i + 1;
    }
  }
  cells.push(text.slice(start));
  return cells.map(trimOneSpace);
}

/** The cell a place in a table's text lies in: its row (0 the header, which the delimiter row
 *  counts as), its column and the place's distance from the start of the cell's Markdown. */
export function cellAtOffset(text: string, offset: number): { row: number; col: number; offset: number } {
  const lineStart = text.lastIndexOf("\n", offset - 1) + 1;
  const lineIndex = text.slice(0, lineStart).split("\n").length - 1;
  const lineEnd = text.indexOf("\n", lineStart);
  const line = text.slice(lineStart, lineEnd < 0 ? undefined : lineEnd);
  const at = offset - lineStart;
  const lead = line.length - line.trimStart().length;
  let col = 0;
  let cellStart = lead;
  for (let i = lead; i < at; i++) {
    if (line[i] !== "|" || backslashesBefore(line, i) % 2 !== 0) continue;
    // A leading bar opens the first cell; every other bar starts the next one.
    if (i > lead) col++;
    cellStart = i + 1;
  }
  if (line[cellStart] === " " && cellStart < at) cellStart++;
  return { row: lineIndex <= 1 ? 0 : lineIndex - 1, col, offset: Math.max(0, at - cellStart) };
}

function backslashesBefore(text: string, at: number): number {
  let n = 0;
  while (at - n - 1 >= 0 && text[at - n - 1] === "\\") n++;
  return n;
}

function trimOneSpace(cell: string): string {
  let out = cell;
  if (out.startsWith(" ")) out = out.slice(1);
  if (out.endsWith(" ")) out = out.slice(0, -1);
  return out;
}

/** Cell Markdown to cell text: an odd run of 2k+1 backslashes before "|" gives k and the "|". */
function unescapeCell(cell: string): string {
  return cell.replace(/(\\+)\|/g, (_m, run: string) => "\\".repeat(run.length >> 1) + "|").replace(lineBreakTag, "\n");
}

/** Cell text to cell Markdown, the inverse of `unescapeCell`. */
function escapeCell(text: string): string {
  return text
    .replace(/\r\n/g, "\n")
    .replace(/(\\*)\|/g, (_m, run: string) => "\\".repeat(run.length * 2) + "\\|")
    .replace(/\n/g, "<br>");
}

function alignOf(cell: string): TableAlign {
  const c = cell.replace(/\s+/g, "");
  if (c.length > 1 && c.startsWith(":") && c.endsWith(":")) return "center";
  if (c.endsWith(":")) return "right";
  return "left";
}

function padded<T>(list: T[], length: number, fill: T): T[] {
  const out = list.slice();
  while (out.length < length) out.push(fill);
  return out;
}

function fit<T>(list: T[], length: number, fill: T): T[] {
  const out = list.slice(0, length);
  while (out.length < length) out.push(fill);
  return out;
}

/** Reads a table's text; null when it is no table (no delimiter row). */
export function parseMarkdownTable(text: string): TableModel | null {
  const lines = text
    .replace(/\r\n/g, "\n")
    .split("\n")
    .map((l) => l.replace(/\s+$/, ""))
    .filter((l) => l.length > 0);
  if (lines.length < 2) return null;
  const delimiter = splitRow(lines[1]);
  if (!delimiter.length || !delimiter.every((c) => delimiterCell.test(c.replace(/\s+/g, "")))) return null;
  const header = splitRow(lines[0]).map(unescapeCell);
  const width = header.length;
  return {
    header,
    aligns: fit(delimiter.map(alignOf), width, "left"),
    rows: lines.slice(2).map((l) => padded(splitRow(l).map(unescapeCell), width, "")),
  };
}

const delimiterText: Record<TableAlign, string> = { left: "---", center: ":---:", right: "---:" };

/** The table as GFM text (no metadata comment); the empty text for no columns. */
export function writeMarkdownTable(model: TableModel): string {
  const width = model.header.length;
  if (width === 0) return "";
  const row = (cells: string[]) => "| " + padded(cells, width, "").map(escapeCell).join(" | ") + " |";
  const aligns = fit<TableAlign>(model.aligns, width, "left").map((a) => delimiterText[a] ?? "---");
  return [row(model.header), "| " + aligns.join(" | ") + " |", ...model.rows.map(row)].join("\n");
}

/** True when every cell of the header and the body is blank. */
export function isBlankTable(model: TableModel): boolean {
  return [model.header, ...model.rows].every((r) => r.every((c) => c.trim() === ""));
}
