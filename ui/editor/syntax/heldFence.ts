// A line of bare tildes whose run holds the cursor strictly inside reads as text, not as a
// fence, while the cursor stays there. Only a command puts a cursor there: strikethrough on
// an empty line writes "~~~~" with the cursor in the middle. Read as a fence, the line would
// hide its marks with no place for the caret, the typed text would land after them as the
// fence's info string, and the rest of the note would turn into code.
//
// The parse decides it, so the tree, the highlighting and the preview's fenced blocks (read
// off the tree with `parsedHeldLine`) always agree. CodeMirror parses again only for document
// changes; a cursor move into or out of such a line hands the language field a parse redone
// around the line, through the channel its own background parse uses to hand over progress.
import { ChangeSet, EditorState, Facet, type EditorSelection, type StateEffectType, type StateField, type Text } from "@codemirror/state";
import { Language, ParseContext, syntaxTree } from "@codemirror/language";
import { Parser, TreeFragment, type Input, type PartialParse, type Tree } from "@lezer/common";
import type { MarkdownConfig } from "@lezer/markdown";
import { containerPrefixLength } from "./lineShapes";

/** A whole line, from its start to its end. */
interface HeldLine {
  from: number;
  to: number;
}

/** Whether an editor reads held lines as text: the live preview does, the source view not. */
export const holdFenceLines = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) });

// After any quote marks and list markers too, and with text after the run: strikethrough at
// the start of "2. 第二步" writes "2. ~~~~第二步", which would open a fence in the item with
// the item's text as its info string.
const tildeRun = /^([ \t]*)(~{3,})/;

/** The line whose tilde run at the start of its text holds the main cursor strictly inside,
 *  or null. */
export function heldFenceLine(doc: Text, selection: EditorSelection): HeldLine | null {
  const { main } = selection;
  if (!main.empty) return null;
  const line = doc.lineAt(main.head);
  const inner = containerPrefixLength(line.text);
  const m = tildeRun.exec(line.text.slice(inner));
  if (!m) return null;
  // Also with a word after it: strikethrough at the start of "text" writes "~~~~text". A fence
  // the user types ("~~~~js") never holds the cursor inside its run, whose marks are hidden
  // and stepped over as one.
  const runFrom = line.from + inner + m[1].length;
  return main.head > runFrom && main.head < runFrom + m[2].length ? { from: line.from, to: line.to } : null;
}

const heldIn = (state: EditorState, selection = state.selection) => (state.facet(holdFenceLines) ? heldFenceLine(state.doc, selection) : null);

const sameLine = (a: HeldLine | null, b: HeldLine | null) => a === b || (!!a && !!b && a.from === b.from && a.to === b.to);

/** The held line each tree was parsed with. */
const parsedWith = new WeakMap<Tree, HeldLine | null>();
/** A parse redone for a cursor move runs in a context whose state still has the old cursor. */
const heldFor = new WeakMap<ParseContext, HeldLine | null>();
/** The held line of the parse advancing now, for the block parser below. */
let advancing: HeldLine | null = null;

/** The held line a tree of the note parser was parsed with (null for any other tree). */
export function parsedHeldLine(tree: Tree): HeldLine | null {
  return parsedWith.get(tree) ?? null;
}

/** The held line as one paragraph of plain text: ahead of the fence, which would take it. */
export const HeldFence: MarkdownConfig = {
  parseBlock: [
    {
      name: "HeldFence",
      before: "FencedCode",
      parse(cx, line) {
        if (advancing === null || cx.lineStart !== advancing.from) return false;
        cx.addElement(cx.elt("Paragraph", cx.lineStart + line.pos, cx.lineStart + line.text.length));
        cx.nextLine();
        return true;
      },
    },
  ],
};

