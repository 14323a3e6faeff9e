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
//   draws as elements, is blanked out of the text both are given, and its characters are
//   counted under "html"; character references, shown as typed, and the note grammar's
//   superscript marks ("^x^") are counted under their cause, not held against the page.
// What is left differs by the two grammars themselves (a link text holding brackets, text
// inside an HTML tag that spans lines, which the note grammar reads as text, table cells
// the two split apart differently): it must stay below one character in two hundred; the
// page's own rules, before it read the grammar, lost some seven in a hundred. QUORIN_REAL_MD=all reads every file found (some 450);
// by default a fixed sample of them.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, test } from "vitest";
import { noteMarkdownParser } from "../editor/parse";
import { PrintableMarkdown } from "./PrintableMarkdown";
import { PrintEnvContext } from "./env";
import { realMarkdownFiles } from "../test/realMarkdownFiles.mjs";

const env = { localFileUrl: (p: string) => "file://" + p, iconSvg: () => "<svg></svg>" };

function realFiles(): string[] {
  const files = realMarkdownFiles(200_000);
  if (process.env.QUORIN_REAL_MD === "all") return files;
  // Every seventh file: a fixed spread over both kinds that the suite reads in seconds.
  return files.filter((_f, i) => i % 7 === 0);
}

let cmarkPresent = true;
try {
  execFileSync("cmark-gfm", ["--version"], { stdio: "ignore" });
} catch {
  cmarkPresent = false;
}

// Blocks end a sequence of characters: their texts are not run together.
const blockTags = "p, div, li, h1, h2, h3, h4, h5, h6, pre, blockquote, tr, td, th, hr, aside, ul, ol, table";

function tokens(el: Element): string[] {
  for (const b of el.querySelectorAll(blockTags)) {
    b.before(" ");
    b.after(" ");
  }
  return (el.textContent ?? "").split(/\s+/).filter(Boolean);
}

function referenceTokens(markdown: string): string[] {
  const html = execFileSync("cmark-gfm", ["--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist"], {
    input: markdown,
    maxBuffer: 64 << 20,
  }).toString();
  const el = document.createElement("div");
  el.innerHTML = html;
  // Raw HTML is the page's source text, not elements: scripts and styles hold no shown text.
  for (const x of el.querySelectorAll("script, style, img")) x.remove();
  return tokens(el);
}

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
  return tokens(el);
}

/** The tokens of `a` and `b` that a shortest edit script removes or adds (Myers), or null
 *  when the two differ in more than `limit` tokens. */
function differing(a: string[], b: string[], limit = 3000): string[] | null {
  const n = a.length;
  const m = b.length;
  const off = n + m + 1;
  const v = new Int32Array(2 * off + 1);
  // The furthest points of every round, kept only for the diagonals that round reached.
  const trace: Int32Array[] = [];
  const at = (d: number, k: number) => trace[d][k + d + 1];
  for (let d = 0; d <= Math.min(n + m, limit); d++) {
    trace.push(v.slice(off - d - 1, off + d + 2));
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[off + k - 1] < v[off + k + 1]) ? v[off + k + 1] : v[off + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[off + k] = x;
      if (x < n || y < m) continue;
      const out: string[] = [];
      for (let e = d, cx = n, cy = m; e > 0; e--) {
        const kk = cx - cy;
        const down = kk === -e || (kk !== e && at(e, kk - 1) < at(e, kk + 1));
        const pk = down ? kk + 1 : kk - 1;
        const px = at(e, pk);
        const py = px - pk;
        out.push(down ? b[py] : a[px]);
        cx = px;
        cy = py;
      }
      return out;
    }
  }
  return null;
}

type Cause = "formula" | "html" | "reference" | "reference image" | "superscript" | "other";

const htmlNodes = new Set(["HTMLBlock", "HTMLTag", "CommentBlock", "Comment", "ProcessingInstruction", "ProcessingInstructionBlock"]);

/** The text with its HTML blanked out (line breaks kept), and how many characters went. */
function withoutHtml(text: string): { text: string; blanked: number } {
  const out = text.split("");
  let blanked = 0;
  noteMarkdownParser.parse(text).iterate({
    enter: (node) => {
      if (!htmlNodes.has(node.name)) return;
      for (let i = node.from; i < node.to; i++) {
        if (out[i] === "\n") continue;
        if (!/\s/.test(out[i])) blanked++;
        out[i] = " ";
      }
      return false;
    },
  });
  return { text: out.join(""), blanked };
}

function causeOf(token: string): Cause {
  if (token.includes("$")) return "formula";
  if (/[<>]|="/.test(token)) return "html";
  if (/!\[[^\]]*$|\]\[[^\]]*\]/.test(token)) return "reference image";
  if (/&#?\w+;/.test(token)) return "reference";
  if (token.includes("^")) return "superscript";
  return "other";
}

test.skipIf(!cmarkPresent)(
  "real Markdown prints the text cmark-gfm reads, but for the differences listed above",
  () => {
    const files = realFiles();
    expect(files.length).toBeGreaterThan(10);
    let shown = 0;
    const byCause = new Map<Cause, { files: Set<string>; chars: number; sample: string[] }>();
    for (const file of files) {
      const { text, blanked } = withoutHtml(readFileSync(file, "utf8").replace(/\r\n?/g, "\n"));
      if (blanked) {
        const entry = byCause.get("html") ?? { files: new Set(), chars: 0, sample: [] };
        entry.files.add(file);
        entry.chars += blanked;
        byCause.set("html", entry);
      }
      const reference = referenceTokens(text);
      for (const t of reference) shown += t.length;
      const diff = differing(reference, printedTokens(text));
      const found = diff ?? ["(more than 4000 tokens apart)"];
      for (const token of found) {
        const cause = diff ? causeOf(token) : "other";
        const entry = byCause.get(cause) ?? { files: new Set(), chars: 0, sample: [] };
        entry.files.add(file);
        entry.chars += token.length;
        if (entry.sample.length < (cause === "other" ? 60 : 6)) entry.sample.push(`${file}: ${token}`);
        byCause.set(cause, entry);
      }
    }
    const report = [...byCause].map(([cause, e]) => `${cause}: ${e.files.size} files, ${e.chars} characters\n  ${e.sample.join("\n  ")}`);
    console.log(`${files.length} files, ${shown} characters shown\n` + (report.join("\n") || "no differences"));
    const other = byCause.get("other");
    expect((other?.chars ?? 0) / shown, other?.sample.join("\n")).toBeLessThan(0.005);
  },
  300_000,
);
