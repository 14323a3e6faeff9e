// The test build's baselines for the note page's benchmarks, drawn in the program's own web view
// over the frame (which stays mounted, hidden): a bare CodeMirror editor over one read_note,
// NoteEditor alone with the constructs the note page hands in, and for typing the floor this web
// view sets: plain CodeMirror with the stock Markdown parser, and with no grammar at all.
import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { flushSync } from "react-dom";
import { EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { NoteEditor, calloutsAndAlignment, codeBlocksAndMath, imageConstruct, stockNoteMarkdown, tableConstruct } from "../editor";

let root: Root | null = null;
let plain: EditorView | null = null;

function holder(): HTMLElement {
  let box = document.getElementById("jq-bench");
  if (!box) {
    box = document.createElement("div");
    box.id = "jq-bench";
    box.style.cssText = "position:fixed;inset:0;z-index:100000;display:flex;flex-direction:column;background:var(--jq-surface)";
    document.body.appendChild(box);
  }
  return box;
}

export function unmountBench(): void {
  root?.unmount();
  root = null;
  plain?.destroy();
  plain = null;
  document.getElementById("jq-bench")?.remove();
}

/** A bare editor with the text that `read` gives; resolves once it is in the page. */
export async function mountPlain(read: () => Promise<string>): Promise<void> {
  unmountBench();
  const text = await read();
  plain = new EditorView({ state: EditorState.create({ doc: text }), parent: holder() });
  plain.focus();
}

/** Plain CodeMirror with a text, wrapping its lines, with the stock Markdown grammar or none. */
export function mountPlainEditor(text: string, grammar: boolean): void {
  unmountBench();
  const extensions = [history(), grammar ? stockNoteMarkdown() : [], keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping];
  plain = new EditorView({ state: EditorState.create({ doc: text, extensions }), parent: holder() });
  plain.dom.style.height = "100%";
  plain.focus();
}

const constructs = [imageConstruct(), tableConstruct(), codeBlocksAndMath(), calloutsAndAlignment()];

function Alone({ text }: { text: string }) {
  const [value, setValue] = useState(text);
  return <NoteEditor value={value} onChange={setValue} fontSize={15} extensions={constructs} titleMeta={{ timeLabel: "最近修改 00:00:00" }} />;
}

/** NoteEditor alone with a text, as the note page shows it but without the page. */
export function mountEditor(text: string): void {
  unmountBench();
  root = createRoot(holder());
  flushSync(() => root!.render(<Alone text={text} />));
}
