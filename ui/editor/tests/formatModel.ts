// Texts with the selection written in: "|" a cursor, "«" and "»" a range.
import { EditorSelection, EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { noteMarkdown } from "../markdownSyntax";

export function stateOf(marked: string): EditorState {
  const at = marked.indexOf("|");
  let doc = marked;
  let selection: EditorSelection;
  if (at >= 0) {
    doc = marked.replace("|", "");
    selection = EditorSelection.single(at);
  } else {
    const a = marked.indexOf("«");
    const b = marked.indexOf("»") - 1;
    doc = marked.replace("«", "").replace("»", "");
    selection = EditorSelection.single(a, b);
  }
  const state = EditorState.create({ doc, selection, extensions: [noteMarkdown()] });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

export function marked(state: EditorState): string {
  const { from, to } = state.selection.main;
  const doc = state.doc.toString();
  if (from === to) return doc.slice(0, from) + "|" + doc.slice(from);
  return doc.slice(0, from) + "«" + doc.slice(from, to) + "»" + doc.slice(to);
}
