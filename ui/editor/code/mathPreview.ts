// Inline math typeset with KaTeX wherever the main selection does not touch it. The field
// keeps the dollar scan of the whole note and updates it from the line an edit touched;
// widgets are made for the viewport only, so neither typing nor moving the cursor costs
// more than the lines in view.
import { Facet, RangeSet, StateField, type EditorState, type Range } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { Tree } from "@lezer/common";
import { indexMathScan, scanMath, updateMathIndex, type MathIndex, type MathSpanMark } from "./math";
import { sharedLoad, type SharedLoad } from "./sharedLoad";
import { isMathSpan } from "../syntax/mathSpans";

type Katex = typeof import("katex").default;

/** KaTeX and its style sheet, a chunk of their own. */
export const importKatex = (): Promise<Katex> => Promise.all([import("katex"), import("katex/dist/katex.min.css")]).then(([m]) => m.default);

// Fetched when the first formula shows; a failed fetch is tried again by the next formula drawn.
const sharedKatex = sharedLoad(importKatex);

/** Where the formulas get KaTeX from: the first value given, else the shared lazy load. */
export const katexLoader = Facet.define<SharedLoad<Katex>, SharedLoad<Katex>>({
  combine: (values) => values[0] ?? sharedKatex,
});

// What KaTeX made of each TeX text, to copy: a formula drawn again (the cursor passed through
// it, it scrolled back into view, the same formula elsewhere) is not typeset again.
const typesetFor = new WeakMap<Katex, Map<string, DocumentFragment>>();

function typeset(katex: Katex, tex: string, el: HTMLElement) {
  let known = typesetFor.get(katex);
  if (!known) typesetFor.set(katex, (known = new Map()));
  let made = known.get(tex);
  if (!made) {
    const box = document.createElement("span");
    // HTML only: the MathML copy KaTeX adds by default is invisible yet laid out and painted
    // again with the line on every key typed next to the formula; the widget's label carries
    // the source to assistive technology instead.
    katex.render(tex, box, { displayMode: false, throwOnError: false, strict: false, output: "html" });
    made = document.createDocumentFragment();
    made.append(...box.childNodes);
    if (known.size >= 500) known.clear();
    known.set(tex, made);
  }
  el.replaceChildren(made.cloneNode(true));
}

class MathWidget extends WidgetType {
  constructor(
    readonly tex: string,
    readonly display: boolean,
  ) {
    super();
  }
  eq(other: MathWidget) {
    return other.tex === this.tex && other.display === this.display;
  }
  toDOM(view: EditorView) {
    const el = document.createElement("span");
    el.className = "cm-lp-math-inline";
    el.contentEditable = "false";
    el.setAttribute("role", "math");
    el.setAttribute("aria-label", this.tex);
    const loadKatex = view.state.facet(katexLoader);
    const katex = loadKatex.loaded();
    if (katex) {
      typeset(katex, this.tex, el);
      return el;
    }
    el.textContent = "$" + this.tex + "$";
    loadKatex().then(
      (k) => {
        if (!el.isConnected) return;
        typeset(k, this.tex, el);
        view.requestMeasure();
      },
      () => el.classList.add("is-error"),
    );
    return el;
  }
  // The editor takes clicks on a formula: the cursor goes there and the source shows.
  ignoreEvent() {
    return false;
  }
}

interface MathValue {
  index: MathIndex | null; // null after a failed build
}

function build(state: EditorState): MathValue {
  try {
    const text = state.doc.toString();
    return { index: indexMathScan(text.includes("$") ? scanMath(text) : { spans: [], unclosed: [] }) };
  } catch (err) {
    console.error("[mathPreview] decoration build failed", err);
    return { index: null };
  }
}

interface Drawn {
  value: MathValue;
  tree: Tree;
  from: number;
  to: number;
  selFrom: number;
  selTo: number;
  set: DecorationSet;
}
const drawnFor = new WeakMap<EditorView, Drawn>();

function viewportMath(view: EditorView, value: MathValue): DecorationSet {
  const { index } = value;
  if (!index || !index.spans.size) return Decoration.none;
  const state = view.state;
  const tree = syntaxTree(state);
  const { from, to } = view.viewport;
  const sel = state.selection.main;
  const last = drawnFor.get(view);
  if (last && last.value === value && last.tree === tree && last.from === from && last.to === to && last.selFrom === sel.from && last.selTo === sel.to) {
    return last.set;
  }
  let set: DecorationSet = Decoration.none;
  try {
    const out: Range<Decoration>[] = [];
    index.spans.between(from, to, (spanFrom, spanTo, mark) => {
      if (mark.display) return;
      if (sel.from <= spanTo && sel.to >= spanFrom) return;
      const tex = state.doc.sliceString(spanFrom + 1, spanTo - 1);
      if (!tex.trim() || !isMathSpan(tree, spanFrom, spanTo)) return;
      out.push(Decoration.replace({ widget: new MathWidget(tex, false) }).range(spanFrom, spanTo));
    });
    set = Decoration.set(out);
  } catch (err) {
    console.error("[mathPreview] decoration build failed", err);
  }
  drawnFor.set(view, { value, tree, from, to, selFrom: sel.from, selTo: sel.to, set });
  return set;
}

/** Whether `pos` lies inside a formula, between its dollar signs: from the field's index when
 *  the editor has it, else (source mode) from a scan of the text. */
export function insideMath(state: EditorState, pos: number): boolean {
  const tree = syntaxTree(state);
  const index = state.field(mathPreview, false)?.index;
  if (!index) {
    const text = state.doc.toString();
    return text.includes("$") && scanMath(text).spans.some((s) => s.from < pos && pos < s.to && isMathSpan(tree, s.from, s.to));
  }
  let inside = false;
  index.spans.between(pos, pos, (from, to) => {
    if (from < pos && pos < to && isMathSpan(tree, from, to)) {
      inside = true;
      return false;
    }
  });
  return inside;
}

/** The dollar spans of a state that has the field (which of them are math the tree decides). */
export function mathSpansOf(state: EditorState): RangeSet<MathSpanMark> {
  return state.field(mathPreview, false)?.index?.spans ?? RangeSet.empty;
}

/** Inline math of the note editor (live preview and reading mode, not source mode). */
export const mathPreview = StateField.define<MathValue>({
  create: build,
  update(value, tr) {
    if (!tr.docChanged) return value;
    if (!value.index) return build(tr.state);
    try {
      return { index: updateMathIndex(value.index, tr.changes, tr.state.doc) };
    } catch (err) {
      console.error("[mathPreview] decoration build failed", err);
      return { index: null };
    }
  },
  provide: (field) => EditorView.decorations.of((view) => viewportMath(view, view.state.field(field))),
});
