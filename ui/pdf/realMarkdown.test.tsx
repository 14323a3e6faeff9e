// @vitest-environment jsdom
// Real Markdown nobody here wrote (Debian's package documentation, the READMEs of the front
// end's packages) printed by the printable page and by Debian's reference renderer,
// cmark-gfm with the table, strikethrough, autolink and tasklist extensions: the text each
// shows, as sequences of non-space characters, must agree but for what this page draws
// differently on purpose. Those differences are normalised away, each for its cause:
// - list markers, task boxes and image descriptions: neither side prints them as text here
//   (markers and boxes are drawn by the page's style sheet, images as images);
// - formulas: the page typesets "$…$"; their TeX source is compared in their place;
// - images written as references ("![x][ref]"), which the editor shows as typed;
// - source the editor keeps visible by rule: HTML (blocks, tags, comments), which cmark-gfm
//   draws as elements, and alignment lines ("<div align=…>", whose lines cmark-gfm reads as
//   HTML and the note grammar as Markdown) are blanked out of the text both are given, and
//   their characters are counted under "html"; a callout's head, drawn as its icon,
//   character references, shown as typed, and the note grammar's superscript marks ("^x^")
//   are counted under their cause, not held against the page.
// What is left differs by the two grammars themselves (a link text holding brackets, text
// inside an HTML tag that spans lines, which the note grammar reads as text, table cells
// the two split apart differently): it must stay below one character in two hundred; the
// page's own rules, before it read the grammar, lost some seven in a hundred. QUORIN_REAL_MD=all
// reads every file found (some 450); by default a fixed sample of them. The files and these
// normalisations are shared with the editor's and the printed PDF's comparisons.
import { readFileSync } from "node:fs";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, test } from "vitest";
import { PrintableMarkdown } from "./PrintableMarkdown";
import { PrintEnvContext } from "./env";
import { realMarkdownSample } from "../test/realMarkdownFiles.mjs";
import { cmarkHtml, cmarkPresent } from "../test/cmarkGfm.mjs";
import { CauseTally, edits, referenceTokens, tokensOf, withoutHtml } from "../test/visibleText";

const env = { localFileUrl: (p: string) => "file://" + p, iconSvg: () => "<svg></svg>" };

function printedTokens(markdown: string): string[] {
  const el = document.createElement("div");
  el.innerHTML = renderToStaticMarkup(
    <PrintEnvContext.Provider value={env}>
      <PrintableMarkdown source={markdown} />
    </PrintEnvContext.Provider>,
  );
  for (const m of el.querySelectorAll(".jq-md-math-inline, .jq-md-math-block")) {
    const tex = m.querySelector('annotation[encoding="application/x-tex"]')?.textContent ?? m.textContent ?? "";
    m.replaceWith(m.classList.contains("jq-md-math-block") ? `$$${tex}$$` : `$${tex}$`);
  }
  return tokensOf(el);
}

test.skipIf(!cmarkPresent())(
  "real Markdown prints the text cmark-gfm reads, but for the differences listed above",
  () => {
    const files = realMarkdownSample();
    expect(files.length).toBeGreaterThan(10);
    const tally = new CauseTally();
    for (const file of files) {
      const { text, blanked } = withoutHtml(readFileSync(file, "utf8").replace(/\r\n?/g, "\n"));
      if (blanked) tally.add("html", file, blanked);
      const reference = referenceTokens(cmarkHtml(text), document);
      for (const t of reference) tally.shown += t.length;
      tally.addEdits(file, edits(reference, printedTokens(text)));
    }
    console.log(tally.report(files.length));
    expect(tally.chars("other") / tally.shown, tally.sample("other")).toBeLessThan(0.005);
  },
  300_000,
);
