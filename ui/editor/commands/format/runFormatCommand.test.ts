import { describe, expect, it } from "vitest";
import { readFormatMarks } from "./marks";
import { stripInlineFormatting } from "./strip";
import { findAlignmentBlocksInText } from "./alignment";
import type { FormatCommand } from "./types";
import { stateOf } from "../../tests/states";
import { formatRun as run } from "../../tests/formatRun";

describe("inline formats", () => {
  it.each<[string, FormatCommand, string]>([
    ["a | b", { type: "bold" }, "a **|** b"],
    ["**wo|rd**", { type: "bold" }, "wo|rd"],
    ["**«wor»d**", { type: "bold" }, "«wor»**d**"],
    ["**w«or»d**", { type: "bold" }, "**w**«or»**d**"],
    ["«a **b»b** c", { type: "bold" }, "**«a b»b** c"],
    ["***x|***", { type: "bold" }, "*x|*"],
    ["***x|***", { type: "italic" }, "**x|**"],
    ["- [ ] ta|sk", { type: "italic" }, "- [ ] ta*|*sk"],
    ["- [ |] task", { type: "italic" }, "- [ ] *|*task"],
    ["~~st«ru»ck~~", { type: "underline" }, "<u>~~st«ru»ck~~</u>".replace(/~~/g, "")],
    ["<u>un«de»r</u>", { type: "strike" }, "~~un«de»r~~"],
    ["==«x»==", { type: "highlight", color: "#f00" }, '<mark style="background-color:#f00">«x»</mark>'],
    ['<mark style="background-color:#f00">x|</mark>', { type: "highlight" }, "x|"],
    ["«word»", { type: "color", color: "red" }, '<span style="color:red">«word»</span>'],
    ["> quo«te»", { type: "color", color: "red" }, "unchanged"],
    ["> [!note:#fff:lightbulb] t«x»", { type: "highlight" }, "> [!note:#fff:lightbulb] t«==x==»".replace("«==x==»", "==«x»==")],
    ["a«  »b", { type: "bold" }, "unchanged"],
    // Code shows as written: no marks go into it, none come out of it.
    ["see `co|de` here", { type: "italic" }, "unchanged"],
    ["see `«code»` here", { type: "bold" }, "unchanged"],
    ["see `**co|de**` here", { type: "bold" }, "unchanged"],
    ["```\nx = «1»\n```", { type: "strike" }, "unchanged"],
    ["```\n|\n```", { type: "highlight" }, "unchanged"],
    ["|```js\nx\n```", { type: "bold" }, "unchanged"],
    ["    indented «code»", { type: "color", color: "red" }, "unchanged"],
    ["> ```\n> l|s\n> ```", { type: "italic" }, "unchanged"],
    ["`code`|", { type: "bold" }, "`code`**|**"],
    ["«a\n```\nb\n```\nc»", { type: "bold" }, "«**a**\n```\nb\n```\n**c**»"],
  ])("%j with %j gives %j", (text, cmd, expected) => {
    expect(run(text, cmd)).toBe(expected);
  });

  it("bolds every line of a selection unless all are bold, then takes it off everywhere", () => {
    const once = run("«one\n**two**\nthree»", { type: "bold" });
    expect(once).toBe("«**one**\n**two**\n**three**»");
    expect(run(once, { type: "bold" })).toBe("«one\ntwo\nthree»");
  });
});

describe("pair marks run twice", () => {
  const pairs: [FormatCommand, string, string][] = [
    [{ type: "bold" }, "**", "**"],
    [{ type: "italic" }, "*", "*"],
    [{ type: "strike" }, "~~", "~~"],
    [{ type: "underline" }, "<u>", "</u>"],
    [{ type: "highlight" }, "==", "=="],
  ];
  const twice = (text: string, cmd: FormatCommand) => {
    const once = run(text, cmd);
    return [once, run(once, cmd)];
  };
  it.each(pairs)("%j goes on and comes off again, over one line and over several", (cmd, open, close) => {
    expect(twice("«aa»", cmd)).toEqual([`${open}«aa»${close}`, "«aa»"]);
    expect(twice("«aa\nbb»", cmd)).toEqual([`«${open}aa${close}\n${open}bb${close}»`, "«aa\nbb»"]);
    expect(twice("«aa\n- bb\n> cc»", cmd)).toEqual([`«${open}aa${close}\n- ${open}bb${close}\n> ${open}cc${close}»`, "«aa\n- bb\n> cc»"]);
  });

  it.each(pairs)("%j over text that carries it somewhere never nests it", (cmd, open, close) => {
    const span = `${open}aa${close}`;
    expect(run(`«${span}»`, cmd)).toBe("«aa»");
    expect(run(`«x ${span} y»`, cmd)).toBe(`${open}«x aa y»${close}`);
    expect(run(`«x\n${span}»`, cmd)).toBe(`«${open}x${close}\n${span}»`);
  });
});

