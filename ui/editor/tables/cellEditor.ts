// The small editor inside one table cell: the note grammar, the live preview in cell
// mode, and the keys of a cell (formats, Enter to leave the table, Shift-Enter for a line
// break inside the cell, Tab and Shift-Tab to the next and previous cell, undo and redo).
// A cell keeps no history of its own: its edits are the note's, and a redrawn grid makes
// new cell editors, so undo and redo act on the note's history.
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { defaultKeymap } from "@codemirror/commands";
import { cellNoteMarkdown } from "../syntax/markdownSyntax";
import { livePreview } from "../preview/livePreview";
import { previewHooks, type PreviewHooks } from "../preview/hooks";
import { editorHost, type EditorHost } from "../host";
import { runFormatCommand } from "../commands/format/runFormatCommand";

interface CellEditorHooks {
  onDocChange(text: string): void;
  onFocusOrSelection(): void;
  onCompositionEnd(): void;
  onLeave(): void;
  /** Tab (1) or Shift-Tab (-1). */
  onMove(step: 1 | -1): void;
  onHistory(kind: "undo" | "redo"): void;
}

// One language support for every cell: building the Markdown parser configuration is the
// dearest part of a cell editor, and a table has hundreds of cells.
let cellLanguage: Extension | null = null;
const cellMarkdown = () => (cellLanguage ??= cellNoteMarkdown());

/** What a cell's text is drawn with: the note grammar and the preview. */
export const cellLook = (preview: Extension): Extension => [cellMarkdown(), preview];

const refuseChanges = EditorState.transactionFilter.of((tr) => (tr.startState.readOnly && tr.docChanged ? [] : tr));

export function createCellEditor(parent: HTMLElement, text: string, readOnly: boolean, hooks: CellEditorHooks, preview: Extension): EditorView {
  const format = (type: string) => (view: EditorView) => {
    runFormatCommand(view, { type });
    return true;
  };
  const whenNotComposing = (run: (view: EditorView) => void) => (view: EditorView) => {
    if (view.composing) return false;
    run(view);
    return true;
  };
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        EditorState.readOnly.of(readOnly),
        EditorView.editable.of(!readOnly),
        readOnly ? EditorView.contentAttributes.of({ role: "document", "aria-readonly": "true" }) : [],
        refuseChanges,
        cellLook(preview),
        EditorView.lineWrapping,
        keymap.of([
          { key: "Mod-b", run: format("bold"), preventDefault: true },
          { key: "Mod-i", run: format("italic"), preventDefault: true },
          { key: "Mod-u", run: format("underline"), preventDefault: true },
          { key: "Mod-Shift-x", run: format("strike"), preventDefault: true },
          { key: "Enter", run: whenNotComposing(() => hooks.onLeave()) },
          {
            key: "Shift-Enter",
            run: whenNotComposing((view) => {
              if (view.state.readOnly) return;
              view.dispatch(view.state.replaceSelection("\n"), { scrollIntoView: true, userEvent: "input" });
            }),
          },
          { key: "Tab", run: whenNotComposing(() => hooks.onMove(1)), preventDefault: true },
          { key: "Shift-Tab", run: whenNotComposing(() => hooks.onMove(-1)), preventDefault: true },
          { key: "Mod-z", run: whenNotComposing(() => hooks.onHistory("undo")), preventDefault: true },
          { key: "Mod-y", mac: "Mod-Shift-z", run: whenNotComposing(() => hooks.onHistory("redo")), preventDefault: true },
          { linux: "Ctrl-Shift-z", run: whenNotComposing(() => hooks.onHistory("redo")), preventDefault: true },
          ...defaultKeymap,
        ]),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) hooks.onDocChange(update.state.doc.toString().replace(/\r\n/g, "\n"));
          if ((update.selectionSet || update.focusChanged) && update.view.hasFocus) hooks.onFocusOrSelection();
        }),
        EditorView.domEventHandlers({
          compositionend: () => void hooks.onCompositionEnd(),
          focus: () => void hooks.onFocusOrSelection(),
        }),
      ],
    }),
  });
}

/** A cell's preview: the live preview in cell mode, without note paths, with the passes the
 *  note's preview has (images are drawn in cells too, loaded through the note's host). */
export const cellPreview = (hooks: PreviewHooks, host: EditorHost): Extension => [livePreview(null, null, true), previewHooks.of(hooks), editorHost.of(host)];
