// The facet through which the parts that are not preview passes plug into the note editor:
//
//   editorHooks.of({ slashMenu: (onAction) => slashMenuExtension(onAction) })
//
// Given among NoteEditor's `extensions`, each provider's slots are called once when the view is
// made (previewExtras again whenever the preview is configured anew) and their extensions join
// the editor: the slash menu (`onAction` reports the chosen action to the host), image drops
// (`notePath` reads the note's current path) and extensions that live only in live preview (the
// inline math preview). An empty slot leaves the editor without that part.
import { EditorState, Facet, type Extension } from "@codemirror/state";
import type { SlashAction } from "./slash/slashMenu";

export interface EditorHooks {
  slashMenu?(onAction: (action: SlashAction) => void): Extension;
  dropHandlers?(notePath: () => string | null): Extension;
  previewExtras?(): Extension[];
}

export const editorHooks = Facet.define<EditorHooks>();

/** The hooks given among a set of extensions. */
export function editorHooksOf(extensions: Extension): readonly EditorHooks[] {
  return EditorState.create({ extensions }).facet(editorHooks);
}
