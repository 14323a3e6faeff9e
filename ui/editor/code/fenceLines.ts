// The lines that open and close a fenced code block, each read on its own by the fence rules
// of the Markdown grammar: three or more backticks or tildes, and after backticks no further
// backtick on the line. The rest of the line is the info string, whatever it holds; its first
// word is the language word when it is one. A closing line is the fence's character at least
// as many times, then only spaces or tabs, indented less than four columns past the
// container's text. Lists are not seen: an opening line indented four or more columns is
// taken as a fence in a list item whose text starts there. The live preview's block scan and
// the printable renderer both read fences so.
const fenceLine = /^([ \t]*)(`{3,}|~{3,})(.*)$/;
const languageWord = /^[A-Za-z0-9_#+.-]+$/;

/** Columns of leading spaces and tabs (a tab runs to the next multiple of four). */
function indentOf(text: string): { columns: number; length: number } {
  let columns = 0;
  let i = 0;
  for (; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    if (ch === 32) columns++;
    else if (ch === 9) columns += 4 - (columns % 4);
    else break;
  }
  return { columns, length: i };
}

/** Up to `most` quote marks at a line's start (each: up to three spaces, ">", one optional
 *  space): how many, and where the text after them starts. */
export function quoteMarks(text: string, most = Infinity): { depth: number; length: number } {
  let depth = 0;
  let length = 0;
  while (depth < most) {
    let i = length;
    while (i < text.length && i - length < 3 && text.charCodeAt(i) === 32) i++;
    if (text.charCodeAt(i) !== 62) break;
    i++;
    if (text.charCodeAt(i) === 32) i++;
    depth++;
    length = i;
  }
  return { depth, length };
}

export interface OpeningLine {
  /** The quote marks, the leading white space and the fence. */
  prefix: string;
  fence: string;
  /** The language word, "" when there is none. */
  word: string;
  /** The column the block's container text starts at, as far as the line tells. */
  base: number;
  /** The quote marks the block's lines start with. */
  depth: number;
}

export function readOpeningLine(text: string): OpeningLine | null {
  const quote = quoteMarks(text);
  const m = fenceLine.exec(quote.length ? text.slice(quote.length) : text);
  if (!m) return null;
  const [, lead, fence, rest] = m;
  if (fence[0] === "`" && rest.includes("`")) return null;
  const first = rest.trim().split(/[ \t]/)[0];
  const columns = indentOf(lead).columns;
  return {
    prefix: text.slice(0, quote.length) + lead + fence,
    fence,
    word: languageWord.test(first) ? first : "",
    base: columns < 4 ? 0 : columns,
    depth: quote.depth,
  };
}

/** Whether a line closes the block `open` opened, given the text after its quote marks. */
export function closesFence(text: string, open: OpeningLine): boolean {
  const ch = open.fence.charCodeAt(0);
  const { columns, length: start } = indentOf(text);
  if (columns - open.base >= 4 || text.charCodeAt(start) !== ch) return false;
  let i = start;
  while (i < text.length && text.charCodeAt(i) === ch) i++;
  if (i - start < open.fence.length) return false;
  for (; i < text.length; i++) if (text.charCodeAt(i) !== 32 && text.charCodeAt(i) !== 9) return false;
  return true;
}
