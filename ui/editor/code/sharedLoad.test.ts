import { describe, expect, it } from "vitest";
import { sharedLoad } from "./sharedLoad";

describe("sharedLoad", () => {
  it("loads once while loads succeed, and again after a failure", async () => {
    const results: (string | Error)[] = [new Error("offline"), "katex"];
    let calls = 0;
    const load = sharedLoad(async () => {
      const r = results[calls++];
      if (r instanceof Error) throw r;
      return r;
    });
    const [a, b] = await Promise.allSettled([load(), load()]);
    expect([a.status, b.status, calls]).toEqual(["rejected", "rejected", 1]);
    expect(load.loaded()).toBeNull();
    expect(await Promise.all([load(), load()])).toEqual(["katex", "katex"]);
    expect(await load()).toBe("katex");
    expect([calls, load.loaded()]).toEqual([2, "katex"]);
  });
});
