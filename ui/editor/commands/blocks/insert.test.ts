import { describe, expect, it } from "vitest";
import { EditorState, type TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { insertImageMarkdown } from "./insert";
import { findCodeLanguage, noteMarkdown } from "../../syntax/markdownSyntax";
import { livePreview } from "../../preview/livePreview";
import { marked, stateOf } from "../../tests/states";
import { visibleText } from "../../tests/previewModel";
import { ensureSyntaxTree } from "@codemirror/language";

function fakeView(text: string) {
  const view = { state: stateOf(text), dispatch: (spec: TransactionSpec) => (view.state = view.state.update(spec).state) };
  return view;
}

describe("insertImageMarkdown", () => {
  it("stores a local file, puts the image on a line of its own and brackets a destination with spaces", async () => {
    const view = fakeView("before|after");
    const stored: string[] = [];
    const store = { storeImage: async (note: string, src: string) => (stored.push(note + " " + src), "assets/my pic.png") };
    await insertImageMarkdown(view as unknown as EditorView, "/home/u/pic.png", "图 [1]", "Notes/n", store);
    expect(stored).toEqual(["Notes/n /home/u/pic.png"]);
    expect(marked(view.state)).toBe("before\n![图  1](<assets/my pic.png>)|\nafter");
  });

  it("leaves blob sources unstored and rejects with the store's error, text unchanged", async () => {
    const view = fakeView("|");
    await insertImageMarkdown(view as unknown as EditorView, "blob:x", undefined, "Notes/n");
    expect(view.state.doc.toString()).toBe("![图片](blob:x)");
    const failing = { storeImage: async () => Promise.reject(new Error("笔记不存在或已移到回收站")) };
    const other = fakeView("a|");
    await expect(insertImageMarkdown(other as unknown as EditorView, "/x.png", "", "Notes/n", failing)).rejects.toThrow("笔记不存在");
    expect(other.state.doc.toString()).toBe("a");
  });
});

describe("code languages and cell mode", () => {
  it.each([
    ["py", "Python"],
    ["js extra", "JavaScript"],
    ["JavaScript", "JavaScript"],
    ["text", null],
    ["", null],
    ["nosuchlang", null],
  ])("findCodeLanguage(%j) is %j", (info, name) => {
    expect(findCodeLanguage(info)?.name ?? null).toBe(name);
  });

  it("cell mode draws inline formats but leaves headings and list marks as typed", () => {
    const cell = (doc: string) => {
      const state = EditorState.create({ doc, extensions: [noteMarkdown(), livePreview(null, null, true)] });
      ensureSyntaxTree(state, state.doc.length, 5000);
      return visibleText(state);
    };
    expect(cell("# x")).toBe("# x");
    expect(cell("- x")).toBe("- x");
    expect(cell("**b** ~~s~~ `c` ==h==")).toBe("b s c h");
  });
});
