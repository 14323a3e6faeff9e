// The inline formats: bold, italic, underline, strike, highlight and text colour.
// Each toggle either takes an existing format off (split where only part is selected)
// or puts one on, absorbing the spans of the same kind that it overlaps.
import { ChangeSet, EditorSelection, type ChangeSpec, type EditorState } from "@codemirror/state";
import { contentSelection, inCode, lineBlockPrefix, type Span } from "./lineFacts";
import { coversContent, enclosingSyntaxPair, markerPairOnLine, runPairs, shortestContaining, syntaxPairs, tagPairs, type Pair } from "./pairs";
import type { FormatCommand } from "./types";
import { readFormatMarks } from "./marks";

interface Edit {
  changes: ChangeSet;
  selection: EditorSelection;
}

export const inlineTypes = new Set(["bold", "italic", "underline", "strike", "highlight", "color"]);

function takeOff(state: EditorState, p: Pair, sel: Span): Edit {
  const openText = state.sliceDoc(p.openFrom, p.openTo);
  const closeText = state.sliceDoc(p.closeFrom, p.closeTo);
  const specs: ChangeSpec[] = [];
  if (sel.from === sel.to || coversContent(state, p, sel)) {
    specs.push({ from: p.openFrom, to: p.openTo }, { from: p.closeFrom, to: p.closeTo });
  } else {
    specs.push(sel.from <= p.openTo ? { from: p.openFrom, to: p.openTo } : { from: sel.from, insert: closeText });
    specs.push(sel.to >= p.closeFrom ? { from: p.closeFrom, to: p.closeTo } : { from: sel.to, insert: openText });
  }
  const changes = state.changes(specs);
  if (sel.from === sel.to) {
    const at = changes.mapPos(sel.from, 1);
    return { changes, selection: EditorSelection.single(at) };
  }
  return { changes, selection: EditorSelection.single(changes.mapPos(sel.from, 1), changes.mapPos(sel.to, -1)) };
}

function putOn(state: EditorState, sel: Span, open: string, close: string, absorb: readonly Pair[]): Edit | null {
  if (sel.from === sel.to) {
    const changes = state.changes({ from: sel.from, insert: open + close });
    return { changes, selection: EditorSelection.single(sel.from + open.length) };
  }
  let from = sel.from;
  let to = sel.to;
  for (let grown = true; grown;) {
    grown = false;
    for (const p of absorb) {
      if (p.closeFrom >= from && p.openTo <= to && (p.openFrom < from || p.closeTo > to)) {
        from = Math.min(from, p.openFrom);
        to = Math.max(to, p.closeTo);
        grown = true;
      }
    }
  }
  const removed: [number, number][] = [];
  for (const p of absorb) {
    if (p.openFrom >= from && p.closeTo <= to) removed.push([p.openFrom, p.openTo], [p.closeFrom, p.closeTo]);
  }
  removed.sort((a, b) => a[0] - b[0]);
  const unique = removed.filter((r, i) => i === 0 || r[0] >= removed[i - 1][1]);
  const isRemoved = (pos: number) => unique.some(([f, t]) => pos >= f && pos < t);
  let bodyFrom = -1;
  let bodyTo = -1;
  const text = state.sliceDoc(from, to);
  for (let pos = from; pos < to; pos++) {
    if (isRemoved(pos) || /\s/.test(text[pos - from])) continue;
    if (bodyFrom < 0) bodyFrom = pos;
    bodyTo = pos + 1;
  }
  if (bodyFrom < 0) return null;
  const changes = state.changes([...unique.map(([f, t]) => ({ from: f, to: t })), { from: bodyFrom, insert: open }, { from: bodyTo, insert: close }]);
  const newBodyFrom = changes.mapPos(bodyFrom, 1);
  const newBodyTo = changes.mapPos(bodyTo, -1);
  const clamp = (pos: number) => Math.min(newBodyTo, Math.max(newBodyFrom, pos));
  const start = clamp(changes.mapPos(sel.from, 1));
  const end = Math.max(start, clamp(changes.mapPos(sel.to, -1)));
  return { changes, selection: EditorSelection.single(start, end) };
}

function tripleInner(state: EditorState, sel: Span, outer: boolean): Pair | null {
  const t = markerPairOnLine(state, "***", sel) ?? markerPairOnLine(state, "___", sel);
  if (!t) return null;
  return outer
    ? { openFrom: t.openFrom, openTo: t.openFrom + 1, closeFrom: t.closeTo - 1, closeTo: t.closeTo }
    : { openFrom: t.openFrom + 1, openTo: t.openTo, closeFrom: t.closeFrom, closeTo: t.closeTo - 1 };
}

