// Insertions: callouts, snippets and images.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { isolateHistory } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { stripBlockPrefixes } from "../format/lineFacts";
import { blockLines, bodyLineRange, codeLineSet, titleLineOf } from "./blockLines";
import { translate } from "../../i18n";
import { editorHost, type ImageStore } from "../../host";
import { cleanImageLabel } from "../../images/alt";
import { defaultCalloutColour } from "../../callouts/calloutHead";
import { formatImageDestination, imageLinkText, shellSchemes } from "../../images/link";
import { noteMarkdownParser } from "../../syntax/markdownSyntax";

/** Whether a text's first block is a paragraph: only then can its first line stand on a callout's
 *  head line, where it becomes the title (a fence, rule, table or code line there stops being one). */
function startsWithParagraph(text: string): boolean {
  return noteMarkdownParser.parse(text).topNode.firstChild?.name === "Paragraph";
}

function calloutEdit(state: EditorState, colour?: string): TransactionSpec {
  const c = colour && /^#[0-9a-f]{3,8}$/i.test(colour) ? colour : defaultCalloutColour;
  const head = `> [!note:${c}:lightbulb] `;
  const range = bodyLineRange(state);
  if (!range) {
    // From the title: a new callout on the line under it.
    const at = state.doc.line(1).to;
    const text = "\n" + head + translate("在这里输入内容");
    return { changes: { from: at, insert: text }, selection: EditorSelection.single(at + 1 + head.length, at + text.length) };
  }
  const [first, last] = range;
  const from = state.doc.line(first).from;
  const to = state.doc.line(last).to;
  const code = codeLineSet(state, first, last);
  const lines: string[] = [];
  for (let n = first; n <= last; n++) {
    const text = state.doc.line(n).text;
    lines.push(code.has(n) ? text : stripBlockPrefixes(text));
  }
  const content = lines.some((l) => l.trim() !== "") ? lines.join("\n") : translate("在这里输入内容");
  const quoted = content.replace(/\n/g, "\n> ");
  if (code.has(first) || !startsWithParagraph(content)) {
    // The block starts on the line under the head, so it stays the block it was.
    const bare = head.trimEnd();
    const text = bare + "\n> " + quoted;
    return { changes: { from, to, insert: text }, selection: EditorSelection.single(from + bare.length + 3, from + text.length) };
  }
  const text = head + quoted;
  return { changes: { from, to, insert: text }, selection: EditorSelection.single(from + head.length, from + text.length) };
}

export function insertCalloutBlock(view: EditorView, colour?: string): void {
  if (view.state.readOnly) return;
  view.focus();
  view.dispatch({ ...calloutEdit(view.state, colour), annotations: isolateHistory.of("full"), userEvent: "input.format" });
}

/** Where a block insertion goes: the selection, moved out of the title line, and whether
 *  text stands before it or after it on its lines (the block then needs lines of its own). */
interface BlockPlace {
  from: number;
  to: number;
  textBefore: boolean;
  textAfter: boolean;
  /** The line under the place's last line holds text. */
  textBelow: boolean;
}

function blockPlace(state: EditorState): BlockPlace {
  let { from, to } = state.selection.main;
  const doc = state.doc;
  if (titleLineOf(state) && from <= doc.line(1).to) {
    from = doc.line(1).to;
    to = Math.max(to, from);
  }
  const start = doc.lineAt(from);
  const end = doc.lineAt(to);
  const next = end.number < doc.lines ? doc.line(end.number + 1).text : "";
  return {
    from,
    to,
    textBefore: /\S/.test(doc.sliceString(start.from, from)),
    textAfter: /\S/.test(doc.sliceString(to, end.to)),
    textBelow: /\S/.test(next),
  };
}

export function snippetEdit(state: EditorState, kind: string): TransactionSpec | null {
  const { from, to } = state.selection.main;
  const sel = state.sliceDoc(from, to);
  const put = (text: string, cursor: number, head = cursor, at = { from, to }): TransactionSpec => ({
    changes: { from: at.from, to: at.to, insert: text },
    selection: EditorSelection.single(at.from + cursor, at.from + head),
  });
  // A block starts on a line of its own: a line break before it where the line holds text.
  const at = blockPlace(state);
  const block = (text: string, cursor: number, after = ""): TransactionSpec => {
    const before = at.textBefore ? "\n" : "";
    return put(before + text + after, before.length + cursor, undefined, at);
  };
  switch (kind) {
    case "link": {
      const label = sel || translate("链接文字");
      // The address selected: typing replaces it, an arrow key edits it (the preview shows a
      // link's source while the selection is inside it).
      return put(`[${label}](https://)`, label.length + 3, label.length + 11);
    }
    case "image":
    case "image-local":
    case "image-url": {
      const label = sel || translate("图片");
      return put(`![${label}]()`, label.length + 4);
    }
    case "callout":
      return calloutEdit(state);
    case "code": {
      const body = state.sliceDoc(at.from, at.to);
      const text = body ? "```\n" + body + "\n```\n" : "```\n\n```\n";
      return block(text, body ? text.length : 4);
    }
    case "table": {
      const text = translate("| 列1 | 列2 |\n| --- | --- |\n|  |  |");
      // A line right under a table would be read as one of its rows: a blank line keeps it apart.
      return block(text, text.lastIndexOf("\n") + 4, at.textAfter ? "\n\n" : at.textBelow ? "\n" : "");
    }
    case "hr": {
      // Right under a line of text, "---" would make that line a heading.
      const text = "\n---\n\n";
      return block(text, text.length);
    }
    case "quote":
      return quoteEdit(state, at);
    case "math": {
      const text = sel ? `$${sel}$` : "$$";
      return put(text, sel ? text.length : 1);
    }
  }
  return null;
}

/** A quote: the selected lines get "> " at their starts (blank lines between stay blank);
 *  without a selection, "> " starts a line at the cursor. */
function quoteEdit(state: EditorState, at: BlockPlace): TransactionSpec {
  const range = state.selection.main.empty ? null : bodyLineRange(state);
  if (!range) {
    const text = (at.textBefore ? "\n" : "") + "> ";
    return { changes: { from: at.from, to: at.from, insert: text }, selection: EditorSelection.single(at.from + text.length) };
  }
  const doc = state.doc;
  const lines = blockLines(state);
  const changes = state.changes(lines.map((n) => ({ from: doc.line(n).from, insert: "> " })));
  return { changes, selection: EditorSelection.single(changes.mapPos(doc.line(range[1]).to, 1)) };
}

// Sources the page can already load and that no store could copy.
const unstored = new RegExp("^(?:blob:|asset:|" + shellSchemes.join("|") + ")", "i");

/** Writes an image link over the selection, storing a local file in the note's assets first. */
export async function insertImageMarkdown(
  view: EditorView,
  source: string,
  alt?: string,
  notePath?: string | null,
  store: ImageStore = view.state.facet(editorHost),
): Promise<void> {
  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  const label = cleanImageLabel(selected || alt || "");
  let src = source;
  if (notePath && !unstored.test(source)) src = await store.storeImage(notePath, source);
  const image = imageLinkText(label, formatImageDestination(src));
  const doc = view.state.doc;
  const before = from > doc.lineAt(from).from ? "\n" : "";
  const after = to < doc.lineAt(to).to ? "\n" : "";
  const start = from + before.length;
  view.dispatch({
    changes: { from, to, insert: before + image + after },
    // The cursor after the image, nothing selected: typing goes on after it, and a second
    // insert lands beside it rather than around it.
    selection: EditorSelection.single(start + image.length),
    annotations: isolateHistory.of("full"),
    userEvent: "input.image",
  });
}
