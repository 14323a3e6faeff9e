import { describe, expect, it } from "vitest";
import { EditorSelection, EditorState, type Transaction } from "@codemirror/state";
import { history, redo, undo } from "@codemirror/commands";
import { orderedSelection } from "./historySelection";
import { formatEdit } from "./commands/format/runFormatCommand";
import { noteMarkdown } from "./syntax/markdownSyntax";
import { stateOf } from "./tests/states";

describe("orderedSelection", () => {
  it("puts back in order the range CodeMirror's redo crosses, keeping its anchor and head", () => {
    // A callout made from a paragraph into a code block, undone and redone at once: the redo's
    // selection is the earlier one mapped through the change, its ends crossed.
    const marked = "# T\n\nA paragraph of text«\n\n```python\nimport numpy\nx = 1»\n```\n\nafter";
    const start = stateOf(marked);
    let state = EditorState.create({ doc: start.doc, selection: start.selection, extensions: [noteMarkdown(), history()] });
    state = state.update(formatEdit(state, { type: "insert", kind: "callout" })!).state;
    const run = (cmd: typeof undo) => cmd({ state, dispatch: (tr: Transaction) => void (state = tr.state) });
    run(undo);
    run(redo);
    const crossed = state.selection.main;
    expect(crossed.from).toBeGreaterThan(crossed.to);
    const ordered = orderedSelection(state.selection)!.main;
    expect([ordered.from, ordered.to, ordered.anchor, ordered.head]).toEqual([crossed.to, crossed.from, crossed.anchor, crossed.head]);
  });

  it("leaves a selection in order alone", () => {
    expect(orderedSelection(EditorSelection.create([EditorSelection.range(9, 3), EditorSelection.cursor(12)]))).toBeNull();
  });
});
