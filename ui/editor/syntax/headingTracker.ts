// The headings of the whole note, kept up to date off the typing path. The editor's own parse
// stops a little past the viewport, so an outline read from it would miss the headings of a
// long note's end. This keeps a second parse with the same chunked parser, carried to the end
// of the text in idle time: an edit only marks the text changed, and the next idle slice reuses
// every chunk the edits did not touch (and the headings found in it).
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import type { ChangeSet, Text } from "@codemirror/state";
import { TreeFragment, type Input, type PartialParse, type Tree } from "@lezer/common";
import { ChunkedParser, chunksIn } from "./chunkedParser";
import { noteMarkdownParser } from "./markdownSyntax";

/** A heading of the text: its level (1 to 6), where it starts and ends, and its kind. */
export interface HeadingSpan {
  level: number;
  from: number;
  to: number;
  setext: boolean;
}

const HEADING = /^(ATX|Setext)Heading([1-6])$/;
const parser = new ChunkedParser(noteMarkdownParser);
/** Headings of one chunk tree, relative to its start; chunk trees are shared between parses. */
const chunkHeadings = new WeakMap<Tree, HeadingSpan[]>();

function headingsOf(tree: Tree, offset: number, out: HeadingSpan[]): void {
  tree.iterate({
    enter(node) {
      const m = HEADING.exec(node.name);
      if (m) {
        out.push({ level: Number(m[2]), from: node.from + offset, to: node.to + offset, setext: m[1] === "Setext" });
        return false;
      }
      // Headings stand at the top level or inside quotes and list items, never in inline content.
      return node.name !== "Paragraph" && node.name !== "FencedCode" && node.name !== "Table";
    },
  });
}

/** Every heading of a document tree in document order. */
export function collectHeadings(tree: Tree): HeadingSpan[] {
  const chunks = chunksIn(tree, 0, tree.length);
  if (!chunks) {
    const out: HeadingSpan[] = [];
    headingsOf(tree, 0, out);
    return out;
  }
  const out: HeadingSpan[] = [];
  for (const chunk of chunks) {
    let own = chunkHeadings.get(chunk.tree);
    if (!own) {
      own = [];
      headingsOf(chunk.tree, 0, own);
      chunkHeadings.set(chunk.tree, own);
    }
    for (const h of own) out.push({ ...h, from: h.from + chunk.from, to: h.to + chunk.from });
  }
  return out;
}

function textInput(doc: Text): Input {
  return {
    length: doc.length,
    chunk: (from) => doc.sliceString(from, Math.min(doc.length, from + 8192)),
    lineChunks: false,
    read: (from, to) => doc.sliceString(from, to),
  };
}

const SLICE_MS = 8;
/** Waits this long after the last edit, so a burst of typing costs one parse. */
const SETTLE_MS = 150;

type Idle = (run: (deadline: { timeRemaining(): number }) => void) => number;
const requestIdle: Idle =
  typeof requestIdleCallback === "function"
    ? (run) => requestIdleCallback(run, { timeout: 1000 })
    : (run) => window.setTimeout(() => run({ timeRemaining: () => SLICE_MS }), 0);
const cancelIdle = (id: number) => (typeof cancelIdleCallback === "function" ? cancelIdleCallback(id) : clearTimeout(id));

/** Reports the headings of the whole text once at the start and after every settled edit.
 *  `report` gets the spans and the text they were found in. */
export function headingTracker(report: (headings: HeadingSpan[], doc: Text) => void) {
  return ViewPlugin.fromClass(
    class {
      private tree: Tree | null = null;
      private pending: ChangeSet | null = null;
      private parse: PartialParse | null = null;
      private parsing: Text | null = null;
      private timer = 0;
      private idle = 0;
      /** When the last edit came: the wait for a settled text runs from there. */
      private lastEdit = 0;

      constructor(readonly view: EditorView) {
        this.schedule(0);
      }

      update(update: ViewUpdate) {
        if (!update.docChanged) return;
        this.pending = this.pending ? this.pending.compose(update.changes) : update.changes;
        // A parse under way is of an older text: start again from what it reused.
        this.parse = null;
        this.parsing = null;
        this.lastEdit = performance.now();
        if (this.idle) cancelIdle(this.idle);
        this.idle = 0;
        // A timer already set is moved on when it fires, not reset on every key.
        if (!this.timer) this.schedule(SETTLE_MS);
      }

      private schedule(delay: number) {
        clearTimeout(this.timer);
        this.timer = window.setTimeout(() => {
          const wait = this.lastEdit + SETTLE_MS - performance.now();
          if (wait > 1) return this.schedule(wait);
          this.timer = 0;
          this.idle = requestIdle((d) => this.work(d));
        }, delay);
      }

      private work(deadline: { timeRemaining(): number }) {
        const doc = this.view.state.doc;
        if (!this.parse) {
          let fragments: readonly TreeFragment[] = this.tree ? TreeFragment.addTree(this.tree) : [];
          if (this.pending && fragments.length) {
            const ranges: { fromA: number; toA: number; fromB: number; toB: number }[] = [];
            this.pending.iterChangedRanges((fromA, toA, fromB, toB) => ranges.push({ fromA, toA, fromB, toB }));
            fragments = TreeFragment.applyChanges(fragments, ranges);
          }
          this.parse = parser.startParse(textInput(doc), fragments);
          this.parsing = doc;
        }
        const until = Date.now() + Math.max(1, Math.min(SLICE_MS, deadline.timeRemaining()));
        for (;;) {
          const tree = this.parse.advance();
          if (tree) {
            // Any edit since the start would have dropped this parse: the changes are all in.
            this.tree = tree;
            this.pending = null;
            this.parse = null;
            const parsed = this.parsing!;
            this.parsing = null;
            report(collectHeadings(tree), parsed);
            return;
          }
          if (Date.now() >= until) break;
        }
        this.idle = requestIdle((d) => this.work(d));
      }

      destroy() {
        clearTimeout(this.timer);
        cancelIdle(this.idle);
      }
    },
  );
}
