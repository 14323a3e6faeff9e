// Real Markdown nobody here wrote (Debian's package documentation, the READMEs of the front
// end's packages), each file made a note of the real program and exported to PDF from the note
// menu as a user does, read back with pdftotext and held against Debian's reference renderer,
// cmark-gfm. Both as sequences of non-space characters, run together: a printed line may break
// a word or a Chinese sentence anywhere. The normalisations are those of the printable page's
// comparison (ui/test/visibleText.ts: HTML and alignment lines blanked out of the text both
// are given), and for paper:
// - images and formulas are blanked out of the text as well, counted under their cause: an
//   image this machine cannot load stops the export (as it should), and a typeset formula's
//   glyphs are no text;
// - what the printed page draws that is no text of the note: a numbered list's markers as
//   written, a code block's language word;
// - the source the printable page leaves out by its own rule: a callout's head;
// - right-to-left text, which pdftotext gives in an order of its own.
// What is left must stay below one character in two hundred. The suite reads a few files (every
// 70th, some 7); QUORIN_REAL_MD=sample the printable page's sample (every 7th, some 65),
// QUORIN_REAL_MD=all every file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { hasTestCommands, root, startWithMain, waitFor } from "./harness.mjs";
import { exportPdf, exportSettled, makeNote, openNote } from "./pdfExport.mjs";

const ui = path.join(root, "ui");
const { realMarkdownSample } = await import(pathToFileURL(path.join(ui, "test/realMarkdownFiles.mjs")));
const { cmarkHtml, cmarkPresent } = await import(pathToFileURL(path.join(ui, "test/cmarkGfm.mjs")));

let pdftotext = true;
try {
  execFileSync("pdftotext", ["-v"], { stdio: "ignore" });
} catch {
  pdftotext = false;
}
const needs = {
  skip: (!hasTestCommands() && "needs the test build") || (!pdftotext && "needs poppler-utils") || (!cmarkPresent() && "needs cmark-gfm"),
  timeout: 30 * 60_000,
};
const BOOK = "开始使用";

function files() {
  // The READMEs under node_modules are found from ui/.
  const here = process.cwd();
  process.chdir(ui);
  try {
    return realMarkdownSample(process.env.QUORIN_REAL_MD === "sample" ? 7 : 70).map((f) => path.resolve(ui, f));
  } finally {
    process.chdir(here);
  }
}

let app, main, out, vite, text;

before(async () => {
  if (needs.skip) return;
  const require = createRequire(path.join(ui, "package.json"));
  const { createServer } = await import(pathToFileURL(require.resolve("vite")));
  const { JSDOM } = require("jsdom");
  // No socket for live reloading: runs of this test at the same time would share its port.
  vite = await createServer({
    root: ui,
    configFile: false,
    logLevel: "error",
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: "custom",
  });
  text = {
    ...(await vite.ssrLoadModule("/test/visibleText.ts")),
    ...(await vite.ssrLoadModule("/editor/parse.ts")),
    document: new JSDOM("").window.document,
  };
  ({ app, main } = await startWithMain());
  out = path.join(app.home, "pdf-out");
  fs.mkdirSync(out);
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
});
after(async () => {
  await app?.stop();
  await vite?.close();
});

/** The text with `ranges` blanked out (line breaks kept), and how many characters went. */
function blank(source, ranges) {
  const chars = source.split("");
  let count = 0;
  for (const { from, to } of ranges)
    for (let i = from; i < to; i++) {
      if (chars[i] === "\n") continue;
      if (!/\s/.test(chars[i])) count++;
      chars[i] = " ";
    }
  return { text: chars.join(""), count };
}

/** The images of the text, as the grammar and the printable page's image rule find them. */
function imageRanges(source) {
  const ranges = [];
  text.noteMarkdownParser.parse(source).iterate({
    enter: (n) => {
      if (n.name === "Image") ranges.push({ from: n.from, to: n.to });
    },
  });
  let at = 0;
  for (const line of source.split("\n")) {
    for (const l of text.findImageLinks(line)) ranges.push({ from: at + l.from, to: at + l.to });
    at += line.length + 1;
  }
  return ranges;
}

function mathRanges(source) {
  const tree = text.noteMarkdownParser.parse(source);
  return text.findMathRanges(source).filter((r) => text.isMathSpan(tree, r.from, r.to));
}

/** The language words of the text's fenced code blocks. */
function fenceWords(source) {
  const words = new Set();
  text.noteMarkdownParser.parse(source).iterate({
    enter: (n) => {
      if (n.name === "CodeInfo") words.add(source.slice(n.from, n.to).trim().split(/\s/)[0]);
    },
  });
  return words;
}

