import { describe, expect, it } from "vitest";
import { ChangeSet, RangeSet, Text } from "@codemirror/state";
import { FencedBlockMark, fencedBlocksIn } from "../preview/hooks";
import { readOpeningLine } from "./fenceLines";
import { findFencedBlocks, updateFencedBlocks } from "./fences";
import { noteMarkdownParser } from "../syntax/markdownSyntax";

const text = (s: string) => Text.of(s.split("\n"));
/** Blocks as "first line-last line" (1-based), with "open" for an unclosed one. */
function blocks(s: string): string[] {
  const doc = text(s);
  return findFencedBlocks(doc).map((b) => `${doc.lineAt(b.from).number}-${doc.lineAt(b.to).number}${b.closed ? "" : " open"}`);
}

describe("findFencedBlocks", () => {
  const rows: [string, string, string[]][] = [
    ["a backtick block", "a\n```py\nx = 1\n```\nb", ["2-4"]],
    ["a tilde block", "~~~\nx\n~~~", ["1-3"]],
    ["four backticks close only with four or more", "````\n```\nx\n````", ["1-4"]],
    ["a longer closing line closes", "```\nx\n`````", ["1-3"]],
    ["tildes do not close backticks", "```\n~~~\nx\n```", ["1-4"]],
    ["an unclosed fence runs to the end", "a\n```js\nx\n\ny", ["2-5 open"]],
    ["an unclosed fence stops the scan", "```\nx\n```\n```\ny\n```", ["1-3", "4-6"]],
    ["two blocks in a row", "```\na\n```\n```\nb\n```", ["1-3", "4-6"]],
    ["a block without code", "```\n```", ["1-2"]],
    ["indented fences and closing lines with white space", "  ```c++\n x\n   ```  ", ["1-3"]],
    ["a space between fence and word", "``` py\nx\n```", ["1-3"]],
    ["a word with signs", "```objective-c#1.x_+\nx\n```", ["1-3"]],
    ["a second word after the language word", "```js app.js\nx\n```\nafter", ["1-3"]],
    ["an info string that is no word", "```{pip-cli}\nx\n```\nafter", ["1-3"]],
    ["a backtick in a backtick fence's info string", "```a`b\n```\nx", ["2-3 open"]],
    ["backticks in a tilde fence's info string", "~~~ a`b`\nx\n~~~", ["1-3"]],
    ["a closing line indented four columns is code", "```\nx\n    ```\n```", ["1-4"]],
    ["a fence in a list item with its text four columns in", "1.  a\n\n    ```sh\n    x\n    ```\nb", ["3-5"]],
    ["a fence in a quote", "> ```powershell\n> git clone\n> ```\nafter", ["1-3"]],
    ["a quoted fence ends with its quote", "> ```\n> x\n\n```\ny", ["1-2 open", "4-5 open"]],
    ["a line with more quote marks is code", "> ```\n> > ```\n> ```", ["1-3"]],
    ["a quoted fence line inside a block is code", "```\n> ```\n```", ["1-3"]],
    ["two backticks are no fence", "``\nx\n``", []],
    ["inline backticks after the fence", "```x```\nb", []],
    ["a closing line with text is code", "```\n``` x\n```", ["1-3"]],
    ["an empty note", "", []],
  ];
  it.each(rows)("%s", (_name, source, expected) => {
    expect(blocks(source)).toEqual(expected);
  });

  it.each([
    ["a held line opens no block", "a\n~~~~\nb", 2, []],
    ["a later fence still opens one", "~~~~\nx\n~~~\ny", 0, ["3-4 open"]],
    ["a held line inside a block changes nothing", "```\n~~~~\n```", 4, ["1-3"]],
    ["a closing line holding the cursor still closes", "~~~\nx\n~~~~\nb", 6, ["1-3"]],
  ])("%s", (_name, source, held, expected) => {
    const doc = text(source);
    const found = findFencedBlocks(doc, held).map((b) => `${doc.lineAt(b.from).number}-${doc.lineAt(b.to).number}${b.closed ? "" : " open"}`);
    expect(found).toEqual(expected);
  });

  it("reads the fence, its leading white space and the language word", () => {
    expect(readOpeningLine("  ```py  ")).toMatchObject({ prefix: "  ```", fence: "```", word: "py" });
    expect(readOpeningLine("~~~~")).toMatchObject({ prefix: "~~~~", fence: "~~~~", word: "" });
    expect(readOpeningLine("```py x")).toMatchObject({ fence: "```", word: "py" });
    expect(readOpeningLine("``` {pip-cli} x")).toMatchObject({ fence: "```", word: "" });
  });
});

// A seeded generator of small notes made of the lines that matter to fences.
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
}

/** The fenced code of the Markdown grammar, as the scan reports blocks. */
function parsedBlocks(s: string): string[] {
  const doc = text(s);
  const out: string[] = [];
  noteMarkdownParser.parse(s).iterate({
    enter(node) {
      if (node.name !== "FencedCode") return;
      const last = doc.lineAt(node.to);
      const closed = last.number > doc.lineAt(node.from).number && node.node.lastChild?.name === "CodeMark" && node.node.lastChild.from >= last.from;
      out.push(`${doc.lineAt(node.from).number}-${last.number}${closed ? "" : " open"}`);
      return false;
    },
  });
  return out;
}

