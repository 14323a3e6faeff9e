// A cell drawn as its editor would draw it, without an editor: the cell-mode preview of its
// text as plain elements. A table has hundreds of cells, and every editor view measures its
// own layout, so a grid of views is slow to draw; a cell gets its editor when it is used.
import { EditorState, RangeSet, type Extension } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import type { Decoration } from "@codemirror/view";
import { previewDecorations } from "../preview/livePreview";

const staticClass = "cm-lp-cell-static";

/** Draws `text` into `parent` (empty); false when the text holds a widget (an image), which only
 *  an editor can draw. */
export function drawStaticCell(parent: HTMLElement, text: string, extensions: Extension): boolean {
  const state = EditorState.create({ doc: text, extensions });
  ensureSyntaxTree(state, state.doc.length, 200);
  const drawn = previewDecorations(state.update({}).state);
  if (!drawn) return false;
  const sets = [drawn.decos, drawn.reps];
  let widget = false;
  for (const set of sets) set.between(0, state.doc.length, (_f, _t, d) => void (widget ||= !!d.spec.widget));
  if (widget) return false;
  // The text goes into `parent` itself, which shows it drawn until the cell's editor replaces it.
  parent.classList.add(staticClass);
  const doc = state.doc;
  for (let n = 1; n <= doc.lines; n++) {
    const line = doc.line(n);
    // A one-line text goes into `parent` itself: every element of a grid's hundreds of cells is
    // walked again in each frame drawn after a key typed next to the grid.
    const el = doc.lines === 1 ? parent : document.createElement("div");
    if (el !== parent) el.className = "cm-lp-cell-line";
    RangeSet.spans(sets, line.from, line.to, {
      span(from, to, active) {
        if (to <= from) return;
        let node: Node = document.createTextNode(doc.sliceString(from, to));
        for (let i = active.length - 1; i >= 0; i--) node = wrap(node, active[i] as Decoration);
        el.appendChild(node);
      },
      // Hidden marks draw nothing.
      point() {},
    });
    if (!el.firstChild) el.appendChild(document.createElement("br"));
    if (el !== parent) parent.appendChild(el);
  }
  return true;
}

/** Empties a cell drawn by `drawStaticCell`, for its editor. */
export function clearStaticCell(parent: HTMLElement): void {
  parent.textContent = "";
  parent.classList.remove(staticClass);
}

function wrap(node: Node, mark: Decoration): Node {
  const made = mark.spec as { class?: string; attributes?: Record<string, string>; tagName?: string };
  const el = document.createElement(made.tagName ?? "span");
  if (made.class) el.className = made.class;
  for (const [k, v] of Object.entries(made.attributes ?? {})) el.setAttribute(k, v);
  el.appendChild(node);
  return el;
}