/** One inline command on a selection within one line (the content selection). */
function singleLineInline(state: EditorState, cmd: FormatCommand, sel: Span): Edit | null {
  if (inCode(state, sel.from) || inCode(state, sel.to)) return null;
  const oneLine = state.doc.lineAt(sel.from).number === state.doc.lineAt(sel.to).number;
  const covered = (pairs: Pair[]) => pairs.filter((p) => coversContent(state, p, sel));
  switch (cmd.type) {
    case "bold":
    case "italic": {
      const bold = cmd.type === "bold";
      const node = bold ? "StrongEmphasis" : "Emphasis";
      let p = enclosingSyntaxPair(state, node, sel);
      if (!p && oneLine) {
        p = tripleInner(state, sel, !bold) ?? markerPairOnLine(state, bold ? "**" : "*", sel) ?? markerPairOnLine(state, bold ? "__" : "_", sel);
      }
      if (p) return takeOff(state, p, sel);
      const m = bold ? "**" : "*";
      return putOn(state, sel, m, m, syntaxPairs(state, node, sel));
    }
    // Underline and strike each take the other off the span they absorb; both also absorb
    // their own spans in and across the selection, so a run never nests a format in itself.
    case "underline": {
      const underlines = tagPairs(state, "u", sel);
      const p = shortestContaining(underlines, sel);
      if (p) return takeOff(state, p, sel);
      return putOn(state, sel, "<u>", "</u>", [...runPairs(state, "~~", sel), ...underlines]);
    }
    case "strike": {
      const p = oneLine ? markerPairOnLine(state, "~~", sel) : null;
      if (p) return takeOff(state, p, sel);
      return putOn(state, sel, "~~", "~~", [...tagPairs(state, "u", sel), ...runPairs(state, "~~", sel)]);
    }
    case "highlight": {
      const highlights = [...tagPairs(state, "mark", sel), ...runPairs(state, "==", sel)];
      if (!cmd.color) {
        const p = shortestContaining(highlights, sel);
        if (p) return takeOff(state, p, sel);
        return putOn(state, sel, "==", "==", highlights);
      }
      return putOn(state, sel, `<mark style="background-color:${cmd.color}">`, "</mark>", highlights);
    }
    case "color": {
      if (!cmd.color) return null;
      const spans = tagPairs(state, "span", sel).filter((p) => /style\s*=\s*["'][^"']*color:/i.test(p.openText ?? ""));
      return putOn(state, sel, `<span style="color:${cmd.color}">`, "</span>", covered(spans));
    }
  }
  return null;
}

const quoteLine = /^\s*>/;
const calloutHead = /^\s*>\s*\[!/;

/** A line of a block quote that is not a callout. */
function onPlainQuoteLine(state: EditorState, pos: number): boolean {
  let line = state.doc.lineAt(pos);
  if (!quoteLine.test(line.text)) return false;
  for (;;) {
    if (calloutHead.test(line.text)) return false;
    if (line.number === 1) return true;
    const prev = state.doc.line(line.number - 1);
    if (!quoteLine.test(prev.text)) return true;
    line = prev;
  }
}

/** The field of the format state that a toggle reads (a plain highlight toggles too). */
function toggleField(cmd: FormatCommand): "bold" | "italic" | "underline" | "strike" | "highlight" | null {
  if (cmd.type === "bold" || cmd.type === "italic" || cmd.type === "underline" || cmd.type === "strike") return cmd.type;
  return cmd.type === "highlight" && !cmd.color ? "highlight" : null;
}

/** An inline command over the main selection: per line when it spans several. */
export function inlineEdit(state: EditorState, cmd: FormatCommand): Edit | null {
  const main = state.selection.main;
  const first = state.doc.lineAt(main.from);
  const last = state.doc.lineAt(main.to);
  if (first.number === last.number) {
    if ((cmd.type === "color" || cmd.type === "highlight") && onPlainQuoteLine(state, main.from)) return null;
    return singleLineInline(state, cmd, contentSelection(state, main));
  }
  const parts: Span[] = [];
  for (let n = first.number; n <= last.number; n++) {
    const line = state.doc.line(n);
    const from = Math.max(main.from, line.from + lineBlockPrefix(line.text));
    const to = Math.min(main.to, line.to);
    if (to > from) parts.push({ from, to });
  }
  let targets = parts;
  const field = toggleField(cmd);
  if (field) {
    const has = parts.map((p) => !!readFormatMarks(state, p)[field]);
    if (!has.every(Boolean)) targets = parts.filter((_, i) => !has[i]);
  }
  let changes = ChangeSet.empty(state.doc.length);
  let current = state;
  for (let i = targets.length - 1; i >= 0; i--) {
    const edit = singleLineInline(current, cmd, targets[i]);
    if (!edit || edit.changes.empty) continue;
    changes = changes.compose(edit.changes);
    current = current.update({ changes: edit.changes }).state;
  }
  if (changes.empty) return null;
  return { changes, selection: EditorSelection.single(changes.mapPos(main.from, -1), changes.mapPos(main.to, 1)) };
}
