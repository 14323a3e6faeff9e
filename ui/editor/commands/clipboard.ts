// Copy, cut and paste from the context menu: the system clipboard first, the browser's
// own commands when it refuses. Only text is pasted.
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";

export type ClipboardKind = "copy" | "cut" | "paste";

export async function runClipboard(view: EditorView, kind: ClipboardKind): Promise<void> {
  view.focus();
  const { from, to } = view.state.selection.main;
  if (kind === "paste") {
    let text: string;
    try {
      text = await navigator.clipboard.readText();
    } catch {
      document.execCommand("paste");
      return;
    }
    const sel = view.state.selection.main;
    view.dispatch({
      changes: { from: sel.from, to: sel.to, insert: text },
      selection: EditorSelection.single(sel.from + text.length),
      scrollIntoView: true,
      userEvent: "input.paste",
    });
    return;
  }
  if (from === to) return;
  const text = view.state.sliceDoc(from, to);
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    document.execCommand(kind);
    return;
  }
  if (kind === "cut" && !view.state.readOnly) {
    const map = view.state.selection.main;
    view.dispatch({
      changes: { from: map.from, to: map.to },
      selection: EditorSelection.single(map.from),
      userEvent: "delete.cut",
    });
  }
}
