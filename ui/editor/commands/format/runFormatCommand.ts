// One formatting request becomes one transaction, its own undo step.
import type { EditorState, TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { isolateHistory } from "@codemirror/commands";
import { inlineEdit, inlineTypes } from "./inline";
import { headingEdit } from "../blocks/headings";
import { listEdit } from "../blocks/lists";
import { alignEdit } from "../blocks/align";
import { snippetEdit } from "../blocks/insert";
import type { FormatCommand } from "./types";

/** The edit of one command on a state, or null when it changes nothing. */
export function formatEdit(state: EditorState, cmd: FormatCommand): TransactionSpec | null {
  if (inlineTypes.has(cmd.type)) return inlineEdit(state, cmd);
  switch (cmd.type) {
    case "heading":
      return headingEdit(state, Math.max(0, Math.min(6, Math.trunc(cmd.level ?? 0))));
    case "todo":
    case "ul":
    case "ol":
      return listEdit(state, cmd.type);
    case "align":
      return cmd.align === "left" || cmd.align === "center" || cmd.align === "right" ? alignEdit(state, cmd.align) : null;
    case "insert":
      return cmd.kind ? snippetEdit(state, cmd.kind) : null;
  }
  return null;
}

export function runFormatCommand(view: EditorView, cmd: FormatCommand): boolean {
  if (view.state.readOnly) return false;
  view.focus();
  const edit = formatEdit(view.state, cmd);
  if (!edit) return false;
  view.dispatch({ ...edit, annotations: isolateHistory.of("full"), userEvent: "input.format", scrollIntoView: true });
  return true;
}
