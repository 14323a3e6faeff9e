// The editor's rules around the title line: select-all from line 2, no selection from
// the body into the title, the hint of a blank note and the line under the title.
import { EditorSelection, EditorState, Transaction, type Text, Facet, StateField, type Extension, type Range, type TransactionSpec } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { isTitleLine, titleEnd } from "./syntax/lineShapes";

export function selectAllRule(view: EditorView, sourceMode: boolean): boolean {
  const { state } = view;
  const from = sourceMode ? 0 : (titleEnd(state) ?? 0);
  view.dispatch({ selection: EditorSelection.single(from, state.doc.length), userEvent: "select" });
  view.focus();
  return true;
}

/** A selection made from the body stops at the start of line 2. */
export function titleSelectionRule(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (tr.docChanged || !tr.selection || !tr.isUserEvent("select")) return tr;
  const end = titleEnd(tr.state);
  if (end === null) return tr;
  let changed = false;
  const ranges = tr.selection.ranges.map((r) => {
    if (r.anchor >= end && r.head < end) {
      changed = true;
      return EditorSelection.range(r.anchor, end);
    }
    return r;
  });
  if (!changed) return tr;
  return [tr, { selection: EditorSelection.create(ranges, tr.selection.mainIndex) }];
}

// --- the title's mark and its line break ------------------------------------------

/** The end of the title's "#" and the white space after it, when line 1 is a title line. */
function titleMarkEnd(doc: Text): number | null {
  const first = doc.line(1);
  if (!isTitleLine(first.text)) return null;
  return /^#[ \t]*/.exec(first.text)![0].length;
}

/** Where the title's text begins: after its hidden mark, or 0 when line 1 is no title line. A new
 *  view's cursor stands there outside source mode. */
export function titleTextStart(doc: Text): number {
  return titleMarkEnd(doc) ?? 0;
}

/** The title line holds:
 *  - a deletion from a cursor never takes the line break after the title, whatever the key (the
 *    word and line deletions as well as Delete and Backspace), so line 2 never joins the title;
 *  - outside source mode, where the title's "# " is hidden, no edit of the user's reaches into
 *    it: what is typed before it goes after it, with the cursor after what was typed, and a
 *    deletion over it keeps it.
 *  Undo and redo go back to states these rules made, and a text from the host is its own. */
export function titleLineRule(tr: Transaction, sourceMode: boolean): TransactionSpec | readonly TransactionSpec[] {
  const start = tr.startState;
  const mark = titleMarkEnd(start.doc);
  if (mark === null) return tr;
  const own = tr.docChanged && (tr.isUserEvent("input") || tr.isUserEvent("delete") || tr.isUserEvent("move"));
  if (own && tr.isUserEvent("delete") && start.doc.lines > 1 && start.selection.ranges.every((r) => r.empty)) {
    const lineBreak = start.doc.line(1).to;
    let joins = false;
    tr.changes.iterChangedRanges((fromA, toA) => {
      if (fromA <= lineBreak && toA > lineBreak) joins = true;
    });
    if (joins) return [];
  }
  if (sourceMode || !own) return tr;
  let reaches = false;
  tr.changes.iterChangedRanges((fromA) => {
    if (fromA < mark) reaches = true;
  });
  if (!reaches) return tr;
  const specs: { from: number; to: number; insert: Text }[] = [];
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    specs.push({ from: Math.max(fromA, mark), to: Math.max(toA, mark), insert: inserted });
  });
  const changes = start.changes(specs);
  // A cursor before the mark types where the mark ends, and goes on from there: left before the
  // moved text, the next key would land in front of the last.
  const head = changes.mapPos(Math.max(start.selection.main.head, mark), 1);
  return { changes, selection: EditorSelection.cursor(head), userEvent: tr.annotation(Transaction.userEvent), scrollIntoView: true };
}

/** Outside source mode no cursor or selection end stands before the title's hidden mark, however
 *  it got there: a key, a click, a selection set by code, an undo to a step made in source mode,
 *  the switch from source mode, a text from the host. Typed text then always appears where the
 *  caret is drawn. */
export function titleMarkSelectionRule(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  const after = titleMarkEnd(tr.newDoc);
  const selection = tr.newSelection;
  if (after === null || !selection.ranges.some((r) => r.from < after)) return tr;
  const clamp = (pos: number) => Math.max(pos, after);
  const clamped = EditorSelection.create(
    selection.ranges.map((r) => EditorSelection.range(clamp(r.anchor), clamp(r.head))),
    selection.mainIndex,
  );
  return [tr, { selection: clamped, sequential: true }];
}

