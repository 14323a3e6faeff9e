import { CompletionContext, type CompletionResult, type CompletionSource } from "@codemirror/autocomplete";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { cellNoteMarkdown, noteMarkdown } from "./markdownSyntax";

// The labels the language's own completion sources offer at the end of the text.
async function completionsAtEnd(doc: string, support = noteMarkdown()): Promise<string[]> {
  const state = EditorState.create({ doc, extensions: [support] });
  // A new state parses within a time budget, which a busy machine can use up before the code
  // block is read; the question here is what a parsed position offers.
  ensureSyntaxTree(state, doc.length, 5000);
  const sources = state.languageDataAt<CompletionSource>("autocomplete", doc.length);
  const labels: string[] = [];
  for (const source of sources) {
    const result = (await source(new CompletionContext(state, doc.length, false))) as CompletionResult | null;
    for (const option of result?.options ?? []) labels.push(option.label);
  }
  return labels;
}

describe("note Markdown support", () => {
  it.each([
    ["the note editors", noteMarkdown],
    ["table cells", cellNoteMarkdown],
  ])("offers HTML tags after < in %s, not inside code", async (_, support) => {
    expect(await completionsAtEnd("# T\n<di", support())).toContain("<div");
    expect(await completionsAtEnd("# T\n```\n<di", support())).toEqual([]);
  });
});
