// The text a reader sees of real Markdown, for the tests that hold what this program shows (the
// printable page, the editor's live preview, the printed PDF) against Debian's reference
// renderer, cmark-gfm: both sides as sequences of non-space characters, the differences each
// side has on purpose normalised away by one shared set of rules, the rest counted by cause.
// Runs wherever there is a DOM (jsdom, the editor's test page); cmark-gfm itself runs in Node
// (cmarkGfm.mjs).
import { noteMarkdownParser } from "../editor/parse";

// Blocks end a sequence of characters: their texts are not run together.
const blockTags = "p, div, li, h1, h2, h3, h4, h5, h6, pre, blockquote, tr, td, th, hr, aside, ul, ol, table";

/** The non-space sequences of an element's text, blocks kept apart. Changes the element. */
export function tokensOf(el: Element): string[] {
  for (const b of el.querySelectorAll(blockTags)) {
    b.before(" ");
    b.after(" ");
  }
  return (el.textContent ?? "").split(/\s+/).filter(Boolean);
}

/** The sequences cmark-gfm's HTML shows. Its raw HTML is the note's source text, not elements:
 *  scripts and styles hold no shown text, and images show no text on either side. */
export function referenceTokens(html: string, doc: Document): string[] {
  const el = doc.createElement("div");
  el.innerHTML = html;
  for (const x of el.querySelectorAll("script, style, img")) x.remove();
  return tokensOf(el);
}

// An alignment block's "<div align=…>" and "</div>" lines too: the note grammar reads what they
// hold as Markdown, cmark-gfm the lines after an opening one as HTML.
const htmlNodes = new Set(["HTMLBlock", "HTMLTag", "CommentBlock", "Comment", "ProcessingInstruction", "ProcessingInstructionBlock", "AlignmentBoundary"]);

/** The text with its HTML (blocks, tags, comments, alignment lines) blanked out, line breaks
 *  kept, and how many characters went: cmark-gfm draws HTML as elements, the program shows it
 *  as typed or draws it as alignment. */
export function withoutHtml(text: string): { text: string; blanked: number } {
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

export interface Edit {
  /** "removed": in the reference only; "added": shown by the program only. */
  side: "removed" | "added";
  token: string;
  /** The token's index in its own list. */
  at: number;
  /** Where in the other list it would stand. */
  other: number;
}

/** The tokens of `a` (reference) and `b` (shown) that a shortest edit script removes or adds
 *  (Myers), last first, or null when the two differ in more than `limit` tokens. */
export function edits(a: readonly string[], b: readonly string[], limit = 3000): Edit[] | null {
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
      const out: Edit[] = [];
      for (let e = d, cx = n, cy = m; e > 0; e--) {
        const kk = cx - cy;
        const down = kk === -e || (kk !== e && at(e, kk - 1) < at(e, kk + 1));
        const pk = down ? kk + 1 : kk - 1;
        const px = at(e, pk);
        const py = px - pk;
        out.push(down ? { side: "added", token: b[py], at: py, other: px } : { side: "removed", token: a[px], at: px, other: py });
        cx = px;
        cy = py;
      }
      return out;
    }
  }
  return null;
}

/** The cause of each removed token that an added token near it holds: text the reference shows
 *  which the program shows inside source kept as typed (`"shown in source"`). */
export function shownInSource(found: readonly Edit[], near = 40): Map<Edit, string> {
  const out = new Map<Edit, string>();
  const added = found.filter((e) => e.side === "added");
  for (const e of found) {
    if (e.side !== "removed") continue;
    if (added.some((a) => Math.abs(a.at - e.other) <= near && a.token !== e.token && a.token.includes(e.token))) out.set(e, "shown in source");
  }
  return out;
}

/** The differing tokens of `a` and `b` (see `edits`), or null when too many differ. */
export function differing(a: readonly string[], b: readonly string[], limit = 3000): string[] | null {
  return edits(a, b, limit)?.map((e) => e.token) ?? null;
}

/** The cause a differing token shows by its own characters; "other" when none. */
export function causeOf(token: string): string {
  if (token.includes("$")) return "formula";
  if (/[<>]|="/.test(token)) return "html";
  if (/!\[[^\]]*$|\]\[[^\]]*\]/.test(token)) return "reference image";
  if (/&#?\w+;/.test(token)) return "reference";
  if (token.includes("^")) return "superscript";
  // "> [!NOTE]": drawn as the callout's icon, not as text.
  if (/^\[![A-Za-z]+/.test(token)) return "callout head";
  return "other";
}

/** Files, characters and a few examples per cause, over many files. */
export class CauseTally {
  shown = 0;
  private readonly byCause = new Map<string, { files: Set<string>; chars: number; sample: string[] }>();

  add(cause: string, file: string, chars: number, example?: string) {
    const entry = this.byCause.get(cause) ?? { files: new Set(), chars: 0, sample: [] };
    entry.files.add(file);
    entry.chars += chars;
    if (example !== undefined && entry.sample.length < (cause.startsWith("other") ? 60 : 6)) entry.sample.push(`${file}: ${example}`);
    this.byCause.set(cause, entry);
  }

  /** Counts every token of a file's edit script under its cause (all under "other" when the
   *  two sides were too far apart to compare). */
  addEdits(file: string, found: readonly Edit[] | null, cause: (e: Edit) => string = (e) => causeOf(e.token)) {
    if (!found) return this.add("other", file, 1, "(more than 3000 tokens apart)");
    for (const e of found) this.add(cause(e), file, e.token.length, e.token);
  }

  chars(cause: string): number {
    return this.byCause.get(cause)?.chars ?? 0;
  }

  sample(cause: string): string {
    return this.byCause.get(cause)?.sample.join("\n") ?? "";
  }

  report(files: number): string {
    const lines = [...this.byCause].map(([cause, e]) => `${cause}: ${e.files.size} files, ${e.chars} characters\n  ${e.sample.join("\n  ")}`);
    return `${files} files, ${this.shown} characters shown\n` + (lines.join("\n") || "no differences");
  }
}