/** The fragments without the given lines (and their line breaks), which must be parsed anew. */
function cutLines(fragments: readonly TreeFragment[], lines: HeldLine[], length: number): readonly TreeFragment[] {
  for (const { from, to } of lines) {
    const end = Math.min(length, to + 1);
    fragments = TreeFragment.applyChanges(fragments, [{ fromA: from, toA: end, fromB: from, toB: end }]);
  }
  return fragments;
}

/** The lines whose reading differs between the fragments' trees and a parse holding `held`. */
function staleLines(fragments: readonly TreeFragment[], held: HeldLine | null): HeldLine[] {
  const out: HeldLine[] = [];
  for (const f of fragments) {
    const was = parsedWith.get(f.tree) ?? null;
    const at = was && { from: was.from - f.offset, to: was.to - f.offset };
    if (sameLine(at, held)) continue;
    if (at && at.from >= f.from && at.to <= f.to) out.push(at);
    if (held && held.from < f.to && held.to > f.from) out.push(held);
  }
  return out;
}

/** The note parser with held lines: reads the held line from the editor state it parses for. */
export class HeldFenceParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const cx = ParseContext.get();
    const held = !cx ? null : heldFor.has(cx) ? (heldFor.get(cx) ?? null) : heldIn(cx.state);
    const reusable = cutLines(fragments, staleLines(fragments, held), input.length);
    return new HeldFenceParse(this.inner.createParse(input, reusable, ranges), held);
  }
}

class HeldFenceParse implements PartialParse {
  constructor(
    private readonly inner: PartialParse,
    private readonly held: HeldLine | null,
  ) {}
  get parsedPos() {
    return this.inner.parsedPos;
  }
  get stoppedAt() {
    return this.inner.stoppedAt;
  }
  stopAt(pos: number) {
    this.inner.stopAt(pos);
  }
  advance(): Tree | null {
    const outer = advancing;
    advancing = this.held;
    try {
      const tree = this.inner.advance();
      if (tree) parsedWith.set(tree, this.held);
      return tree;
    } finally {
      advancing = outer;
    }
  }
}

// The language field's own members, as its background parse uses them: the field's value holds
// the parse context, and `setState` hands the field a newer one.
interface Context extends ParseContext {
  changes(changes: ChangeSet, state: EditorState): Context;
  work(time: number, upto?: number): boolean;
  takeTree(): void;
}
interface LanguageState {
  context: Context;
}
const field = Language as unknown as { state: StateField<LanguageState>; setState: StateEffectType<LanguageState> };

/** The time a redone parse may take at once, as a document change's does; the rest is parsed
 *  in the background. */
const REPARSE_MS = 20;

/** Parses the lines around a held line again when the cursor alone makes or ends it. */
export const heldFenceFollowsCursor = EditorState.transactionExtender.of((tr) => {
  if (tr.docChanged || tr.reconfigured || tr.effects.some((e) => e.is(field.setState))) return null;
  const start = tr.startState;
  const tree = syntaxTree(start);
  if (!parsedWith.has(tree)) return null;
  const was = parsedWith.get(tree)!;
  const now = heldIn(start, tr.newSelection);
  if (sameLine(was, now)) return null;
  const value = start.field(field.state, false);
  if (!value) return null;
  // The two lines, as if written anew with the same text: the context drops what it parsed
  // there and, like after an edit, hands over as much as it parsed in time.
  const doc = start.doc;
  const lines = [was, now].filter((l) => l !== null).sort((a, b) => a.from - b.from);
  const rewritten = ChangeSet.of(
    lines.map(({ from, to }) => ({ from, to: Math.min(doc.length, to + 1), insert: doc.slice(from, Math.min(doc.length, to + 1)) })),
    doc.length,
  );
  const cx = value.context.changes(rewritten, start);
  heldFor.set(cx, now);
  if (!cx.work(REPARSE_MS, tree.length)) cx.takeTree();
  const State = value.constructor as new (context: Context) => LanguageState;
  return { effects: field.setState.of(new State(cx)) };
});
