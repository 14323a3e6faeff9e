// The page of one note, in the main pane or a split pane. It lives as long as its note is shown:
// a rename or a move only gives it the note's new path, and the editor lives on. Line 1 is the
// note's title: a note without one gets it when the page becomes active (and nothing else of a
// note's text changes by opening it), and a title the user changes renames the note 900 ms after
// the last change. Every edit is staged in the window's drafts and saved 600 ms
// after the last one, when the page is next idle (never while the note reports a conflict).
//
// The main pane shows the store's loaded note (`noteDraft` while `notePath` is this path); a
// split pane reads and keeps its own text. Both follow the draft entry of the note.
//
// A keystroke draws only the editor's own element, which answers the editor with the text it
// reported: the page keeps its text in a ref and draws again only for a text from elsewhere
// (loading, the disk, a rename, a restore), a change of line 1's title or of the save state.
import { forwardRef, useCallback, useEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Ellipsis, ListTree } from "lucide-react";
import {
  NoteEditor,
  calloutsAndAlignment,
  codeBlocksAndMath,
  editorHooks,
  headingTracker,
  imageConstruct,
  slashMenu,
  tableConstruct,
  type HeadingSpan,
  type NoteEditorHandle,
  type NoteEditorProps,
} from "../../editor";
import type { Text } from "@codemirror/state";
import { findNotebook, type AppState } from "../../app/AppStore";
import type { HeldRename } from "../../app/pendingRenames";
import { useEditorHost, useNoteActions, useServices, type NotePageProps } from "../../app/context";
import { useEditorPrefs } from "../../app/appearance";
import { browserStorage, readKey, writeKey } from "../../app/preferences";
import { lineStartOffset, REVEAL_SEARCH_EVENT } from "../../app/reveal";
import { ContextMenu, type ContextMenuItem } from "../../components/ContextMenu";
import { translate, translateError } from "../../i18n/translate";
import { noteNameRefusal } from "../../rules/names";
import { lastSegment } from "../../rules/paths";
import { ensureTitleLine, keepsTitleLine, titleFromText, titledOnOpen } from "../../rules/titles";
import type { DraftEntry } from "../../drafts/DraftStore";
import { HistoryPanel } from "./HistoryPanel";
import { Outline } from "./Outline";
import { outlineHeadings, parseOutlineWidth, parseToolbarOpen, OUTLINE_WIDTH_KEY, TOOLBAR_OPEN_KEY } from "./outline";
import { StatusBar, formatClock, type SaveStatus } from "./StatusBar";
import { useLanguage } from "../../i18n/useLanguage";
import { contextMenuItems, noteMenuItems, type InsertKind, type NoteMode } from "./menus";
import "./note.css";

const AUTOSAVE_MS = 600;
const RENAME_MS = 900;
const CONFLICT_MARK = "CONFLICT:";

/** The last read found the note gone (a relocated entry keeps the flag but not the error). */
const isGone = (entry: Readonly<DraftEntry>) => entry.missing === true && entry.error !== undefined;

/** How the note is gone while the page shows it: its file is missing (the draft keeps taking
 *  the typing: the file may be back in a moment, or the draft become a copy), or its draft left
 *  the store (discarded, or dismissed as gone) and typing would reach nothing. */
type Gone = "missing" | "dropped" | null;

/** Autosave waits while the draft cannot be written: a conflict, or the note's file missing. */
const autosaveWaits = (entry: Readonly<DraftEntry>) => entry.error?.includes(CONFLICT_MARK) === true || isGone(entry);

function statusOf(entry: Readonly<DraftEntry>): SaveStatus {
  if (entry.error !== undefined) return "error";
  if (entry.saving) return "saving";
  return entry.draft !== entry.base ? "dirty" : "saved";
}

/** The second, as the status bar and the title show it. */
const nowSecond = () => Math.floor(Date.now() / 1000) * 1000;

const mainTextOf = (s: AppState, path: string) => (s.notePath === path ? s.noteDraft : null);

const listsNote = (notebooks: AppState["notebooks"], path: string) =>
  findNotebook(notebooks, path.slice(0, path.lastIndexOf("/")))?.notes.some((n) => n.id === path) ?? false;

interface TextSource {
  subscribe(listener: () => void): () => void;
  get(): string;
}

