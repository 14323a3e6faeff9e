// Markdown image links as the live preview finds them on one line, and the URL each loads.
import { isAbsolutePath, resolveNoteFilePath } from "../../rules/paths";

export interface ImageLink {
  /** Offsets in the line: "!" to ")" inclusive-exclusive. */
  from: number;
  to: number;
  rawAlt: string;
  rawDest: string;
}

// "![", the alt text (no "]"), "](", a destination in angle brackets or a run of escaped
// characters and characters other than ")" (possibly empty), ")".
const imageLink = /!\[([^\]\n]*?)\]\((<[^>\n]+>|(?:\\.|[^)\n])*)\)/g;

export function findImageLinks(line: string): ImageLink[] {
  if (!line.includes("![")) return [];
  const out: ImageLink[] = [];
  imageLink.lastIndex = 0;
  for (let m; (m = imageLink.exec(line));) {
    out.push({ from: m.index, to: m.index + m[0].length, rawAlt: m[1], rawDest: m[2] });
  }
  return out;
}

/** The link text a widget was built from; a write-back checks the note still holds it. */
export function imageLinkText(rawAlt: string, rawDest: string): string {
  return "![" + rawAlt + "](" + rawDest + ")";
}

/** The shell's own schemes: its embedded assets and its local-file protocol. */
export const shellSchemes = ["quorin:", "quorin-file:"];
const direct = new RegExp("^(?:https?:|data:|blob:|asset:|" + shellSchemes.join("|") + "|//)", "i");

/** Turns a link destination into the URL the web view loads. Web, data and shell URLs load
 *  as written; anything else is a file reference served through the local-file protocol.
 *  Null for a reference relative to a note while the library's root is not known yet (a page
 *  asks for it as it opens): loading it then would fail and show the error line for an image
 *  that exists. Without a note (a table cell) it stays relative, and fails. */
export function resolveImageSource(dest: string, notePath: string | null, libraryRoot: string | null, toLocalFileUrl: (path: string) => string): string | null {
  let d = dest.trim();
  if (d.length >= 2 && d.startsWith("<") && d.endsWith(">")) d = d.slice(1, -1);
  d = d.replace(/\\([()])/g, "$1");
  if (direct.test(d)) return d;
  const path = resolveNoteFilePath(d, notePath, libraryRoot);
  return notePath && !libraryRoot && !isAbsolutePath(path) ? null : toLocalFileUrl(path);
}

/** A destination as a link writes it: in angle brackets when it holds white space,
 *  parentheses or angle brackets (those inside are percent-encoded). */
export function formatImageDestination(source: string): string {
  const d = source.trim();
  return /[\s()<>]/.test(d) ? "<" + d.replace(/</g, "%3C").replace(/>/g, "%3E") + ">" : d;
}