describe("block formats", () => {
  it.each<[string, FormatCommand, string]>([
    ["Title|\n===", { type: "heading", level: 2 }, "## Title|"],
    ["### x ###|", { type: "heading", level: 0 }, "x|"],
    ["«a\n\nb»", { type: "ol" }, "1. «a\n\n2. b»"],
    ["> [!note:#fff6d6:lightbulb] te|xt", { type: "todo" }, "- [ ] te|xt"],
    ["- [ ] x|", { type: "todo" }, "x|"],
    ["1. a|", { type: "ul" }, "- a|"],
    ["# T\npa|ra", { type: "align", align: "center" }, '# T\n<div align="center" style="text-align:center">\npa|ra\n</div>'],
    ['# T\n<div align="center" style="text-align:center">\npa|ra\n</div>', { type: "align", align: "left" }, "# T\npa|ra"],
    ["# Ti|tle", { type: "align", align: "right" }, "unchanged"],
    ["«docs»", { type: "insert", kind: "link" }, "[docs](«https://»)"],
    ["|", { type: "insert", kind: "code" }, "```\n|\n```\n"],
    ["|", { type: "insert", kind: "table" }, "| 列1 | 列2 |\n| --- | --- |\n|  ||  |"],
    ["«- a\n> b»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb] «a\n> b»"],
    // A block that cannot be a title starts under the head and stays that block.
    ["«```sh\nls\n```»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb]\n> «```sh\n> ls\n> ```»"],
    ["«> ```sh\n> ls\n> ```»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb]\n> «> ```sh\n> > ls\n> > ```»"],
    ["«---\nx»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb]\n> «---\n> x»"],
    ["«| a |\n| - |\n| 1 |»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb]\n> «| a |\n> | - |\n> | 1 |»"],
    ["«p\n```sh\nls\n```»", { type: "insert", kind: "callout" }, "> [!note:#fff6d6:lightbulb] «p\n> ```sh\n> ls\n> ```»"],
  ])("%j with %j gives %j", (text, cmd, expected) => {
    expect(run(text, cmd)).toBe(expected);
  });
});

describe("format state and text helpers", () => {
  it("reads the marks of a selection", () => {
    expect(readFormatMarks(stateOf("**b *i|* b**"))).toMatchObject({ bold: true, italic: true, strike: false, underline: false });
    expect(readFormatMarks(stateOf("<u>a|b</u> ~~x~~"))).toMatchObject({ underline: true, strike: false });
    expect(readFormatMarks(stateOf('<span style="color:red">r|</span>'))).toMatchObject({ color: "red" });
    expect(readFormatMarks(stateOf("## h|"))).toMatchObject({ heading: 2, align: "left" });
  });

  it.each([
    ["**a** *b* ~~c~~ ==d== <u>e</u> <mark>f</mark>", "a b c d e f"],
    ['<span style="color:red">x</span>', "x"],
    ["***x***", "x"],
  ])("stripInlineFormatting(%j) is %j", (text, plain) => {
    expect(stripInlineFormatting(text)).toBe(plain);
  });

  it("pairs alignment blocks, outer before inner, ignoring a stray closing line", () => {
    const text = "<div align=\"center\">\n<div align='right'>\nx\n</div>\n</div>\n</div>";
    expect(findAlignmentBlocksInText(text).map((b) => [b.openLine, b.closeLine, b.align])).toEqual([
      [1, 5, "center"],
      [2, 4, "right"],
    ]);
  });
});
