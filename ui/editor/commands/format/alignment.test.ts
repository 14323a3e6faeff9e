import { describe, expect, it } from "vitest";
import { Text } from "@codemirror/state";
import { TreeFragment } from "@lezer/common";
import { ChunkedParser } from "../../syntax/chunkedParser";
import { noteMarkdownParser } from "../../syntax/markdownSyntax";
import { collectBoundaries } from "./alignment";

const lines = ['<div align="center">', '<div align="right">', "</div>", "> </div>", "- <div align='left'>", "", "", "text", "```", "| a |", "# h"];

describe("collectBoundaries", () => {
  it("reads a chunked tree, through edits and in any range, as it reads the plain tree", () => {
    const parser = new ChunkedParser(noteMarkdownParser, 24);
    let s = 11;
    const int = (n: number) => (((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32) * n) | 0;
    for (let round = 0; round < 30; round++) {
      let text = Array.from({ length: 100 }, () => lines[int(lines.length)]).join("\n");
      let tree = parser.parse(text);
      for (let step = 0; step < 6; step++) {
        const at = int(text.length);
        const insert = lines[int(lines.length)] + "\n";
        text = text.slice(0, at) + insert + text.slice(at);
        tree = parser.parse(text, TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + insert.length }]));
        const doc = Text.of(text.split("\n"));
        const from = int(text.length);
        const to = from + int(text.length - from);
        const plain = noteMarkdownParser.parse(text);
        expect(collectBoundaries(tree, doc), `round ${round}`).toEqual(collectBoundaries(plain, doc));
        expect(collectBoundaries(tree, doc, from, to), `round ${round} ${from}-${to}`).toEqual(collectBoundaries(plain, doc, from, to));
      }
    }
  }, 30_000);
});
