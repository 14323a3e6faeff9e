import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { FencedBlockMark, fencedBlocksIn, previewHooks, type PreviewContext } from "./hooks";
import { RangeSet } from "@codemirror/state";

describe("previewHooks", () => {
  it("is empty without providers, and combines several in the order given", () => {
    expect(EditorState.create().facet(previewHooks)).toEqual({});
    const seen: string[] = [];
    const state = EditorState.create({
      extensions: [
        previewHooks.of({
          findFencedBlocks: () => RangeSet.of([FencedBlockMark.of({ from: 10, to: 20, closed: true })]),
          decorateTable: () => (seen.push("first table"), false),
          decorateQuoteLine: (_cx, _from, _to, colour) => (colour ?? "") + "a",
        }),
        previewHooks.of({
          findFencedBlocks: () => RangeSet.of([FencedBlockMark.of({ from: 0, to: 5, closed: false })]),
          decorateTable: () => (seen.push("second table"), true),
          decorateQuoteLine: (_cx, _from, _to, colour) => colour + "b",
        }),
        previewHooks.of({ decorateTable: () => (seen.push("third table"), true) }),
      ],
    });
    const hooks = state.facet(previewHooks);
    const cx = {} as PreviewContext;
    expect(fencedBlocksIn(hooks.findFencedBlocks!(state), 0, 20).map((b) => b.from)).toEqual([0, 10]);
    expect(hooks.decorateTable!(cx, null!)).toBe(true);
    expect(seen).toEqual(["first table", "second table"]); // the first that takes the table ends the pass
    expect(hooks.decorateQuoteLine!(cx, 0, 1, null)).toBe("ab");
    expect(hooks.decorateImages).toBeUndefined();
  });
});
