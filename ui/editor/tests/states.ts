// Editor states with the note grammar, written and read in the selection notation of selection.mjs.
import { EditorSelection, EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { noteMarkdown } from "../syntax/markdownSyntax";
import { markSelection, parseSelection } from "./selection.mjs";

export function stateOf(marked: string): EditorState {
  const { doc, anchor, head } = parseSelection(marked);
  const state = EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [noteMarkdown()] });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

export function marked(state: EditorState): string {
  const { anchor, head } = state.selection.main;
  return markSelection(state.doc.toString(), anchor, head);
}