/** The note editor, drawn again with every text the page takes: the editor learns that the page
 *  has its report, and a text from elsewhere reaches it. Only this draws on a keystroke. */
const PageEditor = forwardRef<NoteEditorHandle, Omit<NoteEditorProps, "value"> & { source: TextSource }>(function PageEditor({ source, ...props }, ref) {
  const value = useSyncExternalStore(source.subscribe, source.get);
  return <NoteEditor ref={ref} value={value} {...props} />;
});

type Menu = { x: number; y: number } | null;

export default function NotePage({ path, detached }: NotePageProps) {
  const { store, prefs, dialogs, slots } = useServices();
  const actions = useNoteActions();
  const host = useEditorHost();
  const { fontSize: editorFontSize, pageBackground } = useEditorPrefs(prefs);
  const name = lastSegment(path);
  const language = useLanguage();
  // The note's path now: a rename or a move sets it before the store's listeners run, which the
  // page's callbacks are among; `path` follows at the next drawing.
  const pathRef = useRef(path);

  // ---- the text ---------------------------------------------------------------------------
  // The text now (null until there is one), and the last text the editor reported.
  const current = useRef<string | null>(null);
  const first = useRef(true);
  if (first.current) {
    first.current = false;
    if (!detached) current.current = mainTextOf(store.getState(), path);
  }
  const fromEditor = useRef<string | null>(null);
  // Main pane: the text handed to the store that its loaded note does not hold yet.
  const staging = useRef<string | null>(null);
  const [active, setActive] = useState(current.current !== null);
  // The title of the text shown, and the one the user typed into line 1 (null until the user
  // edits line 1, and again after line 1 changed elsewhere): only the user's edit renames the
  // note, a title changed by another program is shown as it is.
  const title = useRef<string | null>(current.current === null ? null : titleFromText(current.current));
  const [typedTitle, setTypedTitle] = useState<string | null>(null);
  // The last text the page staged from the editor, and its head when that text is the editor's
  // own: its title is read from the head, as the whole text of a long note is not built into one
  // string on every key.
  const typed = useRef<string | null>(null);
  const typedHead = useRef<string | null>(null);
  const [composing, setComposing] = useState(false);
  const [drawn, redraw] = useReducer((n: number) => n + 1, 0);
  const [loadError, setLoadError] = useState<string | null>(null);
  // The note is gone while the page shows it; the page and the status bar say so.
  const [gone, setGone] = useState<Gone>(null);
  const [unsaved, setUnsaved] = useState(false);

  const [status, setStatus] = useState<SaveStatus>("saved");
  const [lastSaved, setLastSaved] = useState(nowSecond);
  const [root, setRoot] = useState<string | null>(() => actions.cachedRoot());

  const editor = useRef<NoteEditorHandle | null>(null);
  const renaming = useRef(false);
  const restartAutosave = useRef(() => {});

  const textListeners = useRef(new Set<() => void>());
  const source = useMemo<TextSource>(
    () => ({
      subscribe: (listener) => {
        textListeners.current.add(listener);
        return () => void textListeners.current.delete(listener);
      },
      get: () => current.current ?? "",
    }),
    [],
  );

  const took = useCallback((next: string | null) => {
    if (next === current.current) return;
    current.current = next;
    setActive(next !== null);
    const nextTitle = next === null ? null : titleFromText(next === typed.current && typedHead.current !== null ? typedHead.current : next);
    if (nextTitle !== title.current) {
      title.current = nextTitle;
      setTypedTitle(next !== null && next === typed.current ? nextTitle : null);
    }
    if (next !== fromEditor.current) redraw();
    for (const listener of [...textListeners.current]) listener();
    restartAutosave.current();
  }, []);

  const show = useCallback(
    (next: string) => {
      if (detached) {
        actions.stage(pathRef.current, next);
        took(next);
      } else {
        staging.current = next;
        void store.setDraft(next).finally(() => {
          if (staging.current === next) staging.current = null;
        });
      }
    },
    [actions, detached, store, took],
  );

  // The main pane follows the store's loaded note.
  useEffect(() => {
    if (detached) return;
    const follow = () => took(mainTextOf(store.getState(), pathRef.current));
    follow();
    return store.subscribe(follow);
  }, [detached, store, took]);

  useEffect(() => {
    let live = true;
    actions.libraryRoot().then(
      (r) => live && setRoot(r),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [actions]);

  useEffect(() => {
    if (!detached) return;
    let live = true;
    actions.open(pathRef.current).then(
      (t) => {
        if (!live) return;
        const shown = titledOnOpen(t, lastSegment(pathRef.current));
        if (shown !== t) actions.stage(pathRef.current, shown);
        took(shown);
      },
      (e) => live && setLoadError(translateError(e)),
    );
    return () => {
      live = false;
    };
    // Once for the page: a rename or a move keeps its text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [actions, detached, took]);

  // The note's draft entry is the truth: its text is shown, and its state becomes the status.
  // An entry that a rename or a move took to another path lives on there, and this page follows
  // it as soon as the store retargets its pages: till then it stays as it is.
  const seenEntry = useRef<Readonly<DraftEntry> | null>(null);
  const autosaveWaited = useRef(false);
  const syncEntry = useRef(() => {});
  useEffect(() => {
    const sync = () => {
      const path = pathRef.current;
      const entry = actions.entry(path);
      const seen = seenEntry.current;
      const movedOn = !entry && seen !== null && seen.path !== path && actions.entry(seen.path) === seen;
      if (!movedOn) setGone(entry ? (isGone(entry) ? "missing" : null) : current.current !== null ? "dropped" : null);
      if (!entry) return;
      seenEntry.current = entry;
      setUnsaved(entry.draft !== entry.base);
      // A draft typed while its file was missing, whose file is back as it was: saved now.
      const waits = autosaveWaits(entry);
      if (autosaveWaited.current && !waits) restartAutosave.current();
      autosaveWaited.current = waits;
      if (detached) {
        if (current.current !== null) took(entry.draft);
      } else {
        // A text on its way to the store already is left to arrive; any other is the note's now,
        // even one the editor showed before (a note reverted on disk and then restored).
        const s = store.getState();
        if (s.notePath === path && s.noteDraft !== entry.draft && entry.draft !== staging.current) void store.setDraft(entry.draft);
      }
      const next = statusOf(entry);
      setStatus(next);
      if (next === "saved") setLastSaved(nowSecond());
    };
    syncEntry.current = sync;
    sync();
    return actions.subscribe(sync);
  }, [actions, detached, store, took]);

  // A rename or a move of the note: the page follows it, with its editor.
  useEffect(
    () =>
      store.notePages.register(
        () => pathRef.current,
        (to) => {
          pathRef.current = to;
          syncEntry.current();
        },
      ),
    [store],
  );

  // A note whose draft left the store comes back (restored from the trash, here or in another
  // window): the page takes it up again, from the disk, once the tree lists it.
  useEffect(() => {
    if (gone !== "dropped") return;
    let asked = false;
    const takeUp = () => {
      if (asked || !listsNote(store.getState().notebooks, path)) return;
      asked = true;
      actions.open(path).catch(() => {
        asked = false;
      });
    };
    takeUp();
    return store.subscribe(takeUp);
  }, [actions, gone, path, store]);

  // A note without a title line gets one when the page becomes active; nothing else of its text
  // changes, so opening a note writes nothing unless it gains a title.
  useEffect(() => {
    if (!active || current.current === null) return;
    const titled = titledOnOpen(current.current, lastSegment(pathRef.current));
    if (titled !== current.current) show(titled);
    // Only on becoming active: later edits keep what the user typed in line 1.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  const onChange = useCallback(
    (next: string, head?: string) => {
      if (current.current === null) return;
      fromEditor.current = next;
      const kept = head !== undefined && keepsTitleLine(head);
      const shown = kept ? next : ensureTitleLine(next, lastSegment(pathRef.current));
      typed.current = shown;
      typedHead.current = kept ? head : null;
      show(shown);
    },
    [show],
  );

  // Autosave, 600 ms after the last edit, once the page is idle: writing a long note over the
  // bridge takes a while, and must not hold up a key.
  useEffect(() => {
    if (!active) return;
    let cancel = () => {};
    const restart = () => {
      cancel();
      cancel = () => {};
      const path = pathRef.current;
      const entry = actions.entry(path);
      if (!entry || entry.draft === entry.base || autosaveWaits(entry)) return;
      let stopSave = () => {};
      const timer = window.setTimeout(() => {
        stopSave = actions.saveWhenIdle(path, () => setStatus("error"));
      }, AUTOSAVE_MS);
      cancel = () => {
        window.clearTimeout(timer);
        stopSave();
      };
    };
    restartAutosave.current = restart;
    restart();
    return () => {
      restartAutosave.current = () => {};
      cancel();
    };
  }, [actions, active, path]);

  // Rename by title, 900 ms after the user last changed line 1 to a title other than the note's
  // name. The rename is held in the store meanwhile, so closing the page or the window still
  // sends it (after saving the text), and only once. A note renamed or moved meanwhile took its
  // draft along, and keeps the name it got. While an input method composes, its letters are not
  // the title yet: the count starts when the composition ends. A title that cannot be a name
  // is kept as typed, and the banner says why the note keeps its name.
  const heldTitle = useRef<HeldRename | null>(null);
  useEffect(() => {
    if (heldTitle.current) store.renames.drop(heldTitle.current);
    heldTitle.current = null;
    const wanted = typedTitle;
    if (!active || wanted === null || wanted === name) return;
    const refusal = noteNameRefusal(wanted);
    if (refusal !== null) {
      if (composing) return;
      const timer = window.setTimeout(() => store.reportError(refusal), RENAME_MS);
      return () => window.clearTimeout(timer);
    }
    // A failed rename is in the banner already.
    const held = store.renames.hold(async () => {
      if (actions.entry(path)) await store.renameNote(path, wanted);
    });
    heldTitle.current = held;
    if (composing) return;
    const timer = window.setTimeout(async () => {
      // The note took another path meanwhile (this page follows at its next drawing).
      if (renaming.current || pathRef.current !== path) return;
      renaming.current = true;
      try {
        try {
          if (detached) await actions.saveText(path, current.current ?? "");
          else await store.saveDraft();
        } catch (e) {
          store.reportError(e);
          return;
        }
        await store.renames.start(held);
      } finally {
        renaming.current = false;
      }
    }, RENAME_MS);
    return () => window.clearTimeout(timer);
  }, [actions, active, composing, detached, name, path, store, typedTitle]);
  // A page closed inside that delay (its tab closed or left): the navigation that closed it saved
  // the typed title already.
  useEffect(
    () => () => {
      if (heldTitle.current) void store.renames.start(heldTitle.current);
    },
    [store],
  );

  // Reveal from search: the pending hit of this note, taken once.
  const reveal = useCallback(() => {
    if (current.current === null) return;
    const hit = store.reveal.take(pathRef.current);
    if (!hit) return;
    const offset = lineStartOffset(current.current, hit.line);
    requestAnimationFrame(() => editor.current?.gotoOffset(offset));
  }, [store]);
  useEffect(reveal, [reveal, active, drawn]);
  useEffect(() => {
    window.addEventListener(REVEAL_SEARCH_EVENT, reveal);
    return () => window.removeEventListener(REVEAL_SEARCH_EVENT, reveal);
  }, [reveal]);

  // ---- modes, panels and menus ------------------------------------------------------------
  const [mode, setMode] = useState<NoteMode>("live");
  const [outlineOpen, setOutlineOpen] = useState(false);
  const [outlineWidth, setOutlineWidth] = useState(() => parseOutlineWidth(readKey(browserStorage(), OUTLINE_WIDTH_KEY)));
  const [toolbarOpen, setToolbarOpen] = useState(() => parseToolbarOpen(readKey(browserStorage(), TOOLBAR_OPEN_KEY)));
  const [historyOpen, setHistoryOpen] = useState(false);
  const [noteMenu, setNoteMenu] = useState<Menu>(null);
  const [outlineMenu, setOutlineMenu] = useState<Menu>(null);
  const [editorMenu, setEditorMenu] = useState<(Menu & { selection: string }) | null>(null);
  // The idle parse's latest headings; the page draws them only while the outline is open.
  const spans = useRef<{ headings: HeadingSpan[]; doc: Text } | null>(null);
  const [spansVersion, setSpansVersion] = useState(0);
  const outlineShown = useRef(outlineOpen);
  outlineShown.current = outlineOpen;

  const changeOutlineWidth = useCallback((width: number) => {
    setOutlineWidth(width);
    writeKey(browserStorage(), OUTLINE_WIDTH_KEY, String(width));
  }, []);
  const showToolbar = useCallback((open: boolean) => {
    setToolbarOpen(open);
    writeKey(browserStorage(), TOOLBAR_OPEN_KEY, open ? "1" : "0");
  }, []);

  const gotoOffset = useCallback((offset: number) => editor.current?.gotoOffset(offset), []);
  const closeOutline = useCallback(() => setOutlineOpen(false), []);
  const openOutlineMenu = useCallback((x: number, y: number) => setOutlineMenu({ x, y }), []);

  const headings = useMemo(() => {
    const found = spans.current;
    return found && outlineOpen ? outlineHeadings(found.headings, (from, to) => found.doc.sliceString(from, to)) : [];
    // spansVersion stands for the ref's content.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [spansVersion, outlineOpen]);

  // What the page's editors get: the constructs, and for the main editor the slash menu and the
  // outline's idle parse of the whole text.
  const constructs = useMemo(
    () => [
      imageConstruct({ alert: (message) => void dialogs.alert(message, translate("插入图片")) }),
      tableConstruct(),
      codeBlocksAndMath(),
      calloutsAndAlignment(),
    ],
    [dialogs],
  );
  const editorExtensions = useMemo(
    () => [
      constructs,
      editorHooks.of({ slashMenu }),
      headingTracker((found, doc) => {
        spans.current = { headings: found, doc };
        if (outlineShown.current) setSpansVersion((v) => v + 1);
      }),
    ],
    [constructs],
  );

  const runInsert = useCallback((kind: InsertKind | string) => {
    const ed = editor.current;
    if (!ed) return;
    if (kind === "image" || kind === "image-local" || kind === "image-url") ed.openImageDialog();
    else if (kind === "callout") ed.insertCallout();
    else ed.applyFormat({ type: "insert", kind });
  }, []);
  // The slash menu's entry runs after the key that chose it.
  const onSlashAction = useCallback((kind: string) => void window.setTimeout(() => runInsert(kind), 0), [runInsert]);

  const restore = useCallback((id: string) => actions.restoreVersion(pathRef.current, id, onChange).then(() => setHistoryOpen(false)), [actions, onChange]);

  const transfer = slots.useNoteTransfer(path);

  const toggles = {
    mode,
    outlineOpen,
    historyOpen,
    toggleOutline: () => setOutlineOpen((o) => !o),
    toggleReading: () => setMode((m) => (m === "reading" ? "live" : "reading")),
    toggleSource: () => setMode((m) => (m === "source" ? "live" : "source")),
    toggleHistory: () => setHistoryOpen((o) => !o),
  };
  const noteItems = (): ContextMenuItem[] =>
    noteMenuItems(toggles, {
      busy: transfer.busy,
      canExportPdf: actions.canExportPdf(),
      run: (kind) => transfer.run(kind),
    });

  const trailing: ReactNode = (
    <>
      <button
        type="button"
        className={"jq-title-toggle" + (outlineOpen ? " is-active" : "")}
        title={translate(outlineOpen ? "收起标题大纲" : "标题大纲")}
        aria-label={translate(outlineOpen ? "收起标题大纲" : "标题大纲")}
        aria-pressed={outlineOpen}
        onClick={toggles.toggleOutline}
      >
        <ListTree size={16} />
      </button>
      <button
        type="button"
        className={"jq-title-toggle" + (mode !== "live" ? " is-active" : "")}
        title={translate("更多")}
        aria-label={translate("更多")}
        aria-haspopup="menu"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setEditorMenu(null);
          setNoteMenu({ x: r.right - 8, y: r.bottom + 4 });
        }}
      >
        <Ellipsis size={16} />
      </button>
    </>
  );

  const Toolbar = slots.formatToolbar;
  const Reveal = slots.formatToolbarReveal;
  let bar: ReactNode;
  if (mode !== "reading" && toolbarOpen) {
    bar = (
      <Toolbar
        editor={() => editor.current}
        notePath={path}
        historyOpen={historyOpen}
        onToggleHistory={toggles.toggleHistory}
        trailing={trailing}
        onHide={() => showToolbar(false)}
      />
    );
  } else if (mode !== "reading") {
    bar = <Reveal trailing={trailing} onShow={() => showToolbar(true)} />;
  } else {
    // Reading mode: the trailing buttons only.
    bar = (
      <div className="jq-md-tb jq-md-tb--reveal">
        <div className="jq-md-tb__tools" />
        <div className="jq-md-tb__trail">{trailing}</div>
      </div>
    );
  }

  const fontSize = Math.max(15, editorFontSize);
  const titleLabel = translate("最近修改 {0}", formatClock(lastSaved, language));
  const titleMeta = useMemo(() => ({ timeLabel: titleLabel }), [titleLabel]);

  let body: ReactNode = null;
  if (loadError !== null) {
    body = (
      <p className="jq-note__load-error" role="alert">
        {loadError}
      </p>
    );
  } else if (active) {
    body = (
      <PageEditor
        key={mode === "reading" || gone === "dropped" ? "reading" : "editing"}
        ref={editor}
        source={source}
        onChange={onChange}
        readOnly={mode === "reading" || gone === "dropped"}
        sourceMode={mode === "source"}
        fontSize={fontSize}
        notePath={path}
        libraryRootPath={root}
        titleMeta={titleMeta}
        placeholder={translate("输入 / 插入内容")}
        onContextMenu={({ x, y, selection }) => {
          setNoteMenu(null);
          setEditorMenu({ x, y, selection });
        }}
        onSlashAction={onSlashAction}
        onComposition={setComposing}
        host={host}
        extensions={editorExtensions}
      />
    );
  }

  return (
    <div className="jq-note-shell">
      <div className="jq-note-shell__row">
        <div className="jq-note" style={pageBackground ? { background: pageBackground } : undefined}>
          {bar}
          {(transfer.busy || transfer.message !== null || transfer.error !== null) && (
            <div className="jq-note-transfer" role={transfer.error !== null ? "alert" : "status"}>
              {transfer.error ?? (transfer.busy ? translate("处理中…") : transfer.message)}
            </div>
          )}
          {gone === "dropped" && (
            <div className="jq-note-gone" role="alert">
              {translate("原笔记已不存在（文件已删除或已移到回收站），此页面不再接受输入。")}
            </div>
          )}
          {gone === "missing" && (
            <div className="jq-note-gone" role="alert">
              {translate("原笔记已不存在（文件已删除或已移到回收站）。输入仍保留在草稿中，可另存为副本。")}
              {unsaved && (
                <button type="button" className="jq-note-gone__copy" onClick={() => void store.saveDraftCopy(path).catch(store.reportError)}>
                  {translate("将草稿另存为副本")}
                </button>
              )}
            </div>
          )}
          <div className="jq-note__body">
            {outlineOpen && (
              <Outline
                headings={headings}
                width={outlineWidth}
                onWidth={changeOutlineWidth}
                onGoto={gotoOffset}
                onClose={closeOutline}
                onMenu={openOutlineMenu}
              />
            )}
            <div className="jq-note__content">
              <div className="jq-note__editor-box">{body}</div>
            </div>
            {historyOpen && (
              <HistoryPanel
                path={path}
                actions={actions}
                onRestore={restore}
                onClose={() => setHistoryOpen(false)}
                fontSize={fontSize}
                libraryRootPath={root}
                host={host}
                extensions={constructs}
              />
            )}
          </div>
          <StatusBar path={path} status={gone !== null ? "gone" : status} lastSaved={lastSaved} />
        </div>
      </div>
      {noteMenu && <ContextMenu x={noteMenu.x} y={noteMenu.y} items={noteItems()} onClose={() => setNoteMenu(null)} />}
      {outlineMenu && (
        <ContextMenu
          x={outlineMenu.x}
          y={outlineMenu.y}
          items={[{ id: "close-outline", label: translate("关闭标题大纲"), onSelect: () => setOutlineOpen(false) }]}
          onClose={() => setOutlineMenu(null)}
        />
      )}
      {editorMenu && (
        <ContextMenu
          x={editorMenu.x}
          y={editorMenu.y}
          items={contextMenuItems(toggles, editorMenu.selection, {
            insert: runInsert,
            clipboard: (kind) => void editor.current?.runClipboard(kind),
          })}
          onClose={() => setEditorMenu(null)}
        />
      )}
    </div>
  );
}