// --- blank-note hint ---------------------------------------------------------------

const hintText = Facet.define<string, string>({ combine: (v) => v[0] ?? "" });

class HintWidget extends WidgetType {
  constructor(readonly text: string) {
    super();
  }
  eq(other: HintWidget) {
    return other.text === this.text;
  }
  toDOM() {
    const outer = document.createElement("span");
    outer.className = "cm-lp-blank-hint";
    const body = document.createElement("span");
    body.className = "cm-lp-blank-hint__body";
    body.textContent = this.text;
    outer.appendChild(body);
    return outer;
  }
  ignoreEvent() {
    return true;
  }
}

/** The text is only a title line (line breaks aside) and has a line 2. */
function onlyTitle(state: EditorState): boolean {
  const doc = state.doc;
  if (doc.lines < 2) return false;
  let title: string | null = null;
  for (let n = 1; n <= doc.lines; n++) {
    const text = doc.line(n).text.replace(/\r$/, "");
    if (text.trim() === "") continue;
    if (title !== null) return false;
    title = text;
  }
  return title !== null && /^#\s+\S/.test(title.trim()) && title.trim().length >= 2;
}

function hintSet(state: EditorState): DecorationSet {
  const text = state.facet(hintText);
  if (!text || !onlyTitle(state)) return Decoration.none;
  return Decoration.set([Decoration.widget({ widget: new HintWidget(text), side: 1 }).range(state.doc.line(2).from)]);
}

const hintField = StateField.define<DecorationSet>({
  create: hintSet,
  update: (value, tr) => (tr.docChanged || tr.startState.facet(hintText) !== tr.state.facet(hintText) ? hintSet(tr.state) : value),
  provide: (f) => EditorView.decorations.from(f),
});

export function blankNoteHint(text: string): Extension {
  return [hintText.of(text), hintField];
}

// --- title metadata -------------------------------------------------------------------

export interface TitleMeta {
  timeLabel: string;
}

const titleMetaFacet = Facet.define<TitleMeta | null, TitleMeta | null>({ combine: (v) => v[0] ?? null });

class TitleMetaWidget extends WidgetType {
  constructor(readonly label: string) {
    super();
  }
  eq(other: TitleMetaWidget) {
    return other.label === this.label;
  }
  toDOM() {
    const box = document.createElement("div");
    box.className = "cm-lp-title-meta";
    box.contentEditable = "false";
    const time = document.createElement("span");
    time.className = "cm-lp-title-meta__time";
    time.textContent = this.label;
    box.appendChild(time);
    return box;
  }
  ignoreEvent() {
    return true;
  }
}

function titleMetaSet(state: EditorState): DecorationSet {
  const meta = state.facet(titleMetaFacet);
  const first = state.doc.line(1);
  if (!meta || !/^#\s+\S/.test(first.text)) return Decoration.none;
  // Before line 2 rather than after line 1: a block widget right after the line the cursor types
  // at the end of makes the browser's edit there take the line break with it.
  const second = first.to < state.doc.length;
  const deco = Decoration.widget({ widget: new TitleMetaWidget(meta.timeLabel), side: second ? -1 : 1, block: true });
  return Decoration.set([deco.range(second ? first.to + 1 : first.to)] as Range<Decoration>[]);
}

const titleMetaField = StateField.define<DecorationSet>({
  create: titleMetaSet,
  update: (value, tr) => {
    if (tr.startState.facet(titleMetaFacet) !== tr.state.facet(titleMetaFacet)) return titleMetaSet(tr.state);
    if (!tr.docChanged) return value;
    // Only line 1 matters: keep the set while the change leaves line 1 alone.
    const firstEnd = tr.startState.doc.line(1).to;
    let touches = false;
    tr.changes.iterChangedRanges((fromA) => {
      if (fromA <= firstEnd) touches = true;
    });
    return touches ? titleMetaSet(tr.state) : value.map(tr.changes);
  },
  provide: (f) => EditorView.decorations.from(f),
});

export function titleMetadata(meta: TitleMeta | null | undefined): Extension {
  return meta ? [titleMetaFacet.of(meta), titleMetaField] : [];
}
