// The cells' editors live inside the note editor's content, so the note editor sees every
// caret move in a cell as a selection change of its own: it then resets its view once per
// key typed in a cell (an update and a redraw of the whole note, for nothing, since a place
// inside a widget is no place of its own). This keeps its selection reader from taking a
// selection that lies in a cell editor; everything else it reads as before. It reaches into
// the view's DOM observer, so it does nothing when that is not there as expected.
import type { EditorView } from "@codemirror/view";

interface SelectionReader {
  readSelectionRange: () => boolean;
}

/** Makes `view` ignore DOM selections inside its table cells' editors; returns the undo, or
 *  null while the view has no DOM observer yet. */
export function ignoreCellSelections(view: EditorView): (() => void) | null {
  const observer = (view as unknown as { observer?: Partial<SelectionReader> }).observer;
  if (!observer) return null;
  const read = observer.readSelectionRange;
  if (typeof read !== "function") return () => {};
  const own = function (this: SelectionReader) {
    const root = view.root as Document;
    const at = (typeof root.getSelection === "function" ? root.getSelection() : document.getSelection())?.anchorNode ?? null;
    const el = at && (at.nodeType === 1 ? (at as Element) : at.parentElement);
    if (el && view.contentDOM.contains(el) && el.closest(".cm-lp-cell-editor")) return false;
    return read.call(this);
  };
  observer.readSelectionRange = own;
  return () => {
    if (observer.readSelectionRange === own) observer.readSelectionRange = read;
  };
}
