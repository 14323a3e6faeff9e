// BackendApi: every command the page sends goes through here; main.tsx makes the page's one,
// over the window's DraftStore, and hands it down. Wrappers never catch a failure:
// the caller shows translateError of the back end's text in its own place. Wrappers that move,
// trash or export notes save the window's drafts first and change the drafts only after the
// command succeeded (flush, command, then relocate or forget). A draft that waits for the user
// (its note gone, or in conflict) holds up a rename, move or trash only of its own note (which
// would take it along or drop it), and a transfer, which should hold every draft.
import { translate } from "../i18n/translate";
import type { DraftStore, DraftTransport } from "../drafts/DraftStore";
import type { DraftJournal } from "../drafts/journal";
import { localStore, mirrorKey, removeOrphan, restoreFromJournal, scanOrphans, type OrphanDraft } from "../drafts/mirror";
import { mergeDraftHits } from "../drafts/search";
import * as bridge from "./bridge";
import { ParsedAnswers } from "./listing";
import { isValidNoteName, isWindowsSafeName } from "../rules/names";
import { fileUrlToPath, lastSegment, resolveNoteFilePath } from "../rules/paths";
import { canExportPdf, detectPlatform, revealLabel } from "../rules/platform";
import { ensureTitleLine, replaceTitleKeepingWrapper, setTitleLine, stripTitleWrappers, titleFromText } from "../rules/titles";
import type { ListingChanges, NotebookNode, NoteVersionInfo, PathChange, SearchHit, TransferOperation, TransferResult, TrashItem } from "../records/backend";

/** The open notes' texts, read again on every check: the shell and the page hold each note's
 *  large answer, and an unchanged one comes back as the very string parsed before, without being
 *  sent or parsed again. */
export function heldNoteReads(shellBridge: Pick<typeof bridge, "invokeText" | "releaseText">) {
  const answers = new ParsedAnswers<string, string>();
  return {
    read: (path: string) => answers.read(path, () => shellBridge.invokeText("read_note", { path })),
    /** Lets go of every note but these, here and in the shell. */
    keepOnly(paths: Iterable<string>): void {
      for (const path of answers.keepOnly(new Set(paths))) shellBridge.releaseText("read_note", { path });
    },
  };
}

type NoteReads = ReturnType<typeof heldNoteReads>;

/** How the draft store reads and writes a note's text. */
export function noteTextTransport(invoke: typeof bridge.invoke, reads?: NoteReads): DraftTransport {
  return {
    read: reads ? reads.read : (path) => invoke<string>("read_note", { path }),
    write: (path, content, expectedContent) => invoke("write_note", { path, content, expectedContent }),
  };
}

