// The note editor: one CodeMirror view with the live preview, the program's key and
// title rules, and an imperative handle for the note page, the toolbar and the menus.
// What it needs from the program comes in as props: `host` (links, images, file addresses,
// pending text; see host.ts) and `extensions`, the constructs that plug in through the
// `previewHooks` and `editorHooks` facets. Both are fixed for the view's life.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef } from "react";
import { ChangeReport } from "./changeReport";
import { DocText, docStringOf, headOf } from "./docText";
import { Annotation, ChangeSet, Compartment, EditorSelection, EditorState, Transaction, type Extension, type Text } from "@codemirror/state";
import { EditorView, dropCursor, keymap, tooltips } from "@codemirror/view";
import { defaultKeymap, history, isolateHistory } from "@codemirror/commands";
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { searchKeymap } from "@codemirror/search";
import { deleteMarkupBackward, insertNewlineContinueMarkupCommand } from "@codemirror/lang-markdown";
import { noteMarkdown } from "./syntax/markdownSyntax";
import { livePreview } from "./preview/livePreview";
import { backspaceEmptyTask, continueQuotedCode, openLineAboveItem, programKeyRules } from "./commands/keyRules";
import {
  blankNoteHint,
  selectAllRule,
  titleLineRule,
  titleMarkSelectionRule,
  titleMetadata,
  titleSelectionRule,
  titleTextStart,
  type TitleMeta,
} from "./titleRules";
import { editorTheme, isDarkAppearance } from "./theme";
import { runFormatCommand } from "./commands/format/runFormatCommand";
import { announceFormatMarks, readFormatMarks } from "./commands/format/marks";
import { activeFormatTarget, setActiveFormatTarget } from "./commands/format/target";
import { insertCalloutBlock, insertImageMarkdown } from "./commands/blocks/insert";
import type { FormatCommand, FormatMarks } from "./commands/format/types";
import { editorHooksOf, type EditorHooks } from "./editorHooks";
import { detachedHost, editorHost, type EditorHost } from "./host";
import { editorCaret } from "./caret";
import type { SlashAction } from "./slash/slashMenu";
import { InsertImageDialog } from "./images/dialogs";
import { editorMouseHandlers } from "./mouse";
import { dispatchInOrder, recordingHistoryKeymap } from "./historySelection";
import { keepUnderlinesApart } from "./commands/underlineGuard";
import { runClipboard, type ClipboardKind } from "./commands/clipboard";
import { flushTableWrites } from "./tables/widget";
import { currentLanguage, editorPhrases, translate } from "./i18n";
import { isInputMethodKey } from "../rules/keys";
import "./editor.css";

export interface NoteEditorProps {
  /** The note's text. Each edit is reported through `onChange` and expected back here; any other
   *  text is a change from outside, taken in without an undo step. */
  value: string;
  /** The whole text after each edit, and its head: its first characters (TEXT_HEAD_LENGTH or
   *  fewer), which an owner may read to check the start of a long note without making the
   *  engine build the whole text into one string. */
  onChange: (text: string, head: string) => void;
  /** The text's size in pixels (15). */
  fontSize?: number;
  /** Shows the Markdown as written, without the live preview. */
  sourceMode?: boolean;
  /** Refuses every edit; the text can still be selected and copied. */
  readOnly?: boolean;
  /** The note's library path: its relative images load from its folder, and dropped images go there. */
  notePath?: string | null;
  /** The library folder's absolute path, from which the note's own images load. */
  libraryRootPath?: string | null;
  /** The hint on line 2 of a note that holds only its title line. */
  placeholder?: string;
  /** What the title line shows beside the title (the time of the last change). */
  titleMeta?: TitleMeta;
  /** A right click, with its place and the text then selected; without it the engine's own menu opens. */
  onContextMenu?: (request: { x: number; y: number; selection: string }) => void;
  /** A slash-menu entry that the host carries out (the image entry opens the image dialog). */
  onSlashAction?: (action: SlashAction) => void;
  /** The program's services: links, images, file addresses, pending text (host.ts). Fixed for the
   *  view's life. */
  host?: Partial<EditorHost>;
  /** The constructs that plug in through the `previewHooks` and `editorHooks` facets. Fixed for
   *  the view's life. */
  extensions?: Extension;
  /** An input method's composition began (true) or ended (false); its text is reported once it
   *  has ended, committed or cancelled. */
  onComposition?: (composing: boolean) => void;
}

