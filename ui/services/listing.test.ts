import { describe, expect, test, vi } from "vitest";
import { ParsedAnswers } from "./listing";

function parsedWhenChanged<T>(readText: () => Promise<string>, parse: (text: string) => unknown): () => Promise<T> {
  const answers = new ParsedAnswers<null, T>(parse);
  return () => answers.read(null, readText);
}

describe("an answer parsed only when its text changed", () => {
  test("an equal text is not parsed and gives the same value; a changed one is parsed once", async () => {
    const texts = ['[{"id":"A"}]', '[{"id":"A"}]', '[{"id":"A"},{"id":"B"}]', '[{"id":"A"},{"id":"B"}]'];
    const parse = vi.fn(JSON.parse);
    const read = parsedWhenChanged<unknown[]>(async () => texts.shift()!, parse);
    const first = await read();
    expect(await read()).toBe(first);
    expect(parse).toHaveBeenCalledTimes(1);
    const changed = await read();
    expect(changed).toEqual([{ id: "A" }, { id: "B" }]);
    expect(await read()).toBe(changed);
    expect(parse).toHaveBeenCalledTimes(2);
  });

  test("a failed read rejects with its error and keeps the last answer", async () => {
    const answers: Array<string | Error> = ["[1]", new Error("Notebook not found"), "[1]"];
    const parse = vi.fn(JSON.parse);
    const read = parsedWhenChanged(async () => {
      const next = answers.shift()!;
      if (next instanceof Error) throw next.message;
      return next;
    }, parse);
    const first = await read();
    await expect(read()).rejects.toBe("Notebook not found");
    expect(await read()).toBe(first);
    expect(parse).toHaveBeenCalledTimes(1);
  });
});
