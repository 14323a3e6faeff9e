// Real Markdown nobody here wrote (Debian's package documentation, the READMEs of the front
// end's packages) in the editor and in Debian's reference renderer, cmark-gfm: the text the
// live preview draws, off the caret's line, and the text cmark-gfm shows must agree as
// sequences of non-space characters, but for what the editor shows differently on purpose.
// The same files and normalisations as the printable page's comparison (ui/test/visibleText.ts):
// HTML blanked out of the text both are given, list markers, task boxes and images shown by
// neither as text, formulas compared as their source. Then the source the editor keeps visible
// by rule (numbered list markers, "#" in quotes and lists, link titles, reference labels and
// definitions, escapes' backslashes, character references as typed, images it does not draw;
// ../drawnText.ts) is taken out of the drawn text and counted under its cause. What is left is
// counted as hidden (cmark-gfm shows it, the editor does not) or shown (the other way round):
// together below one character in two hundred. QUORIN_REAL_MD=all reads every file found.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { realMarkdownSample } from "../../../test/realMarkdownFiles.mjs";
import { cmarkHtml, cmarkPresent } from "../../../test/cmarkGfm.mjs";

export default function realMarkdownTests({ test, page, errors }) {
  test("real Markdown draws the text cmark-gfm reads, but for the differences listed above", async () => {
    if (!cmarkPresent()) return console.log("        (skipped: cmark-gfm is not installed)");
    const files = realMarkdownSample();
    assert.ok(files.length > 10, `${files.length} files`);
    await page.evaluate(() => window.editorPage.realMarkdown.reset());
    for (const file of files) {
      // A last line of text would hold the caret: every file ends with a line break.
      const raw = readFileSync(file, "utf8")
        .replace(/\r\n?/g, "\n")
        .replace(/([^\n])$/, "$1\n");
      const text = await page.evaluate((file, raw) => window.editorPage.realMarkdown.withoutHtml(file, raw), file, raw);
      await page.evaluate((file, text, html) => window.editorPage.realMarkdown.compare(file, text, html), file, text, cmarkHtml(text));
    }
    // The images these files link cannot load here, as the browser reports.
    const failedLoads = /^(Failed to load resource|Not allowed to load local resource)/;
    errors.splice(0, errors.length, ...errors.filter((e) => !failedLoads.test(e)));
    const { report, shown, hidden, extra, sample } = await page.evaluate((n) => window.editorPage.realMarkdown.report(n), files.length);
    console.log(report.replace(/^/gm, "        "));
    assert.ok((hidden + extra) / shown < 0.005, sample);
  });
}