export interface NoteEditorHandle {
  focus(): void;
  applyFormat(command: FormatCommand): void;
  insertImage(source: string, notePath: string | null): Promise<void>;
  /** Opens the image dialog over this editor; what it inserts goes into the note (not while
   *  read-only). */
  openImageDialog(): void;
  insertCallout(colour?: string): void;
  getFormatMarks(): FormatMarks;
  getView(): EditorView | null;
  getSelection(): string;
  getCursorPos(): number;
  insertAtCursor(text: string): void;
  replaceSelection(text: string): void;
  selectAll(): void;
  gotoOffset(offset: number): void;
  runClipboard(kind: ClipboardKind): Promise<void>;
}

/** Marks the transaction through which a new `value` from the host is loaded. */
export const externalValue = Annotation.define<boolean>();

const readOnlyFilter = EditorState.transactionFilter.of((tr) => (tr.startState.readOnly && tr.docChanged && !tr.annotation(externalValue) ? [] : tr));

/** The one change that turns `before` into `after`: the part between their common start and
 *  their common end. An open composition outside that part stays open. */
function changeBetween(before: string, after: string): { from: number; to: number; insert: string } {
  const most = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < most && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (suffix < most - prefix && before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)) suffix++;
  return { from: prefix, to: before.length - suffix, insert: after.slice(prefix, after.length - suffix) };
}

/** The selection through that change: a place in the text before or after the changed part keeps
 *  its place in that text (a renamed title leaves the cursor in the body where it was), a place
 *  inside it goes to the new part's end. */
function keptSelection(selection: EditorSelection, { from, to, insert }: { from: number; to: number; insert: string }): EditorSelection {
  const map = (pos: number) => (pos <= from ? pos : pos >= to ? pos - to + from + insert.length : from + insert.length);
  return EditorSelection.create(
    selection.ranges.map((r) => EditorSelection.range(map(r.anchor), map(r.head))),
    selection.mainIndex,
  );
}

function marksOf(view: EditorView | null): FormatMarks {
  const target = activeFormatTarget();
  if (target) return target.getFormatMarks();
  return view ? readFormatMarks(view.state) : {};
}

