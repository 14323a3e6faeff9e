// An edit inside one body row of a long table, parsed as that row only.
//
// A table is one block, so an edit in any of its cells would parse the whole table again
// (every row and the inline text of every cell: milliseconds for each cell written back from
// the grid). A body row's nodes depend on its own line only: a line that starts with "|" in
// column 0 can open no other block, so it neither ends the table nor changes how the lines
// after it are read, and each cell's inline text is parsed on its own. The new table is then
// the old one with that row parsed again and the rows after it moved.
import { NodeType, Tree, type Input, type Parser, type SyntaxNode } from "@lezer/common";

/** Children of a rebuilt table up to this many stand side by side; more stand in groups, so
 *  node navigation steps over groups first. */
const MAX_FLAT = 32;

/**
 * The chunk tree `chunk` (at `from` in the new text `input`) after one edit: [at, oldEnd) of
 * the old text, relative to the chunk, became [at, newEnd). Null unless the edit lies inside
 * one body row of a table at the chunk's top level and the row still is such a line.
 */
export function reparseTableRow(inner: Parser, input: Input, chunk: Tree, from: number, at: number, oldEnd: number, newEnd: number): Tree | null {
  const { children, positions } = chunk;
  const i = children.findIndex((c, k) => positions[k] <= at && positions[k] + c.length >= oldEnd);
  const table = children[i];
  if (i < 0 || !(table instanceof Tree) || table.type.name !== "Table") return null;
  const tableFrom = positions[i];
  const delta = newEnd - oldEnd;

  const rows: SyntaxNode[] = [];
  const cursor = table.cursor();
  if (!cursor.firstChild()) return null;
  do rows.push(cursor.node);
  while (cursor.nextSibling());
  const k = rows.findIndex((r) => r.from < at - tableFrom && oldEnd - tableFrom <= r.to);
  const row = rows[k];
  // The header and the delimiter line decide the table itself.
  if (k < 2 || row.name !== "TableRow" || rows[0].name !== "TableHeader") return null;
  const pipe = row.firstChild;
  if (!pipe || pipe.name !== "TableDelimiter" || pipe.from !== row.from) return null;

  const base = from + tableFrom;
  const lineFrom = base + row.from;
  const lineTo = lineFrom + row.to - row.from + delta;
  if (lineTo <= lineFrom || lineTo > input.length) return null;
  const around = input.read(lineFrom - 1, Math.min(input.length, lineTo + 1));
  const line = around.slice(1, 1 + lineTo - lineFrom);
  if (around[0] !== "\n" || line[0] !== "|" || line.includes("\n") || (lineTo < input.length && around[around.length - 1] !== "\n")) return null;

  // The row parsed under the table's own header and delimiter line.
  const head = input.read(base + rows[0].from, base + rows[0].to) + "\n" + input.read(base + rows[1].from, base + rows[1].to) + "\n";
  const parsed = inner.parse(head + line).topNode.firstChild;
  const fresh = parsed?.lastChild;
  if (!parsed || parsed.name !== "Table" || parsed.to !== head.length + line.length || !fresh) return null;
  if (fresh.name !== "TableRow" || fresh.from !== head.length || fresh.to !== head.length + line.length || fresh.prevSibling?.prevSibling?.prevSibling)
    return null;

  const kids = rows.map((r, n) => (n === k ? fresh.toTree() : r.toTree()));
  const starts = rows.map((r, n) => (n > k ? r.from + delta : r.from));
  const rebuilt = new Tree(table.type, ...grouped(kids, starts), table.length + delta, table.propValues);
  return new Tree(
    chunk.type,
    children.map((c, n) => (n === i ? rebuilt : c)),
    positions.map((p, n) => (n > i ? p + delta : p)),
    chunk.length + delta,
    chunk.propValues,
  );
}

function grouped(kids: Tree[], starts: number[]): [Tree[], number[]] {
  if (kids.length <= MAX_FLAT) return [kids, starts];
  const size = Math.max(MAX_FLAT, Math.ceil(Math.sqrt(kids.length)));
  const groups: Tree[] = [];
  const at: number[] = [];
  for (let i = 0; i < kids.length; i += size) {
    const end = Math.min(kids.length, i + size);
    const from = starts[i];
    const to = starts[end - 1] + kids[end - 1].length;
    groups.push(
      new Tree(
        NodeType.none,
        kids.slice(i, end),
        starts.slice(i, end).map((p) => p - from),
        to - from,
      ),
    );
    at.push(from);
  }
  return [groups, at];
}
