// The note grammar: CommonMark with GFM, sub/superscript and emoji (lang-markdown's
// markdownLanguage) plus one block node for the `<div align=…>` lines that alignment
// blocks are made of. Every parser of note text carries the same extension, so the
// editor, the printable page and the outline agree on what a boundary line is.
import type { BlockContext, Line, MarkdownConfig, MarkdownParser } from "@lezer/markdown";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { Language, LanguageDescription, LanguageSupport } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { Tag, classHighlighter, highlightTree, styleTags, tags } from "@lezer/highlight";
import type { Parser, Tree } from "@lezer/common";
import { ChunkedParser } from "./chunkedParser";
import { HeldFence, HeldFenceParser, heldFenceFollowsCursor } from "./heldFence";

const openingBoundary = /^<div\s+align=["'](?:left|center|right)["'](?:\s+style=(?:"[^"]*"|'[^']*'))?>\s*$/i;
const closingBoundary = /^<\/div>\s*$/i;

/** True when the trimmed line text is an alignment block's opening or closing line. */
function isAlignmentBoundaryText(text: string): boolean {
  const t = text.trim();
  return openingBoundary.test(t) || closingBoundary.test(t);
}

export const AlignmentBoundary: MarkdownConfig = {
  defineNodes: [{ name: "AlignmentBoundary", block: true }],
  parseBlock: [
    {
      name: "AlignmentBoundary",
      before: "HTMLBlock",
      parse(cx: BlockContext, line: Line) {
        if (!isAlignmentBoundaryText(line.text.slice(line.pos))) return false;
        const start = cx.lineStart + line.pos;
        cx.addElement(cx.elt("AlignmentBoundary", start, cx.lineStart + line.text.length));
        cx.nextLine();
        return true;
      },
      endLeaf(_cx: BlockContext, line: Line) {
        return isAlignmentBoundaryText(line.text.slice(line.pos));
      },
    },
  ],
};

/** The marks of the grammar, a kind of processing instruction: source mode greys them, the
 *  live preview hides them or, where they are no format (a numbered item's "1.", the brackets
 *  of a text no definition makes a link), draws them as the text around them. */
export const markdownMark = Tag.define(tags.processingInstruction);

const MarkTags: MarkdownConfig = {
  props: [
    styleTags({
      "HeaderMark HardBreak QuoteMark ListMark LinkMark EmphasisMark CodeMark": markdownMark,
      "StrikethroughMark SubscriptMark SuperscriptMark TableDelimiter": markdownMark,
    }),
  ],
};

const plainInfoWords = new Set(["text", "txt", "plain", "plaintext"]);

/** The language of a fence's info string: exact name or alias, else by file extension. */
export function findCodeLanguage(info: string): LanguageDescription | null {
  const word = info.trim().split(/\s/)[0].toLowerCase();
  if (!word || plainInfoWords.has(word)) return null;
  return LanguageDescription.matchLanguageName(languages, word, false) ?? LanguageDescription.matchFilename(languages, "snippet." + word);
}

/** lang-markdown's support for note text, reparsed as a whole on every change. */
export function stockNoteMarkdown(): LanguageSupport {
  return stockWith([]);
}

function stockWith(extensions: MarkdownConfig[]): LanguageSupport {
  return markdown({
    base: markdownLanguage,
    extensions: [AlignmentBoundary, ...extensions, MarkTags],
    codeLanguages: (info) => findCodeLanguage(info),
    addKeymap: false,
  });
}

/** The Markdown support of the note editors (with the stock HTML-tag completion and URL-paste
 *  links). Same grammar and language data as the stock support, with a parser that reparses only
 *  the chunks an edit touched, so typing in a long note stays cheap, and that reads a line of
 *  bare tildes holding the cursor as text (heldFence.ts). */
export function noteMarkdown(): LanguageSupport {
  return holdingFences((parser) => new ChunkedParser(parser));
}

/** The support of table cells: the stock parser, reading a line of bare tildes holding the
 *  cursor as text as the note editors do. */
export function cellNoteMarkdown(): LanguageSupport {
  return holdingFences((parser) => parser);
}

function holdingFences(wrap: (parser: Parser) => Parser): LanguageSupport {
  const stock = stockWith([HeldFence]);
  const parser = new HeldFenceParser(wrap(stock.language.parser));
  const language = new Language(stock.language.data, parser, [], stock.language.name);
  return new LanguageSupport(language, [stock.support, heldFenceFollowsCursor]);
}

/** A parser of note text outside an editor (no nested code languages). */
export const noteMarkdownParser = (markdownLanguage.parser as MarkdownParser).configure([AlignmentBoundary]);

export interface CodeToken {
  from: number;
  to: number;
  className: string;
}

/** Highlighted ranges of a code text for the printable page; empty without a known language. */
export async function highlightCodeTokens(code: string, info: string): Promise<CodeToken[]> {
  const desc = findCodeLanguage(info);
  if (!desc) return [];
  const support = await desc.load();
  const tree: Tree = support.language.parser.parse(code);
  const out: CodeToken[] = [];
  highlightTree(tree, classHighlighter, (from, to, className) => out.push({ from, to, className }));
  return out;
}
