import { describe, expect, it } from "vitest";
import { loadCodeLanguages, loadMath } from "./lazy";

describe("lazy chunks", () => {
  it("load math and the code languages on demand", async () => {
    const katex = await loadMath();
    expect(katex.default.renderToString("x^2")).toContain("katex");
    const languages = await loadCodeLanguages();
    expect(languages.some((l) => l.name === "Python")).toBe(true);
  });
});
