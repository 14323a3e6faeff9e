import { describe, expect, it } from "vitest";
import type { FormatCommand } from "../format/types";
import { formatRun as run } from "../../tests/formatRun";

const insert = (kind: string): FormatCommand => ({ type: "insert", kind });
const table = "| 列1 | 列2 |\n| --- | --- |\n|  ||  |";

describe("block insertions on a line with text start on a line of their own", () => {
  it.each<[string, string, string]>([
    ["abc|", "table", "abc\n" + table],
    ["ab|c", "table", "ab\n" + table + "\n\nc"],
    ["abc|\nnext", "table", "abc\n" + table + "\n\nnext"],
    ["p\n\n|\n\nq", "table", "p\n\n" + table + "\n\nq"],
    ["a«b»c", "table", "a\n" + table + "\n\nc"],
    ["abc|", "hr", "abc\n\n---\n\n|"],
    ["ab|c", "hr", "ab\n\n---\n\n|c"],
    ["p\n|", "hr", "p\n\n---\n\n|"],
    ["abc|", "code", "abc\n```\n|\n```\n"],
    ["x«yz»", "code", "x\n```\nyz\n```\n|"],
    ["abc|", "quote", "abc\n> |"],
    ["ab|c", "quote", "ab\n> |c"],
    ["|", "quote", "> |"],
    ["x«yz»", "quote", "> xyz|"],
    ["«a\nb»", "quote", "> a\n> b|"],
    ["«a\n\nb»", "quote", "> a\n\n> b|"],
    ["# Ti|tle\nbody", "table", "# Title\n" + table + "\n\nbody"],
    ["# Ti|tle", "quote", "# Title\n> |"],
    ["# «Title\nbo»dy", "quote", "# Title\n> body|"],
  ])("%j with %j gives %j", (text, kind, expected) => {
    expect(run(text, insert(kind))).toBe(expected);
  });
});

describe("block formats leave the title and blank lines between lines as they are", () => {
  it.each<[string, FormatCommand, string]>([
    ["# Ti|tle\nbody", { type: "heading", level: 2 }, "unchanged"],
    ["# Ti|tle", { type: "ul" }, "unchanged"],
    ["# Ti|tle", { type: "todo" }, "unchanged"],
    ["# T«itle\nbo»dy", { type: "heading", level: 2 }, "# T«itle\n## bo»dy"],
    ["# T«itle\na»", { type: "ol" }, "# T«itle\n1. a»"],
    ["# T\n«a\n\nb»", { type: "heading", level: 1 }, "# T\n# «a\n\n# b»"],
    ["# T\n«a\n\nb»", { type: "ol" }, "# T\n1. «a\n\n2. b»"],
    ["# T\n«a\n  \nb»", { type: "todo" }, "# T\n- [ ] «a\n  \n- [ ] b»"],
    ["# T\n|", { type: "heading", level: 2 }, "# T\n## |"],
    ["# T\n|", { type: "todo" }, "# T\n- [ ] |"],
    ["# Ti|tle", { type: "insert", kind: "callout" }, "# Title\n> [!note:#fff6d6:lightbulb] «在这里输入内容»"],
    ["# T«itle\nx»", { type: "insert", kind: "callout" }, "# Title\n> [!note:#fff6d6:lightbulb] «x»"],
  ])("%j with %j gives %j", (text, cmd, expected) => {
    expect(run(text, cmd)).toBe(expected);
  });
});