export const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(props, ref) {
  const { value, fontSize = 15, sourceMode = false, readOnly = false, notePath = null, libraryRootPath = null, titleMeta } = props;
  const parent = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  const shownText = useRef(value);
  // Texts reported that the owner has not answered with yet, oldest first.
  const unanswered = useRef<string[]>([]);
  const report = useRef<ChangeReport | null>(null);
  const docText = useRef<DocText | null>(null);
  // The host's text being loaded into the view.
  const loading = useRef<string | null>(null);
  // An open input-method composition: the document and text when it began, the edits since, and
  // the last text the host gave meanwhile, which waits for its end (a change of the document
  // under the composition would end it, and leave its letters in the text).
  const composition = useRef<{ start: Text; startText: string; changes: ChangeSet; given: string | null } | null>(null);
  const compositionEnd = useRef<ReturnType<typeof setTimeout> | null>(null);
  latest.current = props;
  const hooks = useRef<readonly EditorHooks[]>([]);
  const compartments = useRef({ theme: new Compartment(), preview: new Compartment(), hint: new Compartment(), meta: new Compartment() });

  const configure = () => {
    const p = latest.current;
    const source = !!p.sourceMode;
    return {
      theme: editorTheme(p.fontSize ?? 15, source, isDarkAppearance()),
      preview: source ? [] : [livePreview(p.notePath ?? null, p.libraryRootPath ?? null), ...hooks.current.flatMap((h) => h.previewExtras?.() ?? [])],
      hint: blankNoteHint(p.placeholder ?? ""),
      meta: source ? [] : titleMetadata(p.titleMeta),
    };
  };

  const beginComposition = (view: EditorView) => {
    // The next word's composition right after the last one's end: one composition for the host.
    if (compositionEnd.current !== null) {
      clearTimeout(compositionEnd.current);
      compositionEnd.current = null;
    }
    if (composition.current || !docText.current) return;
    // What was typed before it is text: the host gets it now.
    report.current?.flush();
    report.current?.hold(true);
    const start = view.state.doc;
    composition.current = { start, startText: docText.current.textOf(start), changes: ChangeSet.empty(start.length), given: null };
    latest.current.onComposition?.(true);
  };

  const finishComposition = (view: EditorView) => {
    compositionEnd.current = null;
    const ended = composition.current;
    if (!ended) return;
    composition.current = null;
    report.current?.hold(false);
    if (ended.given !== null && ended.given !== ended.startText && docText.current) {
      // The host's text, given while the composition was open, is changed in under what was
      // composed: the change it makes to the text at the composition's start, moved past the
      // composition's own edits.
      const next = docStringOf(ended.given);
      const change = ChangeSet.of(changeBetween(ended.startText, next), ended.start.length).map(ended.changes);
      shownText.current = ended.given;
      view.dispatch({ changes: change, annotations: [externalValue.of(true), Transaction.addToHistory.of(false)] });
    }
    report.current?.flush();
    latest.current.onComposition?.(false);
  };

  useEffect(() => {
    const c = compartments.current;
    const constructs = props.extensions ?? [];
    hooks.current = editorHooksOf(constructs);
    const conf = configure();
    const isSource = () => !!latest.current.sourceMode;
    const formatKey = (cmd: FormatCommand) => (view: EditorView) => {
      if (!view.state.readOnly) runFormatCommand(view, cmd);
      return true;
    };
    const extensions: Extension[] = [
      currentLanguage() === "zh-CN" ? EditorState.phrases.of(editorPhrases()) : [],
      EditorState.readOnly.of(readOnly),
      EditorView.editable.of(!readOnly),
      // Focusable while not editable, so that its keys (Mod-a from line 2) reach the editor and
      // not the page's own select-all.
      readOnly ? EditorView.contentAttributes.of({ role: "document", "aria-readonly": "true", tabindex: "0" }) : [],
      readOnlyFilter,
      history(),
      dropCursor(),
      editorCaret(readOnly ? 0 : { ...detachedHost, ...props.host }.caretBlinkMs),
      closeBrackets(),
      noteMarkdown(),
      keymap.of([
        { key: "Enter", run: openLineAboveItem },
        { key: "Enter", run: continueQuotedCode },
        { key: "Backspace", run: backspaceEmptyTask },
        { key: "Enter", run: insertNewlineContinueMarkupCommand({ nonTightLists: false }) },
        { key: "Backspace", run: deleteMarkupBackward },
      ]),
      c.theme.of(conf.theme),
      c.preview.of(conf.preview),
      c.hint.of(conf.hint),
      c.meta.of(conf.meta),
      editorHost.of(props.host ?? {}),
      constructs,
      hooks.current.map((h) => h.slashMenu?.((action) => latest.current.onSlashAction?.(action)) ?? []),
      keymap.of([
        { key: "Mod-a", run: (view) => selectAllRule(view, isSource()), preventDefault: true },
        { key: "Mod-b", run: formatKey({ type: "bold" }), preventDefault: true },
        { key: "Mod-i", run: formatKey({ type: "italic" }), preventDefault: true },
        { key: "Mod-u", run: formatKey({ type: "underline" }), preventDefault: true },
        { key: "Mod-Shift-x", run: formatKey({ type: "strike" }), preventDefault: true },
        { key: "Alt-Shift-5", run: formatKey({ type: "strike" }), preventDefault: true },
      ]),
      keymap.of([...programKeyRules(isSource), ...closeBracketsKeymap, ...defaultKeymap, ...recordingHistoryKeymap, ...searchKeymap]),
      EditorView.lineWrapping,
      // Lists (the slash menu's) hang in the document's body: a host may contain the editor's
      // layout, which makes its box the origin of fixed positions, and the list would open that
      // far away from the cursor.
      tooltips({ parent: document.body }),
      EditorState.transactionFilter.of((tr) => (isSource() ? tr : titleSelectionRule(tr))),
      EditorState.transactionFilter.of((tr) => (tr.annotation(externalValue) ? tr : titleLineRule(tr, isSource()))),
      EditorState.transactionFilter.of((tr) => (isSource() ? tr : titleMarkSelectionRule(tr))),
      EditorState.transactionFilter.of((tr) => (isSource() ? tr : keepUnderlinesApart(tr))),
      EditorView.updateListener.of((update) => {
        const text = docText.current;
        for (const tr of update.transactions) {
          if (!tr.docChanged || !text) continue;
          const loaded = tr.annotation(externalValue) ? loading.current : null;
          if (loaded !== null && loaded.length === tr.state.doc.length) text.reset(tr.state.doc, loaded);
          else text.change(tr.changes, tr.startState.doc, tr.state.doc);
        }
        const composing = composition.current;
        if (composing) for (const tr of update.transactions) if (tr.docChanged) composing.changes = composing.changes.compose(tr.changes);
        if (update.transactions.some((tr) => tr.docChanged && !tr.annotation(externalValue))) report.current?.mark();
        if (update.focusChanged && !update.view.hasFocus) report.current?.flush();
        if (update.docChanged || update.selectionSet || update.focusChanged) announceFormatMarks(marksOf(update.view));
      }),
      editorMouseHandlers({
        readOnly,
        onContextMenu: () => latest.current.onContextMenu,
        announce: (view) => announceFormatMarks(marksOf(view)),
      }),
      hooks.current.map((h) => h.dropHandlers?.(() => latest.current.notePath ?? null) ?? []),
      EditorView.domEventObservers({
        compositionstart: (_event, view) => beginComposition(view),
        // The engine's last change of the composition reaches the document just after its end.
        compositionend: (_event, view) => {
          if (compositionEnd.current !== null) clearTimeout(compositionEnd.current);
          compositionEnd.current = setTimeout(() => finishComposition(view), 0);
        },
      }),
    ];
    const shown = docStringOf(value);
    const created = EditorState.create({ doc: shown, extensions });
    // The cursor starts where the title's text does, not before its hidden mark.
    const view = new EditorView({
      state: sourceMode ? created : created.update({ selection: EditorSelection.cursor(titleTextStart(created.doc)) }).state,
      parent: parent.current!,
      dispatchTransactions: dispatchInOrder,
    });
    viewRef.current = view;
    docText.current = new DocText(view.state.doc, shown);
    const changes = new ChangeReport(() => {
      const text = docText.current!.textOf(view.state.doc);
      shownText.current = text;
      if (text !== latest.current.value) {
        if (unanswered.current.push(text) > 8) unanswered.current.shift();
        latest.current.onChange(text, headOf(view.state.doc));
      }
    });
    report.current = changes;
    // A key an input method takes in a panel's field (the search panel's) is the composition's:
    // an Escape that cancels it must not close the panel as well.
    const keepInputMethodKeys = (e: KeyboardEvent) => {
      if (isInputMethodKey(e) && !view.contentDOM.contains(e.target as Node)) e.stopPropagation();
    };
    view.dom.addEventListener("keydown", keepInputMethodKeys, true);
    // A table cell's edit waits a moment for its write: whoever needs the text gets it too.
    const unregister = view.state.facet(editorHost).addPendingEdits(() => {
      flushTableWrites(view);
      changes.flush();
    });
    return () => {
      view.dom.removeEventListener("keydown", keepInputMethodKeys, true);
      if (compositionEnd.current !== null) clearTimeout(compositionEnd.current);
      composition.current = null;
      changes.hold(false);
      unregister();
      flushTableWrites(view);
      changes.flush();
      report.current = null;
      docText.current = null;
      view.destroy();
      viewRef.current = null;
    };
    // The view lives as long as the component; modes and phrases are fixed for its life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    // The owner answers every report in turn, and an answer may come only after a newer
    // report (a busy page runs the effect late): an older text of our own is no new value.
    // An edit since waits for its own report, which runs after the frame that draws it.
    const answered = unanswered.current.indexOf(value);
    if (answered >= 0) {
      unanswered.current.splice(0, answered + 1);
      return;
    }
    if (composition.current) {
      composition.current.given = value;
      return;
    }
    // An edit not yet reported is newer than the value given: report it, and the owner
    // answers with that text.
    if (report.current?.flush()) return;
    // The text just reported comes back as the same string: no need to compare a long note.
    if (value === shownText.current) return;
    // A text from elsewhere (the disk, a rename, a restore, the title rule): every report before
    // it is answered by it, and a later text equal to one of them is new again.
    unanswered.current = [];
    shownText.current = value;
    const before = docText.current?.textOf(view.state.doc) ?? view.state.doc.toString();
    const next = docStringOf(value);
    if (next === before) return;
    loading.current = next;
    try {
      // Not an edit of the user's: undo and redo pass over it, and it keeps their steps.
      const change = changeBetween(before, next);
      view.dispatch({
        changes: change,
        selection: keptSelection(view.state.selection, change),
        annotations: [externalValue.of(true), Transaction.addToHistory.of(false), isolateHistory.of("full")],
      });
    } finally {
      loading.current = null;
    }
  }, [value]);

  const firstRender = useRef(true);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    const view = viewRef.current;
    if (!view) return;
    const c = compartments.current;
    const conf = configure();
    view.dispatch({
      effects: [c.theme.reconfigure(conf.theme), c.preview.reconfigure(conf.preview), c.hint.reconfigure(conf.hint), c.meta.reconfigure(conf.meta)],
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fontSize, libraryRootPath, notePath, sourceMode]);

  // The appearance can change while a note is open: the syntax colours follow it.
  useEffect(() => {
    let dark = isDarkAppearance();
    const follow = () => {
      const next = isDarkAppearance();
      if (next === dark) return;
      dark = next;
      const view = viewRef.current;
      if (view) view.dispatch({ effects: compartments.current.theme.reconfigure(configure().theme) });
    };
    const observer = new MutationObserver(follow);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    const query = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;
    query?.addEventListener("change", follow);
    return () => {
      observer.disconnect();
      query?.removeEventListener("change", follow);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The title's time changes with every save: it redraws only the title's line, not the preview.
  // An equal label handed in anew changes nothing (each reconfiguration makes the view compare
  // every decoration of the note).
  const firstMeta = useRef(true);
  useEffect(() => {
    if (firstMeta.current) {
      firstMeta.current = false;
      return;
    }
    const view = viewRef.current;
    if (view) view.dispatch({ effects: compartments.current.meta.reconfigure(configure().meta) });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [titleMeta?.timeLabel]);

  useImperativeHandle(ref, (): NoteEditorHandle => {
    const withView = <T,>(fallback: T, run: (view: EditorView) => T): T => {
      const view = viewRef.current;
      return view ? run(view) : fallback;
    };
    const replace = (text: string) =>
      withView(undefined, (view) => {
        const { from, to } = view.state.selection.main;
        view.dispatch({
          changes: { from, to, insert: text },
          selection: EditorSelection.single(from + text.length),
          scrollIntoView: true,
          userEvent: "input",
        });
        view.focus();
      });
    return {
      focus: () => withView(undefined, (v) => v.focus()),
      applyFormat: (command) =>
        withView(undefined, (view) => {
          const target = activeFormatTarget();
          if (target) {
            target.applyFormat(command);
            announceFormatMarks(target.getFormatMarks());
          } else {
            runFormatCommand(view, command);
            announceFormatMarks(readFormatMarks(view.state));
          }
        }),
      insertImage: (source, path) => withView(Promise.resolve(), (view) => insertImageMarkdown(view, source, translate("图片"), path)),
      openImageDialog: () =>
        withView(undefined, (view) => {
          if (view.state.readOnly) return;
          InsertImageDialog((source) => insertImageMarkdown(view, source, translate("图片"), latest.current.notePath ?? null), {
            pickImage: view.state.facet(editorHost).pickImage,
          });
        }),
      insertCallout: (colour) => withView(undefined, (view) => insertCalloutBlock(view, colour)),
      getFormatMarks: () => marksOf(viewRef.current),
      getView: () => viewRef.current,
      getSelection: () => withView("", (v) => v.state.sliceDoc(v.state.selection.main.from, v.state.selection.main.to)),
      getCursorPos: () => withView(0, (v) => v.state.selection.main.head),
      insertAtCursor: replace,
      replaceSelection: replace,
      selectAll: () => withView(undefined, (v) => void selectAllRule(v, !!latest.current.sourceMode)),
      gotoOffset: (offset) =>
        withView(undefined, (view) => {
          const pos = Math.max(0, Math.min(view.state.doc.length, Math.trunc(offset)));
          view.dispatch({
            selection: EditorSelection.single(pos),
            effects: EditorView.scrollIntoView(pos, { y: "start", yMargin: 48 }),
          });
          view.focus();
        }),
      runClipboard: (kind) => withView(Promise.resolve(), (view) => runClipboard(view, kind)),
    };
  }, []);

  const className = "jq-cm-editor" + (sourceMode ? " is-source" : "") + (readOnly ? " is-reading" : "");
  // The owner draws this again for every text it answers; the same element leaves the editor's
  // node alone, and React then skips its commit work, which reads the selection across the
  // whole DOM of the focused note (a drawn table included) before every commit.
  return useMemo(() => <div ref={parent} className={className} />, [className]);
});

export { setActiveFormatTarget };
