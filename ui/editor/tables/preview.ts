// Pass 5 of the live preview: every top-level table becomes a `TableWidget` over the
// table and the metadata line that belongs to it.
import { Decoration } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import type { PreviewContext } from "../preview/hooks";
import { readTableMeta } from "./meta";
import { TableWidget } from "./widget";

/** The range a table's widget covers: whole lines, its comment line included. */
export function tableRange(cx: Pick<PreviewContext, "state">, table: SyntaxNode): { from: number; tableEnd: number; to: number } | null {
  const doc = cx.state.doc;
  // Tables inside quotes or list items carry their container's marks on every line:
  // the grid could not write them back, so they stay as typed.
  if (table.parent && table.parent.name !== "Document") return null;
  const first = doc.lineAt(table.from);
  if (doc.sliceString(first.from, table.from).trim() !== "") return null;
  const tableEnd = doc.lineAt(Math.max(table.from, table.to)).to;
  return { from: first.from, tableEnd, to: readTableMeta(cx.state, tableEnd).end };
}

export function decorateTable(cx: PreviewContext, table: SyntaxNode): boolean {
  if (cx.cellMode) return false;
  const range = tableRange(cx, table);
  if (!range) return false;
  const { meta, end } = readTableMeta(cx.state, range.tableEnd);
  const raw = cx.doc.sliceString(range.from, end);
  const widget = new TableWidget(raw, range.tableEnd - range.from, range.from, end, meta);
  cx.add({ from: range.from, to: end, deco: Decoration.replace({ widget, block: true, inclusive: true }) });
  return true;
}
