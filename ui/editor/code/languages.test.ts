import { describe, expect, it } from "vitest";
import { shownLanguage } from "./languages";

describe("shownLanguage", () => {
  const rows: [word: string, value: string, extra: string | null][] = [
    ["", "", null],
    ["python", "python", null],
    ["py", "python", null],
    ["js", "javascript", null],
    ["ts", "typescript", null],
    ["sh", "bash", null],
    ["c++", "cpp", null],
    ["yml", "yaml", null],
    ["rb", "rb", "Ruby"],
    ["mermaid", "mermaid", "mermaid"],
    ["text", "text", "text"],
  ];
  it.each(rows)("%j shows %j with the extra option %j", (word, value, extra) => {
    const shown = shownLanguage(word);
    expect(shown.value).toBe(value);
    expect(shown.extra?.label ?? null).toBe(extra);
    if (shown.extra) expect(shown.extra.value).toBe(word);
  });
});
