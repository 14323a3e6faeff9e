// Debian's reference Markdown renderer, cmark-gfm, with the table, strikethrough, autolink and
// tasklist extensions: the oracle the real-Markdown tests hold this program's text against.
import { execFileSync } from "node:child_process";

/** Whether cmark-gfm is installed. */
export function cmarkPresent() {
  try {
    execFileSync("cmark-gfm", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/** The HTML cmark-gfm makes of `markdown`, raw HTML kept. */
export function cmarkHtml(markdown) {
  return execFileSync("cmark-gfm", ["--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist"], {
    input: markdown,
    maxBuffer: 64 << 20,
  }).toString();
}
