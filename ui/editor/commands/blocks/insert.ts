// Insertions: callouts, snippets and images.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { isolateHistory } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { lineRange, stripBlockPrefixes } from "../format/lineFacts";
import { translate } from "../../i18n";
import { editorHost, type ImageStore } from "../../host";
import { cleanImageLabel } from "../../images/alt";
import { formatImageDestination, imageLinkText, shellSchemes } from "../../images/link";

export const defaultCalloutColour = "#fff6d6";

export function calloutEdit(state: EditorState, colour?: string): TransactionSpec {
  const c = colour && /^#[0-9a-f]{3,8}$/i.test(colour) ? colour : defaultCalloutColour;
  const [first, last] = lineRange(state);
  const from = state.doc.line(first).from;
  const to = state.doc.line(last).to;
  const lines: string[] = [];
  for (let n = first; n <= last; n++) lines.push(stripBlockPrefixes(state.doc.line(n).text));
  const content = lines.some((l) => l.trim() !== "") ? lines.join("\n") : translate("在这里输入内容");
  const head = `> [!note:${c}:lightbulb] `;
  const text = head + content.replace(/\n/g, "\n> ");
  return { changes: { from, to, insert: text }, selection: EditorSelection.single(from + head.length, from + text.length) };
}

export function insertCalloutBlock(view: EditorView, colour?: string): void {
  if (view.state.readOnly) return;
  view.focus();
  view.dispatch({ ...calloutEdit(view.state, colour), annotations: isolateHistory.of("full"), userEvent: "input.format" });
}

export function snippetEdit(state: EditorState, kind: string): TransactionSpec | null {
  const { from, to } = state.selection.main;
  const sel = state.sliceDoc(from, to);
  const put = (text: string, cursor: number, head = cursor): TransactionSpec => ({
    changes: { from, to, insert: text },
    selection: EditorSelection.single(from + cursor, from + head),
  });
  switch (kind) {
    case "link": {
      const label = sel || translate("链接文字");
      return put(`[${label}](https://)`, label.length + 3);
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
      const text = sel ? "```\n" + sel + "\n```\n" : "```\n\n```\n";
      return put(text, sel ? text.length : 4);
    }
    case "table": {
      const text = translate("| 列1 | 列2 |\n| --- | --- |\n|  |  |");
      return put(text, text.lastIndexOf("\n") + 4);
    }
    case "hr":
      return put("\n---\n\n", 6);
    case "quote": {
      const text = sel ? sel.split("\n").map((l) => "> " + l).join("\n") : "> ";
      return put(text, text.length);
    }
    case "math": {
      const text = sel ? `$${sel}$` : "$$";
      return put(text, sel ? text.length : 1);
    }
  }
  return null;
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
    selection: EditorSelection.single(start, start + image.length),
    annotations: isolateHistory.of("full"),
    userEvent: "input.image",
  });
}
