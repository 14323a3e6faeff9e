// Syntax colours for the visible ranges. Works like CodeMirror's own highlighter, but on a
// chunked tree it walks only the chunks in view: the stock walk steps over every block
// before the viewport, which in a long note costs milliseconds per keystroke. The colours of
// a chunk are kept with its tree, so after an edit only the reparsed chunks are walked.
import { RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { syntaxTree, type HighlightStyle } from "@codemirror/language";
import { highlightTree } from "@lezer/highlight";
import type { Tree } from "@lezer/common";
import { chunksIn } from "./chunkedParser";

interface Span {
  from: number;
  to: number;
  cls: string;
}

/** Chunks up to this size keep their colours, so a redraw walks only the chunks an edit made. */
const KEPT_CHUNK = 16384;
const keptSpans = new WeakMap<Tree, Map<HighlightStyle, Span[]>>();

function chunkSpans(tree: Tree, style: HighlightStyle): Span[] {
  let byStyle = keptSpans.get(tree);
  if (!byStyle) keptSpans.set(tree, (byStyle = new Map()));
  let spans = byStyle.get(style);
  if (!spans) {
    const out: Span[] = [];
    highlightTree(tree, style, (from, to, cls) => void out.push({ from, to, cls }));
    byStyle.set(style, (spans = out));
  }
  return spans;
}

/** Calls `put` for every highlighted range of [from, to), in document order. */
export function highlightRanges(tree: Tree, style: HighlightStyle, from: number, to: number, put: (from: number, to: number, cls: string) => void): void {
  const chunks = chunksIn(tree, from, to);
  if (!chunks) {
    highlightTree(tree, style, put, from, to);
    return;
  }
  for (const c of chunks) {
    const start = Math.max(0, from - c.from);
    const end = to - c.from;
    // A chunk the range touches at its edge only (the lines after a table, whose grid hides the
    // table's own text) is walked over that part: walking all of a newly parsed table chunk to
    // keep its colours would cost every write of a cell.
    const edge = Math.min(end, c.tree.length) - start < c.tree.length / 8 && !keptSpans.get(c.tree)?.has(style);
    if (c.tree.length > KEPT_CHUNK || edge) {
      highlightTree(c.tree, style, (f, t, cls) => put(f + c.from, t + c.from, cls), start, end);
      continue;
    }
    // A span cut at the range's edges, as the walk limited to the range gives it.
    for (const s of chunkSpans(c.tree, style)) {
      if (s.to <= start) continue;
      if (s.from >= end) break;
      const f = Math.max(s.from, start);
      const t = Math.min(s.to, end);
      if (t > f) put(f + c.from, t + c.from, s.cls);
    }
  }
}

export function chunkedHighlighting(style: HighlightStyle): Extension {
  const marks = new Map<string, Decoration>();
  const mark = (cls: string) => {
    let m = marks.get(cls);
    if (!m) marks.set(cls, (m = Decoration.mark({ class: cls })));
    return m;
  };
  const build = (view: EditorView, tree: Tree): DecorationSet => {
    const builder = new RangeSetBuilder<Decoration>();
    for (const { from, to } of view.visibleRanges) {
      highlightRanges(tree, style, from, to, (f, t, cls) => builder.add(f, t, mark(cls)));
    }
    return builder.finish();
  };
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      tree: Tree;
      decoratedTo: number;
      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = build(view, this.tree);
        this.decoratedTo = view.viewport.to;
      }
      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        const { viewport } = update.view;
        if (tree.length < viewport.to && tree.type === this.tree.type && this.decoratedTo >= viewport.to) {
          // A tree that does not reach the end of the view yet: keep the old colours, mapped.
          this.decorations = this.decorations.map(update.changes);
          this.decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
        } else if (tree !== this.tree || update.viewportChanged) {
          this.tree = tree;
          this.decorations = build(update.view, tree);
          this.decoratedTo = viewport.to;
        }
      }
    },
    { decorations: (v) => v.decorations },
  );
  return [plugin, style.module ? EditorView.styleModule.of(style.module) : []];
}