describe("findFencedBlocks against the Markdown grammar", () => {
  // Fence lines as they come: any run length, up to three columns of indentation, any info
  // string, trailing white space; among them plain lines the grammar takes as text. The scan
  // sees no containers, so the notes are made of top-level lines; list items are cases below.
  const fences = ["``", "```", "````", "~~~", "~~~~~"];
  const leads = ["", " ", "   ", "\t", "    "];
  const infos = ["", "js", " js app.js", "{pip-cli}", "bash npm2yarn", "a`b", " ~", "  ", "\t", "\u00a0", " x ```"];
  const others = ["text", "", "# heading", "a ``` b", "> quote", "> ```", "> ~~~ x", ">```js", "> > ```", "> > x", "  > ```"];
  it("opens and closes on the lines the grammar does", () => {
    const rnd = random(5);
    const pick = <T>(list: T[]) => list[Math.floor(rnd() * list.length)];
    const fenceLine = () => {
      // Four columns of indentation make a fence in a list item's text only.
      const lead = pick(leads);
      return (lead === "    " || lead === "\t" ? "" : lead) + pick(fences) + (rnd() < 0.5 ? pick(infos) : "");
    };
    for (let round = 0; round < 400; round++) {
      const lines = Array.from({ length: 2 + Math.floor(rnd() * 10) }, () => (rnd() < 0.6 ? fenceLine() : pick(others)));
      // A closing line indented four columns is code in a block open at the end (outside a
      // block, the scan would read it as a fence in a list item).
      const last = parsedBlocks(lines.join("\n")).at(-1);
      const openAtEnd = last?.endsWith(`-${lines.length} open`) && !lines[parseInt(last) - 1].includes(">");
      if (rnd() < 0.3 && openAtEnd) {
        lines.push(pick(leads) + pick(fences) + pick(["", " ", " x"]));
      }
      const source = lines.join("\n");
      expect(blocks(source), JSON.stringify(source)).toEqual(parsedBlocks(source));
    }
  }, 30_000);

  it.each([
    ["fences in a list item", "- a\n\n  ```js x\n  b\n  ```\n- c\n\n    ```\n    d\n    ```"],
    ["a numbered item with a fence four columns in", "1. a\n\n    ~~~ {x}\n    b\n    ~~~\n\nafter"],
  ])("%s", (_name, source) => {
    expect(blocks(source)).toEqual(parsedBlocks(source));
  });
});
const pieces = ["```", "````", "~~~", "```py", "  ```", "text", "", "`` x", "~~~~ js", "```` ", "a ``` b", "> ```", "> x", "> > ~~~"];

describe("updateFencedBlocks", () => {
  it("equals a full scan after random edits", () => {
    const rnd = random(7);
    const pick = <T>(list: T[]) => list[Math.floor(rnd() * list.length)];
    for (let round = 0; round < 300; round++) {
      let doc = text(Array.from({ length: 3 + Math.floor(rnd() * 20) }, () => pick(pieces)).join("\n"));
      let found = RangeSet.of(findFencedBlocks(doc).map(FencedBlockMark.of));
      for (let step = 0; step < 8; step++) {
        const specs = [];
        let pos = 0;
        for (let k = 0; k < 1 + Math.floor(rnd() * 2) && pos < doc.length; k++) {
          const from = pos + Math.floor(rnd() * (doc.length - pos));
          const to = Math.min(doc.length, from + Math.floor(rnd() * 6));
          const insert = rnd() < 0.5 ? "" : pick(["`", "\n", "~", "```\n", "\n```", "x", "\n\n"]);
          specs.push({ from, to, insert });
          pos = to + 1;
        }
        const changes = ChangeSet.of(specs, doc.length);
        const next = changes.apply(doc);
        found = updateFencedBlocks(found, changes, next).blocks;
        const list = fencedBlocksIn(found, 0, next.length).map(({ from, to, closed }) => ({ from, to, closed }));
        expect(list, JSON.stringify(next.toString())).toEqual(findFencedBlocks(next));
        doc = next;
      }
    }
  });

  it("equals a full scan of the held line as text as that line comes and goes, with edits or without", () => {
    const rnd = random(11);
    const pick = <T>(list: T[]) => list[Math.floor(rnd() * list.length)];
    // The held line is a line of bare tildes (any, as the scan does not ask), or none.
    const heldIn = (doc: Text) => {
      const bare = Array.from({ length: doc.lines }, (_, i) => doc.line(i + 1)).filter((l) => /^\s*~{3,}\s*$/.test(l.text));
      return bare.length && rnd() < 0.7 ? pick(bare).from : null;
    };
    for (let round = 0; round < 300; round++) {
      let doc = text(Array.from({ length: 3 + Math.floor(rnd() * 20) }, () => pick([...pieces, "~~~~", "~~~~", "  ~~~"])).join("\n"));
      let held = heldIn(doc);
      let found = RangeSet.of(findFencedBlocks(doc, held).map(FencedBlockMark.of));
      for (let step = 0; step < 8; step++) {
        const specs = [];
        if (rnd() < 0.5) {
          const from = Math.floor(rnd() * (doc.length + 1));
          specs.push({ from, to: Math.min(doc.length, from + Math.floor(rnd() * 4)), insert: pick(["", "~", "\n", "~~~~\n", "x"]) });
        }
        const changes = ChangeSet.of(specs, doc.length);
        const next = changes.apply(doc);
        const heldBefore = held === null ? null : changes.mapPos(held);
        held = heldIn(next);
        found = updateFencedBlocks(found, changes, next, held, heldBefore).blocks;
        const list = fencedBlocksIn(found, 0, next.length).map(({ from, to, closed }) => ({ from, to, closed }));
        expect(list, JSON.stringify([next.toString(), held])).toEqual(findFencedBlocks(next, held));
        doc = next;
      }
    }
  });
});
