// Test helpers: an editor state with the note grammar and the preview, and a readable
// dump of what the preview draws.
import { EditorState, type EditorSelection, type Extension } from "@codemirror/state";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { DecorationSet } from "@codemirror/view";
import { noteMarkdown } from "../syntax/markdownSyntax";
import { livePreview, previewCatchUp, previewDecorations, previewLagging } from "../preview/livePreview";
import { hideMark, headingMarkHide } from "../preview/entries";

export const previewExtensions = (): Extension[] => [noteMarkdown(), livePreview()];

/** `selection`: the state's from the start, as a full build of an edited state has it. */
export function previewState(doc: string, extra: Extension = [], selection?: EditorSelection): EditorState {
  const state = EditorState.create({ doc, selection, extensions: [previewExtensions(), extra] });
  // The state's first parse has a time budget that a busy machine can run out of: then the whole
  // tree, and the preview drawn again from it.
  const tree = ensureSyntaxTree(state, state.doc.length, 5000);
  return syntaxTree(state) === tree ? state : settled(state);
}

export function describeSet(set: DecorationSet): string[] {
  const out: string[] = [];
  set.between(0, 1e9, (from, to, d) => {
    const options = d.spec;
    let what: string;
    if (d === hideMark) what = "hide";
    else if (d === headingMarkHide) what = "hide-heading";
    else if (options.widget) what = "widget:" + options.widget.constructor.name + JSON.stringify(options.widget.ticked ?? "");
    else if (options.class) what = (to === from ? "line:" : "mark:") + options.class + (options.attributes?.style ? "{" + options.attributes.style + "}" : "");
    else what = "other";
    out.push(`${from}-${to} ${what}`);
  });
  return out.sort();
}

export function drawn(state: EditorState): string[] {
  const d = previewDecorations(state)!;
  return [...describeSet(d.decos), ...describeSet(d.reps)].sort().concat(describeSet(d.sel).map((s) => "sel " + s));
}

/** What the preview draws over a text: the visible text and the classes around each piece. */
export function visibleText(state: EditorState): string {
  const d = previewDecorations(state)!;
  const doc = state.doc.toString();
  const hidden = new Array(doc.length).fill(false);
  for (const set of [d.decos, d.reps])
    set.between(0, doc.length, (from, to, deco) => {
      if (deco.spec.widget || deco === hideMark || deco === headingMarkHide) for (let i = from; i < to; i++) hidden[i] = true;
    });
  return [...doc].filter((_, i) => !hidden[i]).join("");
}

/** Runs the idle-time catch-up of the preview until nothing reached by the tree waits. */
export function settled(state: EditorState): EditorState {
  state = state.update({}).state;
  for (let i = 0; i < 200 && previewLagging(state); i++) {
    state = state.update({ annotations: previewCatchUp.of({ from: 0, to: 0 }) }).state;
  }
  return state;
}
