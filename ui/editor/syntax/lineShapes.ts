// Line shapes of the title and key rules, each a test on the text of one line.
import type { EditorState } from "@codemirror/state";

export const isTitleLine = (text: string) => /^#\s/.test(text) && !text.startsWith("##");

/** Where line 2 begins when line 1 is a title (the text's end without a line 2); else null. */
export function titleEnd(state: EditorState): number | null {
  const first = state.doc.line(1);
  if (!isTitleLine(first.text)) return null;
  return state.doc.lines > 1 ? state.doc.line(2).from : state.doc.length;
}

// A rule as the Markdown grammar reads one: up to three spaces, then three or more of one of
// "-", "*" and "_", with spaces or tabs anywhere between. Where the tree has reached a line,
// the live preview takes its rules from the tree; this reads a line on its own.
const ruleLine = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
export const isRuleLine = (text: string) => ruleLine.test(text);

// White space in the shapes below is what the grammar takes for it: spaces and tabs. A full-width
// space (U+3000, typed by input methods) after "-" or "#" makes plain text, as the preview shows.
/** The length of a line's container marks: quote marks and list markers, nested in any order. */
export const containerPrefixLength = (text: string) => /^(?:[ \t]*(?:>[ \t]?|(?:[-*+]|\d{1,9}[.)])[ \t]+))*/.exec(text)![0].length;

export const headingPrefix = (text: string) => /^[ \t]*#{1,6}[ \t]+/.exec(text)?.[0] ?? null;
export const quotePrefix = (text: string) => /^[ \t]*>+[ \t]*/.exec(text)?.[0] ?? null;
/** The quote marks alone ("> > " of a nested quote), without the indentation of what they hold. */
export const quoteMarks = (text: string) => /^(?:[ \t]*>[ \t]?)+/.exec(text)?.[0] ?? null;

interface ListLine {
  indent: string;
  kind: "task" | "ordered" | "bullet";
  marker: string;
  number: number;
  delimiter: string;
  prefixLength: number;
  content: string;
}

const listLine = /^([ \t]*)(?:(\d+)([.)])|([-*+]))([ \t]+)(?:(\[[ xX]\])([ \t]+|$))?/;

export function readListLine(text: string): ListLine | null {
  const m = listLine.exec(text);
  if (!m) return null;
  const content = text.slice(m[0].length);
  return {
    indent: m[1],
    kind: m[6] ? "task" : m[2] ? "ordered" : "bullet",
    marker: m[4] ?? "-",
    number: m[2] ? Number(m[2]) : 0,
    delimiter: m[3] ?? "",
    prefixLength: m[0].length,
    content,
  };
}

export function continuationPrefix(l: ListLine): string {
  if (l.kind === "task") return `${l.indent}${l.marker} [ ] `;
  if (l.kind === "ordered") return `${l.indent}${l.number + 1}${l.delimiter} `;
  return `${l.indent}${l.marker} `;
}

export const isBareListLine = (text: string) => /^[ \t]*(?:[-*+](?:[ \t]*\[[ xX]\])?|\d+[.)])[ \t]*$/.test(text);
export const isFenceOnly = (text: string) => /^\s*(?:`{3,}|~{3,})\s*$/.test(text);
const fenceOpening = (text: string) => /^\s*(`{3,}|~{3,})[\w+-]*\s*$/.exec(text)?.[1] ?? null;
const closesFence = (text: string, fence: string) => {
  const t = text.trim();
  return t.length >= fence.length && [...t].every((c) => c === fence[0]);
};
export const isClosingMarks = (text: string) => /^(?:\*\*|__|~~|==|<\/mark>|<\/span>|<\/u>|\*|_|`)+\s*$/i.test(text);

export const indentUnit = "  ";

/** The fenced blocks of the whole text, as the key rules see them (unclosed ones are not blocks). */
export function keyFencedBlocks(state: EditorState): { openLine: number; closeLine: number }[] {
  const out: { openLine: number; closeLine: number }[] = [];
  const doc = state.doc;
  for (let n = 1; n <= doc.lines; n++) {
    const fence = fenceOpening(doc.line(n).text);
    if (!fence) continue;
    let close = n + 1;
    while (close <= doc.lines && !closesFence(doc.line(close).text, fence)) close++;
    if (close > doc.lines) break;
    out.push({ openLine: n, closeLine: close });
    n = close;
  }
  return out;
}