export function createBackendApi(drafts: DraftStore, shellBridge: typeof bridge, journal: DraftJournal, noteReads?: NoteReads) {
  const { invoke } = shellBridge;
  let cachedRoot: string | null = null;

  async function libraryRootPath(): Promise<string> {
    cachedRoot = await invoke<string>("library_root_path");
    return cachedRoot;
  }

  async function runPathCommand(command: string, args: { path: string } & Record<string, unknown>): Promise<string> {
    await drafts.flushSavable(args.path);
    const change = await invoke<PathChange>(command, args);
    await drafts.relocate(change);
    return change.to;
  }

  async function saveNoteText(path: string, text: string): Promise<void> {
    await drafts.open(path);
    drafts.stage(path, text);
    await drafts.save(path);
  }

  async function copyDraft(path: string, titleKey: string, content: string): Promise<string> {
    return invoke<string>("copy_note_draft", { path, title: translate(titleKey, lastSegment(path)), content });
  }

  return {
    invoke,
    insideShell: shellBridge.insideShell,
    currentWindowLabel: shellBridge.currentWindowLabel,
    caretBlinkMs: shellBridge.caretBlinkMs,
    collectGarbageWhenIdle: shellBridge.collectGarbageWhenIdle,
    listenBackendEvent: shellBridge.listenBackendEvent,
    toLocalFileUrl: shellBridge.toLocalFileUrl,
    dialogs: shellBridge.dialogs,
    openExternal: shellBridge.openExternal,
    windows: shellBridge.windows,
    drafts,
    runPathCommand,

    // Page services, reachable beside the wrappers.
    detectPlatform,
    canExportPdf: () => canExportPdf(shellBridge.insideShell()),
    revealLabel,
    fileUrlToPath,
    resolveNoteFilePath,
    isWindowsSafeName,
    isValidNoteName,
    stripTitleWrappers,
    replaceTitleKeepingWrapper,
    titleFromText,
    ensureTitleLine,
    setTitleLine,

    saveNoteText,

    listNotebooks: () => invoke<NotebookNode[]>("list_notebooks"),
    /** The notebooks read since the tree's version `since` ("" gives them all). */
    listNotebookChanges: (since: string) => invoke<ListingChanges>("list_notebooks", { changesSince: since }),
    openNote: (path: string) => drafts.open(path),
    /** The notes whose texts the checks read (the window's draft entries); the others are let go. */
    keepNoteReads: (paths: Iterable<string>) => noteReads?.keepOnly(paths),
    listNoteVersions: (path: string) => invoke<NoteVersionInfo[]>("list_note_versions", { path }),
    readNoteVersion: (path: string, versionId: string) => invoke<string>("read_note_version", { path, versionId }),
    /** Puts a version back as the note's text on disk and in the draft. The back end's restore
     *  keeps the text it replaces as a new version whenever it runs; an ordinary save keeps none
     *  within 90 s of the newest version, and the replaced text would be nowhere. The caller saves
     *  the draft first. */
    async reapplyNoteVersion(path: string, versionId: string): Promise<string> {
      await invoke<null>("restore_note_version", { path, versionId });
      await drafts.useDisk(path);
      return drafts.get(path)!.draft;
    },
    setNotebookAppearance: (path: string, icon: string, colorHex: string | null = null) => invoke<null>("set_notebook_appearance", { path, icon, colorHex }),
    setNoteAppearance: (path: string, icon: string, colorHex: string | null = null) => invoke<null>("set_note_appearance", { path, icon, colorHex }),
    setTrayIconEnabled: (enabled: boolean) => invoke<null>("set_menu_bar_icon_enabled", { enabled }),
    createNote: (notebookPath: string) => invoke<string>("create_note", { notebookPath, title: translate("未命名笔记") }),
    createNotebook: (preferredName?: string | null, parentPath: string | null = null) =>
      invoke<string>("create_notebook", { preferredName: preferredName ?? translate("新建笔记本"), parentPath }),
    async trashNote(path: string): Promise<null> {
      await drafts.flushSavable(path);
      await invoke("move_note_to_trash", { path });
      drafts.forget(path);
      return null;
    },
    async trashNotebook(path: string): Promise<null> {
      await drafts.flushSavable(path);
      await invoke("move_notebook_to_trash", { path });
      drafts.forget(path);
      return null;
    },
    renameNote: (path: string, newTitle: string) => runPathCommand("rename_note", { path, newTitle }),
    renameNotebook: (path: string, newName: string) => runPathCommand("rename_notebook", { path, newName }),
    moveNote: (path: string, toNotebookPath: string) => runPathCommand("move_note", { path, toNotebookPath }),
    moveNotebook: (path: string, toParentPath: string | null = null, beforeNotebookPath: string | null = null) =>
      runPathCommand("move_notebook", { path, toParentPath, beforeNotebookPath }),
    reorderNotebooks: (parentPath: string | null | undefined, ordered: string[]) =>
      invoke<null>("reorder_notebooks", { parentPath: parentPath ?? null, ordered }),
    reorderNotes: (notebookPath: string, ordered: string[]) => invoke<null>("reorder_notes", { notebookPath, ordered }),
    listTrash: () => invoke<TrashItem[]>("list_trash"),
    restoreTrashItem: (id: string) => invoke<null>("restore_trash_item", { id }),
    deleteTrashItem: (id: string) => invoke<null>("permanently_delete_trash_item", { id }),
    emptyTrash: () => invoke<null>("empty_trash"),
    libraryRootPath,
    cachedLibraryRoot: () => cachedRoot,
    revealInExplorer: (path: string) => invoke<null>("reveal_in_finder", { path }),
    storeNoteAsset: (notePath: string, sourcePath: string) => invoke<string>("store_note_asset", { notePath, sourcePath }),
    /** An image the editor inserts (a path or file URL), copied into the note's assets. */
    async storeImage(notePath: string, source: string): Promise<string> {
      await libraryRootPath();
      const sourcePath = /^file:/i.test(source) ? fileUrlToPath(source) : source;
      return invoke<string>("store_note_asset", { notePath, sourcePath });
    },
    async searchNotes(query: string): Promise<SearchHit[]> {
      const hits = await invoke<SearchHit[]>("search_notes", { query });
      return mergeDraftHits(query, hits, drafts.entries());
    },
    async transferLibrary(operation: TransferOperation, paths: string[], targetNotebookPath: string | null = null): Promise<TransferResult> {
      await drafts.flush();
      return invoke<TransferResult>("transfer_library", { operation, paths, targetNotebookPath });
    },
    /** The conflict copy: the draft becomes a new note beside the source, which shows the disk again. */
    async saveDraftCopy(path: string): Promise<string> {
      const entry = drafts.get(path);
      if (!entry) throw new Error("草稿不存在");
      const created = await copyDraft(path, "{0} 冲突副本", entry.draft);
      await drafts.open(created);
      try {
        await drafts.useDisk(path);
      } catch {
        drafts.forget(path);
      }
      return created;
    },
    async findOrphanDrafts(): Promise<OrphanDraft[]> {
      const storage = localStore();
      if (!storage) return [];
      const labels = shellBridge.insideShell() ? await shellBridge.windows.list() : [];
      const live = new Set([...labels, shellBridge.currentWindowLabel()].map(mirrorKey));
      // A window killed within a second of its last edit may have left its newest text only in
      // the journal; a live window's key is never touched.
      await restoreFromJournal(storage, (key) => !live.has(key), journal);
      return scanOrphans(storage, live);
    },
    async recoverOrphanDraft(orphan: OrphanDraft): Promise<string> {
      const created = await copyDraft(orphan.path, "{0} 恢复草稿", orphan.draft);
      await drafts.open(created);
      try {
        removeOrphan(localStore(), orphan, journal);
      } catch {
        // The note exists now; a storage that refuses the rewrite must not hide that.
      }
      return created;
    },
    async setAppLanguage(language: "zh-CN" | "en"): Promise<null> {
      if (!shellBridge.insideShell()) return null;
      await invoke("set_app_language", { language });
      return null;
    },
    /** Before a page is left or the language changes (the window's close saves with `flush`). */
    flushDrafts: () => drafts.flushSavable(),
    async stageDraft(path: string, text: string): Promise<void> {
      drafts.stage(path, text);
    },
  };
}

export type BackendApiType = ReturnType<typeof createBackendApi>;