// pdftotext marks the runs of right-to-left text it finds, and gives them in its own order.
const bidiControls = /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
const rightToLeft = /[\u0590-\u08ff]/;

/** The words pdftotext reads in the PDF, run together. Its word list, not its text: the text
 *  joins a line that ends in "-" with the next as if the word were hyphenated ("bengl -⏎Bryan"
 *  gave "benglBryan"), and the order the page was drawn in is not the reading order. */
function printedText(file) {
  const el = text.document.createElement("div");
  el.innerHTML = execFileSync("pdftotext", ["-bbox", "-enc", "UTF-8", file, "-"], { maxBuffer: 256 << 20, stdio: ["ignore", "pipe", "ignore"] }).toString();
  return [...el.querySelectorAll("word")]
    .map((w) => w.textContent)
    .join("")
    .replace(bidiControls, "")
    .replace(/\s+/g, "");
}

/** Whether the added run lies within one of `words` where the printed text holds it (the diff
 *  may take a language word's first letters for the code's: "cjs⏎const" gives "jsc"). */
function inWord(printed, run, words) {
  for (const w of words) {
    for (let k = Math.max(0, run.to - w.length); k <= run.at; k++) if (printed.startsWith(w, k)) return true;
  }
  return false;
}

/** Runs of consecutive edits of one side, each with its text and where it starts. */
function runs(found) {
  const sorted = [...found].sort((x, y) => (x.side === y.side ? x.at - y.at : x.side < y.side ? -1 : 1));
  const out = [];
  for (const e of sorted) {
    const last = out.at(-1);
    if (last && last.side === e.side && last.to === e.at) {
      last.text += e.token;
      last.to++;
    } else out.push({ side: e.side, at: e.at, to: e.at + 1, text: e.token });
  }
  return out;
}

test("real Markdown exported to PDF prints the text cmark-gfm reads, but for the differences listed above", needs, async () => {
  const chosen = files();
  assert.ok(chosen.length >= 5, `${chosen.length} files`);
  const tally = new text.CauseTally();
  for (const [i, file] of chosen.entries()) {
    const raw = fs.readFileSync(file, "utf8").replace(/\r\n?/g, "\n");
    const html = text.withoutHtml(raw);
    if (html.blanked) tally.add("html", file, html.blanked);
    const images = blank(html.text, imageRanges(html.text));
    if (images.count) tally.add("image", file, images.count);
    const math = blank(images.text, mathRanges(images.text));
    if (math.count) tally.add("formula", file, math.count);
    // A note's first line is its title: each file gets one of its own, on both sides.
    const name = `r${String(i).padStart(3, "0")}`;
    const source = `# ${name}\n\n${math.text}`;

    const refTokens = text.referenceTokens(cmarkHtml(source), text.document);
    const reference = refTokens.join("");
    // The reference token each character belongs to.
    const tokenAt = refTokens.flatMap((t) => Array(t.length).fill(t));
    tally.shown += reference.length;

    await openNote(main, makeNote(app, BOOK, name, source));
    await exportPdf(app, main, path.join(out, name));
    // A note of 100 KB and more takes minutes to print on a busy machine.
    const end = await exportSettled(main, 600_000);
    if (end.role !== "status") {
      tally.add("other", file, reference.length, `not exported: ${end.text}`);
      continue;
    }
    const printed = printedText(path.join(out, name + ".pdf"));
    const found = text.edits([...reference], [...printed], 3000);
    if (!found) {
      tally.add("other", file, reference.length, "(more than 3000 characters apart)");
      continue;
    }
    const words = fenceWords(source);
    for (const run of runs(found)) {
      let cause;
      if (run.side === "added" && /^(\d+[.)])+$/.test(run.text)) cause = "list marker";
      else if (run.side === "added" && inWord(printed, run, words)) cause = "code language";
      else if (rightToLeft.test(run.side === "removed" ? tokenAt[run.at] : printed.slice(Math.max(0, run.at - 2), run.to + 2))) cause = "right-to-left";
      else cause = text.causeOf(run.side === "removed" ? tokenAt[run.at] : run.text);
      const context = run.side === "removed" ? `in "${tokenAt[run.at]}"` : `in "${printed.slice(Math.max(0, run.at - 12), run.to + 12)}"`;
      tally.add(cause, file, run.text.length, `${run.side} "${run.text}" ${context}`);
    }
  }
  console.log(tally.report(chosen.length));
  assert.ok(tally.chars("other") / tally.shown < 0.005, tally.sample("other"));
});
