// A page that mounts one NoteEditor for the browser tests and the benchmark. The
// driver calls window.editorPage to mount, change the value and read the state.
import { createRoot, type Root } from "react-dom/client";
import { createRef, useState } from "react";
import { flushSync } from "react-dom";
import { EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { completionStatus } from "@codemirror/autocomplete";
import { NoteEditor, type NoteEditorHandle, type NoteEditorProps } from "../../NoteEditor";
import { stockNoteMarkdown } from "../../syntax/markdownSyntax";
import { imageConstruct } from "../../images/construct";
import { CropDialog, InsertImageDialog } from "../../images/dialogs";
import { tableConstruct } from "../../tables/construct";
import { findBuiltinIcon } from "../../../icons";
import { codeBlocksAndMath } from "../../code/extension";
import { calloutsAndAlignment } from "../../callouts/extension";
import { importKatex, katexLoader } from "../../code/mathPreview";
import { sharedLoad } from "../../code/sharedLoad";
import { flushTableWrites } from "../../tables/widget";
import { editorHooks } from "../../editorHooks";
import { slashMenu } from "../../slash/slashMenu";
import { FormatToolbar } from "../../../toolbar/FormatToolbar";
import { drawnText, drawnTokens, keptInWidget } from "../drawnText";
import { CauseTally, causeOf, edits, referenceTokens, shownInSource, withoutHtml } from "../../../test/visibleText";

const alerts: string[] = [];
// Every image element the editors make, each counted once: the tests and the benchmark check
// that typing and selecting make none anew.
const imageDrawCount = { value: 0 };
const seenImages = new WeakSet<Node>();
new MutationObserver((records) => {
  for (const r of records)
    for (const node of r.addedNodes) {
      if (!(node instanceof HTMLElement)) continue;
      const images = node.matches(".cm-lp-image") ? [node] : [...node.querySelectorAll(".cm-lp-image")];
      for (const img of images) if (!seenImages.has(img)) (seenImages.add(img), imageDrawCount.value++);
    }
}).observe(document, { childList: true, subtree: true });
// The constructs the page's editors get, as the note page hands them in.
const constructs = [imageConstruct({ alert: (t) => void alerts.push(t) }), tableConstruct(), codeBlocksAndMath(), calloutsAndAlignment()];
// The editor as it was before code blocks, math, callouts and alignment joined it.
const withoutCodeAndCallouts = constructs.slice(0, 2);
// The note page's main editor: the constructs and the slash menu.
const withSlashMenu = [constructs, editorHooks.of({ slashMenu })];

// `holdAnswers`: the owner answers reported texts only when `answer` is called, one at a time.
// `withoutCodeAndCallouts`: the editor without those constructs (a benchmark's baseline).
// `katexFailures`: the editor's own KaTeX load, failing that many times before it loads.
// `slash`: with the slash menu; `toolbar`: with the format toolbar above, `toolbarWidth` px wide.
type MountOptions = Partial<Omit<NoteEditorProps, "onChange" | "onContextMenu">> & {
  value: string;
  contextMenu?: boolean;
  holdAnswers?: boolean;
  withoutCodeAndCallouts?: boolean;
  katexFailures?: number;
  slash?: boolean;
  toolbar?: boolean;
  toolbarWidth?: number;
};

const handle = createRef<NoteEditorHandle>();
let root: Root | null = null;
let setValue: (v: string) => void = () => {};
const held: string[] = [];
let setProps: (p: Partial<MountOptions>) => void = () => {};
const changes: string[] = [];
const menus: { x: number; y: number; selection: string }[] = [];
const formatEvents: unknown[] = [];
// What the slash menu and the toolbar asked of their host.
const hostCalls: string[] = [];
window.addEventListener("jq-editor-format-changed", (e) => formatEvents.push((e as CustomEvent).detail));

function Host({ options }: { options: MountOptions }) {
  const [value, set] = useState(options.value);
  const [props, changeProps] = useState(options);
  setValue = set;
  setProps = (p) => changeProps((old) => ({ ...old, ...p }));
  const [extensions] = useState(() => {
    const chosen = options.withoutCodeAndCallouts ? withoutCodeAndCallouts : options.slash ? withSlashMenu : constructs;
    if (options.katexFailures === undefined) return chosen;
    let failures = options.katexFailures;
    const load = sharedLoad(() => (failures-- > 0 ? Promise.reject(new Error("KaTeX could not be fetched")) : importKatex()));
    return [katexLoader.of(load), chosen];
  });
  return (
    <>
      {options.toolbar && (
        <div style={{ width: options.toolbarWidth ?? "100%" }}>
          <FormatToolbar
            editor={() => handle.current}
            notePath="Notes/n"
            historyOpen={false}
            onToggleHistory={() => hostCalls.push("history")}
            onHide={() => hostCalls.push("hide")}
            trailing={null}
          />
        </div>
      )}
      <NoteEditor
        ref={handle}
        extensions={extensions}
        onSlashAction={(action) => hostCalls.push("slash:" + action)}
        {...props}
        value={value}
        onChange={(text) => {
          // Only the latest few: the benchmark types hundreds of keys into a 1 MB note.
          if (changes.push(text) > 10) changes.shift();
          if (options.holdAnswers) held.push(text);
          else set(text);
        }}
        onContextMenu={options.contextMenu ? (m) => menus.push(m) : undefined}
      />
    </>
  );
}

let plain: EditorView | null = null;
// The real-Markdown comparison's counts over the files compared since the last reset.
let realTally = new CauseTally();

const editorPage = {
  mount(options: MountOptions) {
    root?.unmount();
    plain?.destroy();
    plain = null;
    changes.length = 0;
    held.length = 0;
    menus.length = 0;
    hostCalls.length = 0;
    root = createRoot(document.getElementById("root")!);
    flushSync(() => root!.render(<Host options={options} />));
  },
  /** A plain CodeMirror editor with the same grammar (or none), for the benchmark's baselines. */
  mountPlain(value: string, grammar = true) {
    root?.unmount();
    root = null;
    plain?.destroy();
    const parent = document.getElementById("root")!;
    plain = new EditorView({
      state: EditorState.create({
        doc: value,
        extensions: [history(), grammar ? stockNoteMarkdown() : [], keymap.of([...defaultKeymap, ...historyKeymap]), EditorView.lineWrapping],
      }),
      parent,
    });
    plain.dom.style.height = "100%";
    plain.focus();
  },
  view: () => plain ?? handle.current!.getView()!,
  /** The editor view a DOM element belongs to (a table cell's editor, say). */
  viewOf: (dom: HTMLElement) => EditorView.findFromDOM(dom),
  handle: () => handle.current!,
  setValue: (v: string) => flushSync(() => setValue(v)),
  answer: () => flushSync(() => setValue(held.shift()!)),
  /** Writes the tables' pending cell edits now, as the draft store asks before a save. */
  flushTables: () => flushTableWrites(editorPage.view()),
  /** Changes props of the mounted editor (its mode, for example). */
  setProps: (p: Partial<MountOptions>) => flushSync(() => setProps(p)),
  text: () => editorPage.view().state.doc.toString(),
  treeLength: () => syntaxTree(editorPage.view().state).length,
  /** Parses up to `pos` at once, as the background parse would in time. */
  parseTo: (pos: number) => {
    const view = editorPage.view();
    ensureSyntaxTree(view.state, Math.min(pos, view.state.doc.length), 20000);
    view.dispatch({});
  },
  /** The note's top-level blocks as the whole parse reads them (lists and quotes as one each). */
  blocks: () => {
    const state = editorPage.view().state;
    const tree = ensureSyntaxTree(state, state.doc.length, 20000) ?? syntaxTree(state);
    const out: { name: string; from: number; to: number }[] = [];
    for (let n = tree.topNode.firstChild; n; n = n.nextSibling) out.push({ name: n.name, from: n.from, to: n.to });
    return out;
  },
  /** Whether the main selection's head stands in code (a code block, its fences, inline code). */
  inCode: () => {
    const state = editorPage.view().state;
    for (let n: { name: string; parent: unknown } | null = syntaxTree(state).resolveInner(state.selection.main.head, -1); n; n = n.parent as typeof n)
      if (/^(FencedCode|CodeBlock|InlineCode)$/.test(n.name)) return true;
    return false;
  },
  /** Whether the caret is drawn at the main selection's head: on a text line of the editor
   *  (not inside a widget), at the height of that line. */
  caretDrawn: () => {
    const view = editorPage.view();
    const head = view.state.selection.main.head;
    const { node } = view.domAtPos(head);
    const line = (node instanceof Element ? node : node.parentElement)?.closest(".cm-line");
    const at = view.coordsAtPos(head);
    if (!line || !at || line.closest(".cm-lp-table-wrap")) return false;
    const box = line.getBoundingClientRect();
    return at.top >= box.top - 1 && at.bottom <= box.bottom + 1;
  },
  /** The completion list's state: "pending" while its source is due to run. */
  completionStatus: () => completionStatus(editorPage.view().state),
  selection: () => {
    const s = editorPage.view().state.selection.main;
    return { anchor: s.anchor, head: s.head };
  },
  changes,
  menus,
  hostCalls,
  formatEvents,
  alerts,
  imageDrawCount,
  iconSvg: (id: string) => findBuiltinIcon(id).svg,
  InsertImageDialog,
  CropDialog,
  /** Real Markdown in the editor against cmark-gfm's `html` of it: mounts `text` with the caret
   *  at its end, off every line that holds text, and counts what differs by cause. */
  realMarkdown: {
    reset: () => void (realTally = new CauseTally()),
    /** The text both sides are given: its HTML blanked out and counted. */
    withoutHtml(file: string, raw: string) {
      const { text, blanked } = withoutHtml(raw);
      if (blanked) realTally.add("html", file, blanked);
      return text;
    },
    async compare(file: string, text: string, html: string) {
      editorPage.mount({ value: text });
      const view = editorPage.view();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
      const reference = referenceTokens(html, document);
      for (const t of reference) realTally.shown += t.length;
      const { tokens, positions } = drawnTokens(view, await drawnText(view), (cause) => realTally.add(cause, file, 1));
      const found = edits(reference, tokens);
      if (!found) return realTally.add("other, hidden", file, 1, "(more than 3000 tokens apart)");
      const inSource = shownInSource(found);
      for (const e of found) {
        const cause = inSource.get(e) ?? keptInWidget(view, positions[e.at], e) ?? causeOf(e.token);
        const near = positions[Math.min(e.side === "added" ? e.at : e.other, positions.length - 1)];
        const where = near === undefined ? "" : `line ${view.state.doc.lineAt(near).number}: `;
        realTally.add(cause !== "other" ? cause : e.side === "removed" ? "other, hidden" : "other, shown", file, e.token.length, where + e.token);
      }
    },
    report: (files: number) => ({
      report: realTally.report(files),
      shown: realTally.shown,
      hidden: realTally.chars("other, hidden"),
      extra: realTally.chars("other, shown"),
      sample: realTally.sample("other, hidden"),
    }),
  },
  /** A PNG of the given size, drawn in two colours so a crop shows. */
  pngDataUrl(width: number, height: number): string {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext("2d")!;
    g.fillStyle = "#2b6cb0";
    g.fillRect(0, 0, width, height);
    g.fillStyle = "#f6ad55";
    g.fillRect(0, Math.round(height * 0.21875), width, Math.round(height * 0.5625));
    return canvas.toDataURL("image/png");
  },
};

declare global {
  interface Window {
    editorPage: typeof editorPage;
  }
}
window.editorPage = editorPage;
