import { describe, expect, it } from "vitest";
import { ChangeSet, Text } from "@codemirror/state";
import { findMathRanges, indexMathScan, listMathIndex, scanMath, updateMathIndex, type MathIndex } from "./math";

const tex = (s: string, code: { from: number; to: number }[] = []) => findMathRanges(s, code).map((r) => (r.display ? `$$${r.tex}$$` : `$${r.tex}$`));

describe("findMathRanges", () => {
  const rows: [string, string, string[]][] = [
    ["inline math", "a $x^2$ b", ["$x^2$"]],
    ["display math, also on one line", "$$x^2$$", ["$$x^2$$"]],
    ["display math over lines", "$$\nx\n$$ and $y$", ["$$\nx\n$$", "$y$"]],
    ["escaped dollars are text", "\\$5 and \\$6", []],
    ["an escaped dollar inside math", "$a\\$b$", ["$a\\$b$"]],
    ["blank math is passed over", "$ $ and $$  $$", []],
    ["no closing dollar on the line", "$a\nb$", []],
    ["nor after an escaped line break", "$a\\\nb$", []],
    ["a dollar after a space does not close", "$a $b$", ["$a $b$"]],
    ["an unclosed opener is a plain character", "$a $ b", []],
    ["a dollar followed by a dollar does not close inline math", "$a$$b$", ["$a$$"]],
    ["an unclosed display opener falls back to inline math", "$$a$ b", ["$a$"]],
    ["prices", "it costs $5 and $10 today", []],
    ["a dollar before a digit does not close", "$a$1 and $b$", ["$a$1 and $b$"]],
    ["a dollar before a space does not open", "a $ b$ c", []],
    ["the scan goes on after a closer", "$a$b$c$", ["$a$", "$c$"]],
  ];
  it.each(rows)("%s: %j", (_name, source, expected) => {
    expect(tex(source)).toEqual(expected);
  });

  it("skips math that lies wholly inside one code range", () => {
    const s = "`$x$` and $y$ and `a $z` b$";
    const code = [
      { from: 0, to: 5 },
      { from: 18, to: 24 },
    ];
    expect(tex(s, code)).toEqual(["$y$", "$z` b$"]);
  });
});

function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
}
const bits = ["$", "$$", "\\", "\\$", "x", " ", "\n", "ab", "$x$", "$$\n", "5", "$5"];
const space = /[ \t\n\r\f\v]/;

/** The scan as the rules read, one character at a time: the model the jumping scan must match. */
function stepScan(text: string) {
  const spans: { from: number; to: number; display: boolean }[] = [];
  const unclosed: number[] = [];
  for (let i = 0; i < text.length;) {
    if (text[i] === "\\") {
      i += 2;
      continue;
    }
    if (text[i] !== "$") {
      i++;
      continue;
    }
    const display = text[i + 1] === "$";
    if (!display && (i + 1 >= text.length || space.test(text[i + 1]))) {
      i++;
      continue;
    }
    let close = -1;
    for (let j = i + (display ? 2 : 1); j < text.length; j++) {
      if (!display && (text[j] === "\n" || text.startsWith("\\\n", j))) break;
      else if (text[j] === "\\") j++;
      else if (text[j] !== "$") continue;
      else if (display ? text[j + 1] === "$" : text[j + 1] !== "$" && !space.test(text[j - 1]) && !/[0-9]/.test(text[j + 1] ?? "")) {
        close = j;
        break;
      }
    }
    if (close < 0) {
      if (display) unclosed.push(i);
      i++;
      continue;
    }
    const to = close + (display ? 2 : 1);
    spans.push({ from: i, to, display });
    i = to;
  }
  return { spans, unclosed };
}

describe("scanMath", () => {
  it("equals the step-by-step scan on random texts", () => {
    const rnd = random(5);
    const pick = <T>(list: T[]) => list[Math.floor(rnd() * list.length)];
    for (let round = 0; round < 1500; round++) {
      const text = Array.from({ length: 1 + Math.floor(rnd() * 40) }, () => pick(bits)).join("");
      expect(scanMath(text), JSON.stringify(text)).toEqual(stepScan(text));
    }
  });
});

describe("updateMathIndex", () => {
  it("equals a full scan after random edits", () => {
    const rnd = random(11);
    const pick = <T>(list: T[]) => list[Math.floor(rnd() * list.length)];
    for (let round = 0; round < 400; round++) {
      let doc = Text.of(
        Array.from({ length: 10 + Math.floor(rnd() * 60) }, () => pick(bits))
          .join("")
          .split("\n"),
      );
      let index: MathIndex = indexMathScan(scanMath(doc.toString()));
      for (let step = 0; step < 8; step++) {
        const specs = [];
        let pos = 0;
        for (let k = 0; k < 1 + Math.floor(rnd() * 2) && pos <= doc.length; k++) {
          const from = pos + Math.floor(rnd() * (doc.length - pos + 1));
          const to = Math.min(doc.length, from + Math.floor(rnd() * 4));
          specs.push({ from, to, insert: rnd() < 0.4 ? "" : pick(bits) });
          pos = to + 1;
        }
        const changes = ChangeSet.of(specs, doc.length);
        const next = changes.apply(doc);
        index = updateMathIndex(index, changes, next);
        expect(listMathIndex(index), JSON.stringify(next.toString())).toEqual(scanMath(next.toString()));
        doc = next;
      }
    }
  });

  it("reads past its first window when a display span runs on", () => {
    const body = "$$" + "x\n".repeat(6000) + "$$ $a$";
    let doc = Text.of(body.split("\n"));
    const changes = ChangeSet.of([{ from: 0, to: 1 }], doc.length);
    const index = updateMathIndex(indexMathScan(scanMath(doc.toString())), changes, changes.apply(doc));
    doc = changes.apply(doc);
    expect(listMathIndex(index)).toEqual(scanMath(doc.toString()));
  });
});
