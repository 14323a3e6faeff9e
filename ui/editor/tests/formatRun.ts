// A format command run on a state written in the selection notation, read back the same way.
import { formatEdit } from "../commands/format/runFormatCommand";
import type { FormatCommand } from "../commands/format/types";
import { marked, stateOf } from "./states";

/** The text and selection after `cmd`, or "unchanged" when it makes no edit. */
export function formatRun(text: string, cmd: FormatCommand): string {
  const state = stateOf(text);
  const edit = formatEdit(state, cmd);
  return edit ? marked(state.update(edit).state) : "unchanged";
}
