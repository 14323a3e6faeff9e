// The fence lines of a drawn code block take no height and show nothing, so a caret on one is
// drawn at the box's edge while a key would write into the fence: "```pythonQ" changes the
// language, "Q```" leaves the block unclosed and the rest of the note becomes code, a paste
// or a rule lands there too. Two rules keep the caret and the keys off them:
// - a caret that the user's move puts on a fence line (an arrow key, a click on the box's
//   edge) goes on in the direction it came from, to the first place where it is drawn: the
//   first or last code line, or the line above or below the block; one that a deletion of a
//   selection leaves there goes below it;
// - Backspace at the start of the first code line and Delete at the end of the line above the
//   block or of its last code line do nothing, so no line joins a fence line unseen.
// A caret that typing leaves on a fence line (a fence being typed) stays where it is.
import { EditorSelection, Prec, EditorState, type Extension, type Transaction, type TransactionSpec } from "@codemirror/state";
import { keymap, type EditorView } from "@codemirror/view";
import { fencedBlocksIn, type FencedBlock } from "../preview/hooks";
import { fencedBlocksOf } from "./codeBlocks";

interface Fences {
  /** The opening line's start and end. */
  openFrom: number;
  openTo: number;
  /** The closing line's start and end; null for a block that is not closed. */
  closeFrom: number | null;
  closeTo: number | null;
  /** Whether code lines stand between the fences. */
  code: boolean;
}

function fencesOf(state: EditorState, block: FencedBlock): Fences {
  const open = state.doc.lineAt(block.from);
  const close = block.closed ? state.doc.lineAt(block.to) : null;
  return {
    openFrom: open.from,
    openTo: open.to,
    closeFrom: close?.from ?? null,
    closeTo: close?.to ?? null,
    code: (close ? close.number - 1 : state.doc.lineAt(block.to).number) > open.number,
  };
}

const blocksAt = (state: EditorState, pos: number) => fencedBlocksIn(fencedBlocksOf(state), pos, pos).map((b) => fencesOf(state, b));

/** Where a caret on a fence line goes, or null when `head` is on none. `down`: it came from
 *  above (or a click), so it goes on downwards. */
function drawnPlace(state: EditorState, f: Fences, head: number, down: boolean): number | null {
  const above = f.openFrom > 0 ? f.openFrom - 1 : null;
  const below = f.closeTo !== null && f.closeTo < state.doc.length ? f.closeTo + 1 : null;
  if (head >= f.openFrom && head <= f.openTo) {
    const firstCode = f.code ? f.openTo + 1 : null;
    return down ? (firstCode ?? below ?? above) : (above ?? firstCode ?? below);
  }
  if (f.closeFrom !== null && head >= f.closeFrom && head <= f.closeTo!) {
    const lastCode = f.code ? f.closeFrom - 1 : null;
    return down ? (below ?? lastCode ?? above) : (lastCode ?? above ?? below);
  }
  return null;
}

/** The fence line of `f` that holds `pos`, as [from, to], or null. */
function fenceLineAt(f: Fences, pos: number): [number, number] | null {
  if (pos >= f.openFrom && pos <= f.openTo) return [f.openFrom, f.openTo];
  if (f.closeFrom !== null && pos >= f.closeFrom && pos <= f.closeTo!) return [f.closeFrom, f.closeTo!];
  return null;
}

const onFenceLine = (state: EditorState, pos: number) => blocksAt(state, pos).some((f) => fenceLineAt(f, pos) !== null);

function caretOffFences(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  const deleting = tr.docChanged && tr.isUserEvent("delete");
  if ((tr.docChanged && !deleting) || (!tr.docChanged && !tr.isUserEvent("select"))) return tr;
  if (!tr.selection || tr.selection.ranges.length > 1 || !tr.selection.main.empty) return tr;
  // A caret that stood on a fence line already is one that typed it there, or a key that edits it.
  const was = tr.startState.selection.main;
  if (was.empty && onFenceLine(tr.startState, was.head)) return tr;
  const head = tr.selection.main.head;
  for (const f of blocksAt(tr.state, head)) {
    const line = fenceLineAt(f, head);
    if (!line) continue;
    // A deletion that ends on a fence line goes on below it, as text after the block would.
    const down = deleting || tr.isUserEvent("select.pointer") || was.head < line[0];
    const to = drawnPlace(tr.state, f, head, down);
    if (to !== null && to !== head) return [tr, { selection: EditorSelection.cursor(to), sequential: true }];
  }
  return tr;
}

const cursorOf = (view: EditorView) => (view.state.selection.main.empty ? view.state.selection.main.head : null);

/** Where the first code line's code starts: after the container's prefix that the fence line
 *  has before its marks ("> " in a quote, an item's indentation), when the code line has it. */
function firstCodeStart(state: EditorState, f: Fences): number {
  const open = state.sliceDoc(f.openFrom, f.openTo);
  const width = open.search(/[`~]/);
  const code = state.doc.lineAt(f.openTo + 1);
  const prefix = code.text.slice(0, Math.max(0, width));
  return /^[ \t>]*$/.test(prefix) ? code.from + prefix.length : code.from;
}

/** Backspace at the start of a block's first code line, also inside a quote or an item. A
 *  block of blank lines is left to the rule that deletes it whole. */
function backspaceIntoFence(view: EditorView): boolean {
  const pos = cursorOf(view);
  if (pos === null || pos === 0) return false;
  const { state } = view;
  const blank = (f: Fences) =>
    f.closeFrom !== null &&
    state
      .sliceDoc(f.openTo + 1, f.closeFrom)
      .replace(/^[ \t>]*/gm, "")
      .trim() === "";
  return blocksAt(state, pos).some((f) => f.code && pos > f.openTo && pos <= firstCodeStart(state, f) && !blank(f));
}

/** Delete at the end of a line with text right above a block or of its last code line. */
function deleteIntoFence(view: EditorView): boolean {
  const pos = cursorOf(view);
  if (pos === null || pos >= view.state.doc.length || view.state.doc.lineAt(pos).to !== pos || view.state.doc.lineAt(pos).length === 0) return false;
  return blocksAt(view.state, pos + 1).some((f) => pos + 1 === f.openFrom || pos + 1 === f.closeFrom);
}

export function fenceEdges(): Extension {
  return [
    EditorState.transactionFilter.of(caretOffFences),
    Prec.high(
      keymap.of([
        { key: "Backspace", run: backspaceIntoFence },
        { key: "Delete", run: deleteIntoFence },
      ]),
    ),
  ];
}
