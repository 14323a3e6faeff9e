// "todo", "ul" and "ol": every line of the selection (the title and blank lines aside) is
// rewritten on its own.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { stripBlockPrefixes } from "../format/lineFacts";
import { blockLines } from "./blockLines";

const quoted = /^(?:(?:[-*+]|\d+\.)\s+(?:\[[ xX]\]\s*)?)?\\?>/;
const bulletTask = /^[-*+]\s+\[[ xX]\]\s/;
const bullet = /^[-*+]\s+/;
const number = /^\d+\.\s+/;

function rewrite(type: string, content: string, n: number): string {
  switch (type) {
    case "todo":
      if (quoted.test(content)) return "- [ ] " + stripBlockPrefixes(content);
      if (bulletTask.test(content)) return content.replace(bulletTask, "");
      if (bullet.test(content)) return content.replace(bullet, "- [ ] ");
      if (number.test(content)) return content.replace(number, "- [ ] ");
      return "- [ ] " + content;
    case "ul":
      if (bulletTask.test(content)) return content.replace(bulletTask, "- ");
      if (bullet.test(content)) return content.replace(bullet, "");
      if (number.test(content)) return content.replace(number, "- ");
      return "- " + content;
    case "ol":
      if (number.test(content)) return content.replace(number, "");
      if (bulletTask.test(content)) return content.replace(bulletTask, `${n}. `);
      if (bullet.test(content)) return content.replace(bullet, `${n}. `);
      return `${n}. ` + content;
  }
  return content;
}

const listMarker = /^\s*(?:(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s)?)?/;

export function listEdit(state: EditorState, type: "todo" | "ul" | "ol"): TransactionSpec | null {
  const doc = state.doc;
  const lines: { from: number; to: number; text: string; next: string }[] = [];
  // Numbers count the rewritten lines, so a blank line kept between items does not skip one.
  blockLines(state, true).forEach((n, i) => {
    const line = doc.line(n);
    const indent = /^\s*/.exec(line.text)![0];
    const next = indent + rewrite(type, line.text.slice(indent.length), i + 1);
    if (next !== line.text) lines.push({ from: line.from, to: line.to, text: line.text, next });
  });
  if (!lines.length) return null;
  const changes = state.changes(lines.map((l) => ({ from: l.from, to: l.to, insert: l.next })));
  // An end on a changed line keeps its distance to the line's end, but never lands in the new marker.
  const mapEnd = (pos: number) => {
    const l = lines.find((x) => pos >= x.from && pos <= x.to);
    if (!l) return changes.mapPos(pos, 1);
    const from = changes.mapPos(l.from, -1);
    const to = from + l.next.length;
    const markerEnd = from + listMarker.exec(l.next)![0].length;
    return Math.max(markerEnd, Math.min(to, to - (l.to - pos)));
  };
  const selection = EditorSelection.create(
    state.selection.ranges.map((r) => EditorSelection.range(mapEnd(r.anchor), mapEnd(r.head))),
    state.selection.mainIndex,
  );
  return { changes, selection };
}
