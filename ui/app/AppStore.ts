// The window's one state container. Components read it through `useAppState` and change it only
// through its actions; only the actions talk to the back end. State is replaced, never mutated,
// so a selector that returns an unchanged part draws nothing.
import type { BackendApiType } from "../services";
import type { NotebookNode, PathChange, TrashItem } from "../records/backend";
import { translate, translateError } from "../i18n/translate";
import { notePathOf, pageKeyOf, samePage, type PageRef } from "./pageRef";
import type { Preferences } from "./preferences";
import { FAVORITES_KEY, clampSidebarWidth } from "./preferences";
import { retargetFavoriteKeys, retargetNotebookSet, retargetPage, retargetPath, retargetTabs, type PathKind, type Retarget } from "./retarget";
import * as tabRules from "./tabs";
import { homeTab, type FollowUp, type Pane, type SplitOrientation, type SplitState, type Tab, type TabIds, type TabState } from "./tabs";
import { sameRecord } from "./sameRecord";
import { ListedTree } from "./listedTree";
import { PendingReveal } from "./reveal";
import { PendingRenames } from "./pendingRenames";
import { NotePages } from "./notePages";

export interface AppState {
  notebooks: NotebookNode[];
  selected: PageRef;
  tabs: Tab[];
  activeTabId: string;
  split: SplitState | null;
  noteDraft: string;
  notePath: string | null;
  sidebarCollapsed: boolean;
  sidebarWidth: number;
  expandedNotebooks: ReadonlySet<string>;
  searchText: string;
  trashCount: number;
  /** The last listing of the trash, whose length `trashCount` is: the trash page shows it. */
  trash: TrashItem[];
  favoriteKeys: string[];
  loading: boolean;
  error: string | null;
}

export type AppBackend = Pick<
  BackendApiType,
  | "drafts"
  | "flushDrafts"
  | "listNotebooks"
  | "listNotebookChanges"
  | "collectGarbageWhenIdle"
  | "listTrash"
  | "openNote"
  | "stageDraft"
  | "saveNoteText"
  | "trashNote"
  | "trashNotebook"
  | "renameNote"
  | "renameNotebook"
  | "moveNote"
  | "moveNotebook"
  | "reorderNotes"
  | "reorderNotebooks"
  | "createNote"
  | "createNotebook"
  | "setNotebookAppearance"
  | "setNoteAppearance"
  | "revealInExplorer"
  | "saveDraftCopy"
>;

type FirstListing = [NotebookNode[], TrashItem[]];

/** list_notebooks and list_trash, sent together. */
export function firstListing(api: Pick<AppBackend, "listNotebooks" | "listTrash">): Promise<FirstListing> {
  return Promise.all([api.listNotebooks(), api.listTrash()]);
}

const defaultIds: TabIds = { uuid: () => crypto.randomUUID() };

const isBelow = (path: string, parent: string) => path.startsWith(parent + "/");

export function findNotebook(list: readonly NotebookNode[], path: string): NotebookNode | undefined {
  for (const nb of list) {
    if (nb.id === path) return nb;
    if (isBelow(path, nb.id)) {
      const found = findNotebook(nb.children, path);
      if (found) return found;
    }
  }
  return undefined;
}

/** Insert a name before another (or at the end when that one is absent), after removing it. */
export function insertName(names: readonly string[], name: string, before: string | null): string[] {
  const rest = names.filter((n) => n !== name);
  const at = before === null ? -1 : rest.indexOf(before);
  if (at < 0) return [...rest, name];
  rest.splice(at, 0, name);
  return rest;
}

const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/** The banner's source for a failed save of the window's drafts before a navigation. */
const SAVE_DRAFTS = "save-drafts";

export class AppStore {
  private state: AppState;
  private readonly listeners = new Set<() => void>();
  /** The search hit a note page is to move its cursor to. */
  readonly reveal = new PendingReveal();
  /** The title renames the note pages have not sent yet; the window's close sends them. */
  readonly renames = new PendingRenames();
  /** The note pages, which follow their notes' path changes. */
  readonly notePages = new NotePages();

  constructor(
    private readonly api: AppBackend,
    private readonly prefs: Preferences,
    private readonly ids: TabIds = defaultIds,
  ) {
    this.state = {
      notebooks: [],
      selected: "workspaceHome",
      tabs: [homeTab()],
      activeTabId: tabRules.HOME_TAB_ID,
      split: null,
      noteDraft: "",
      notePath: null,
      sidebarCollapsed: false,
      sidebarWidth: prefs.getSidebarWidth(),
      expandedNotebooks: new Set(),
      searchText: "",
      trashCount: 0,
      trash: [],
      favoriteKeys: prefs.getFavoriteKeys(),
      loading: false,
      error: null,
    };
  }

  getState = (): AppState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(patch: Partial<AppState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /** The operation the banner's error came from, when one is named: its later success means the
   *  problem is gone, and the banner goes with it. */
  private errorSource: string | null = null;

  private report(error: unknown, source: string | null = null, patch: Partial<AppState> = {}): void {
    this.showError(translateError(error), source, patch);
  }

  private showError(text: string, source: string | null, patch: Partial<AppState> = {}): void {
    this.errorSource = source;
    this.set({ ...patch, error: text });
  }

  private succeeded(source: string): void {
    if (this.errorSource !== source) return;
    this.errorSource = null;
    if (this.state.error !== null) this.set({ error: null });
  }

  private tabState(): TabState {
    const { tabs, activeTabId, split, selected } = this.state;
    return { tabs, activeTabId, split, selected };
  }

  /** Saves the window's drafts; on failure the banner says so and the navigation stops. */
  private async flushBeforeNavigation(): Promise<boolean> {
    try {
      await this.api.flushDrafts();
      this.succeeded(SAVE_DRAFTS);
      return true;
    } catch (e) {
      this.showError(translate("保存失败，已保留当前编辑：{0}", translateError(e)), SAVE_DRAFTS);
      return false;
    }
  }

  /** Follows another window's change of the favourites. */
  followStorage(target: Pick<Window, "addEventListener" | "removeEventListener">): () => void {
    const onStorage = (e: StorageEvent) => {
      if (e.key === FAVORITES_KEY || e.key === null) this.set({ favoriteKeys: this.prefs.getFavoriteKeys() });
    };
    target.addEventListener("storage", onStorage as EventListener);
    return () => target.removeEventListener("storage", onStorage as EventListener);
  }

  // ---- the tree -------------------------------------------------------------------------------

  /** The first listing. `early` is one the page's start already sent, while the drafts loaded: the
   *  tree's first screen only (the top-level notebooks with what they hold, their child notebooks
   *  still empty), which draws at once however large the library; the whole tree follows. */
  bootstrap = async (early?: Promise<FirstListing>): Promise<void> => {
    this.errorSource = null;
    this.set({ loading: true, error: null });
    try {
      const [notebooks, trash] = await (early ?? firstListing(this.api));
      this.set({
        notebooks,
        trashCount: trash.length,
        trash,
        expandedNotebooks: new Set(notebooks.map((nb) => nb.id)),
        loading: false,
      });
      if (early) this.wholeTree = this.refresh().catch((e) => this.report(e));
    } catch (e) {
      this.report(e, null, { loading: false });
    }
  };

  /** Settles once the tree holds the whole library (after the first screen, the rest arrives). */
  private wholeTree: Promise<void> = Promise.resolve();

  /** The tree as the refreshes keep it: each asks only for what changed since the last. */
  private readonly listed = new ListedTree();

  /** Lists the tree and the trash again. Listings never overlap: a call while one is on its way
   *  gets the one that follows it (shared by every call meanwhile), which sees what the caller
   *  did before calling. Two at once would each fetch and parse the same changes, and at the
   *  start both would carry the whole library. */
  refresh = (): Promise<void> => {
    if (!this.refreshing) return this.startRefresh();
    this.nextRefresh ??= this.refreshing
      .catch(() => {})
      .then(() => {
        this.nextRefresh = null;
        return this.startRefresh();
      });
    return this.nextRefresh;
  };

  private refreshing: Promise<void> | null = null;
  private nextRefresh: Promise<void> | null = null;

  private startRefresh(): Promise<void> {
    const run = this.listAgain().finally(() => {
      if (this.refreshing === run) this.refreshing = null;
    });
    this.refreshing = run;
    return run;
  }

  private listAgain = async (): Promise<void> => {
    const [changes, trash] = await Promise.all([this.api.listNotebookChanges(this.listed.version), this.api.listTrash()]);
    const notebooks = this.listed.apply(changes, this.state.notebooks);
    const kept = this.keptTrash(trash);
    if (notebooks !== this.state.notebooks || kept !== this.state.trash) this.set({ notebooks, trashCount: kept.length, trash: kept });
    // The whole library's listing (the start's, or after the back end lost track) leaves its text
    // and the trees it replaced behind: megabytes at a large library, which idle never collects.
    if (changes.full) this.api.collectGarbageWhenIdle();
  };

  /** Lists the trash alone, for a view that shows it and must not wait for the next refresh. */
  refreshTrash = async (): Promise<void> => {
    const trash = this.keptTrash(await this.api.listTrash());
    if (trash !== this.state.trash) this.set({ trashCount: trash.length, trash });
  };

  /** The old listing when the new one holds the same items, so an unchanged trash draws nothing.
   *  An item's fields are all plain values, so comparing them one level deep is exact. */
  private keptTrash(trash: TrashItem[]): TrashItem[] {
    const old = this.state.trash;
    return old.length === trash.length && old.every((item, i) => sameRecord(item, trash[i])) ? old : trash;
  }

  // ---- navigation -----------------------------------------------------------------------------

  select = async (page: PageRef): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.show(page);
  };

  private async show(page: PageRef): Promise<void> {
    const placed = tabRules.placeSelect(this.tabState(), page, this.ids);
    const tabPatch = { selected: placed.selected, tabs: placed.tabs, activeTabId: placed.activeTabId, split: placed.split };
    const note = notePathOf(page);
    if (!note) {
      this.set({ ...tabPatch, notePath: null, noteDraft: "" });
      return;
    }
    if (placed.split && placed.split.focusedPane === "secondary") {
      // The panes of a split view read their own note text.
      this.set({ ...tabPatch, loading: false });
      return;
    }
    this.set({ ...tabPatch, loading: true });
    try {
      const text = await this.api.openNote(note);
      if (samePage(this.state.selected, page)) this.set({ notePath: note, noteDraft: text, loading: false });
    } catch (e) {
      this.report(e, null, { loading: false });
    }
  }

  activateTab = async (id: string, pane?: Pane): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.activate(id, pane);
  };

  private async activate(id: string, pane?: Pane): Promise<void> {
    const s = this.tabState();
    const tab = tabRules.findTab(s, id);
    if (!tab) return;
    const into = tabRules.activationPane(s, id, pane);
    if (s.split && into === "secondary") {
      this.set({ split: { ...s.split, secondaryActiveId: id, focusedPane: "secondary" }, selected: tab.page });
      return;
    }
    this.set({ activeTabId: id, split: s.split ? { ...s.split, focusedPane: "primary" } : null });
    await this.show(tab.page);
  }

  private async apply(change: tabRules.TabChange): Promise<void> {
    const { tabs, activeTabId, split, selected } = change.state;
    this.set({ tabs, activeTabId, split, selected });
    await this.follow(change.then);
  }

  private async follow(then: FollowUp): Promise<void> {
    if (!then) return;
    if ("select" in then) await this.show(then.select);
    else await this.activate(then.activate, then.pane);
  }

  closeTab = async (id: string): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.apply(tabRules.closeTab(this.tabState(), id));
  };

  closeOtherTabs = async (id: string): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.apply(tabRules.closeOtherTabs(this.tabState(), id));
  };

  closeAllTabs = async (): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.apply(tabRules.closeAllTabs(this.tabState(), this.ids));
  };

  reorderTabs = (id: string, index: number, pane?: Pane): void => {
    const next = tabRules.reorderTabs(this.tabState(), id, index, pane);
    if (next.tabs !== this.state.tabs || next.split !== this.state.split) this.set({ tabs: next.tabs, split: next.split });
  };

  beginTabSplit = async (id: string, orientation: SplitOrientation): Promise<void> => {
    if (!(await this.flushBeforeNavigation())) return;
    const next = tabRules.beginTabSplit(this.tabState(), id, orientation);
    if (next.split !== this.state.split) this.set({ activeTabId: next.activeTabId, split: next.split, selected: next.selected });
  };

  endTabSplit = async (): Promise<void> => {
    if (await this.flushBeforeNavigation()) await this.apply(tabRules.endTabSplit(this.tabState()));
  };

  setSplitRatio = (ratio: number): void => {
    const split = this.state.split;
    if (!split || !Number.isFinite(ratio)) return;
    const clamped = tabRules.clampSplitRatio(ratio);
    if (clamped !== split.ratio) this.set({ split: { ...split, ratio: clamped } });
  };

  focusSplitPane = (pane: Pane): void => {
    const split = this.state.split;
    if (!split || split.focusedPane === pane) return;
    const tab = tabRules.paneTab(this.tabState(), pane);
    this.set({ split: { ...split, focusedPane: pane }, ...(tab ? { selected: tab.page } : {}) });
  };

  toggleTabPin = (id: string): void => {
    const next = tabRules.toggleTabPin(this.tabState(), id);
    if (next.tabs !== this.state.tabs) this.set({ tabs: next.tabs });
  };

  reloadTab = async (id: string): Promise<void> => {
    const tab = tabRules.findTab(this.tabState(), id);
    if (!tab) return;
    const note = notePathOf(tab.page);
    if (!note) {
      await this.select(tab.page);
      return;
    }
    try {
      const text = await this.api.openNote(note);
      if (this.state.activeTabId === id) this.set({ notePath: note, noteDraft: text });
    } catch (e) {
      this.report(e);
    }
  };

  // ---- favourites, sidebar, search --------------------------------------------------------------

  /** Reads the stored list right before writing it, so another window's change is not lost. */
  private updateFavorites(change: (keys: string[]) => string[]): void {
    const stored = this.prefs.getFavoriteKeys();
    const next = change(stored);
    if (next.length === stored.length && next.every((k, i) => k === stored[i])) {
      if (next.join("\n") !== this.state.favoriteKeys.join("\n")) this.set({ favoriteKeys: stored });
      return;
    }
    this.prefs.setFavoriteKeys(next);
    this.set({ favoriteKeys: next });
  }

  toggleFavorite = (page: PageRef): void => {
    const key = pageKeyOf(page);
    this.updateFavorites((keys) => (keys.includes(key) ? keys.filter((k) => k !== key) : [...keys, key]));
  };

  toggleSidebar = (): void => this.set({ sidebarCollapsed: !this.state.sidebarCollapsed });

  setSidebarWidth = (width: number): void => {
    if (!Number.isFinite(width)) return;
    const clamped = clampSidebarWidth(width);
    this.prefs.setSidebarWidth(clamped);
    if (clamped !== this.state.sidebarWidth) this.set({ sidebarWidth: clamped });
  };

  toggleNotebook = (path: string): void => {
    const next = new Set(this.state.expandedNotebooks);
    if (!next.delete(path)) next.add(path);
    this.set({ expandedNotebooks: next });
  };

  private expand(path: string | null): void {
    if (!path || this.state.expandedNotebooks.has(path)) return;
    this.set({ expandedNotebooks: new Set([...this.state.expandedNotebooks, path]) });
  }

  setSearchText = (text: string): void => {
    if (text !== this.state.searchText) this.set({ searchText: text });
  };

  /** Shows a failure of a page's own action in the banner. */
  reportError = (error: unknown): void => this.report(error);

  clearError = (): void => {
    this.errorSource = null;
    if (this.state.error !== null) this.set({ error: null });
  };

  // ---- the loaded note --------------------------------------------------------------------------

  setDraft = async (text: string): Promise<void> => {
    const path = this.state.notePath;
    if (path) await this.api.stageDraft(path, text);
    this.set({ noteDraft: text });
  };

  saveDraft = async (): Promise<void> => {
    const { notePath, noteDraft } = this.state;
    if (notePath) await this.api.saveNoteText(notePath, noteDraft);
  };

  // ---- paths that change ------------------------------------------------------------------------

  /** The tabs, the selection and the loaded note under their new paths. */
  private retargetedPages(change: Retarget): Pick<AppState, "tabs" | "selected" | "notePath"> {
    const s = this.state;
    return {
      tabs: retargetTabs(s.tabs, change),
      selected: retargetPage(s.selected, change),
      notePath: s.notePath === null ? null : (retargetPath(s.notePath, change, "note") ?? s.notePath),
    };
  }

  retargetAfterPathChange(from: string, to: string, kind: PathKind): void {
    if (from === to) return;
    const change: Retarget = { from, to, kind };
    this.notePages.moved(change);
    this.updateFavorites((keys) => retargetFavoriteKeys(keys, change));
    this.set({ ...this.retargetedPages(change), expandedNotebooks: retargetNotebookSet(this.state.expandedNotebooks, change) });
  }

  /** The draft as a new note beside its own. When its own note is gone, the draft has left the
   *  store with the copy, so the pages that showed the note show the copy instead: typing on a page
   *  without a draft would reach no file. The favourites keep the gone note (it may come back). */
  saveDraftCopy = async (path: string): Promise<string> => {
    const copy = await this.api.saveDraftCopy(path);
    if (this.api.drafts.get(path)) return copy;
    const text = this.state.notePath === path ? await this.api.openNote(copy) : null;
    const pages = this.retargetedPages({ from: path, to: copy, kind: "note" });
    // The copy's own text in the same step: its links to images point into its own folder.
    this.set(text !== null && pages.notePath === copy ? { ...pages, noteDraft: text } : pages);
    return copy;
  };

  applyPathChange = async (change: PathChange): Promise<void> => {
    const drafts = this.api.drafts;
    await drafts.relocate(change);
    this.retargetAfterPathChange(change.from, change.to, change.kind);
    const path = this.state.notePath;
    const entry = path ? drafts.get(path) : undefined;
    if (entry && entry.draft !== this.state.noteDraft) this.set({ noteDraft: entry.draft });
    for (const e of drafts.entries().map((x) => x.path)) await drafts.checkExternal(e);
    await this.refresh();
  };

  dropTrashedPages(path: string, kind: PathKind): void {
    const s = this.state;
    const hit = (p: string) => p === path || (kind === "notebook" && isBelow(p, path));
    const affected = (page: PageRef) => {
      if (typeof page !== "object") return false;
      if ("note" in page) return hit(page.note);
      return kind === "notebook" && hit(page.notebook);
    };
    let tabs = s.tabs.filter((t) => !affected(t.page));
    if (tabs.length === 0) tabs = [{ ...homeTab(), id: `tab-home-${this.ids.uuid().slice(0, 6)}` }];
    const alive = new Set(tabs.map((t) => t.id));

    let split: SplitState | null = null;
    if (s.split) {
      const secondaryTabIds = s.split.secondaryTabIds.filter((id) => alive.has(id));
      const primaryLeft = tabs.some((t) => !secondaryTabIds.includes(t.id));
      if (secondaryTabIds.length > 0 && primaryLeft) {
        const secondaryActiveId = secondaryTabIds.includes(s.split.secondaryActiveId) ? s.split.secondaryActiveId : secondaryTabIds[0];
        split = { ...s.split, secondaryTabIds, secondaryActiveId };
      }
    }
    const inPrimary = (id: string) => alive.has(id) && !(split?.secondaryTabIds.includes(id) ?? false);
    const primary = tabs.filter((t) => inPrimary(t.id));
    const activeTabId = inPrimary(s.activeTabId) ? s.activeTabId : (primary[0] ?? tabs[0]).id;
    const secondaryFocus = split?.focusedPane === "secondary";
    const selectedTab = tabs.find((t) => t.id === (secondaryFocus ? split!.secondaryActiveId : activeTabId))!;

    const noteAffected = s.notePath !== null && hit(s.notePath);
    this.updateFavorites((keys) =>
      keys.filter((key) => {
        if (key.startsWith("note:")) return !hit(key.slice("note:".length));
        if (kind === "notebook" && key.startsWith("notebook:")) return !hit(key.slice("notebook:".length));
        return true;
      }),
    );
    const expandedNotebooks = kind === "notebook" ? new Set([...s.expandedNotebooks].filter((p) => !hit(p))) : s.expandedNotebooks;
    this.set({
      tabs,
      activeTabId,
      split,
      selected: selectedTab.page,
      expandedNotebooks,
      ...(noteAffected ? { notePath: null, noteDraft: "", loading: false } : {}),
    });
    if (noteAffected || activeTabId !== s.activeTabId || (s.split && !split)) {
      void this.activate(activeTabId, "primary").then(() => {
        if (split && secondaryFocus) return this.activate(split.secondaryActiveId, "secondary");
      });
    }
  }

  // ---- library actions --------------------------------------------------------------------------

  /** Runs a library action: a failure goes to the banner, and with `rethrow` also to the caller. */
  private run<T>(action: () => Promise<T>, rethrow: boolean): Promise<T | undefined> {
    return this.runAs(null, rethrow, action);
  }

  /** `run`, with `source` naming the action and what it acts on ("rename-note:A/one"): when the
   *  banner shows that action's failure, the action's later success clears it. */
  private async runAs<T>(source: string | null, rethrow: boolean, action: () => Promise<T>): Promise<T | undefined> {
    try {
      const result = await action();
      if (source !== null) this.succeeded(source);
      return result;
    } catch (e) {
      this.report(e, source);
      if (rethrow) throw e;
      return undefined;
    }
  }

  deleteNote = (path: string) =>
    this.run(async () => {
      if (this.state.notePath === path) await this.saveDraft();
      await this.api.trashNote(path);
      this.dropTrashedPages(path, "note");
      await this.refresh();
    }, false);

  deleteNotebook = (path: string) =>
    this.run(async () => {
      const note = this.state.notePath;
      if (note && isBelow(note, path)) await this.saveDraft();
      await this.api.trashNotebook(path);
      this.dropTrashedPages(path, "notebook");
      await this.refresh();
    }, false);

  renameNote = (path: string, title: string) =>
    this.runAs(`rename-note:${path}`, true, async () => {
      const to = await this.api.renameNote(path, title);
      this.retargetAfterPathChange(path, to, "note");
      await this.refresh();
      // The back end rewrote the note's heading. The tab that shows it is the focused pane's: with
      // the focus on a split's secondary pane, activeTabId names the other pane's tab, and
      // reloading that one would show its page in the focused pane.
      if (samePage(this.state.selected, { note: to })) {
        const shown = tabRules.paneTab(this.tabState(), this.state.split?.focusedPane ?? "primary");
        if (shown) await this.reloadTab(shown.id);
        else this.set({ notePath: to, noteDraft: await this.api.openNote(to) });
      }
      return to;
    }) as Promise<string>;

  renameNotebook = (path: string, name: string) =>
    this.runAs(`rename-notebook:${path}`, false, async () => {
      const to = await this.api.renameNotebook(path, name);
      this.retargetAfterPathChange(path, to, "notebook");
      await this.refresh();
    });

  setNotebookAppearance = (path: string, icon: string, colorHex: string | null = null) =>
    this.run(async () => {
      await this.api.setNotebookAppearance(path, icon, colorHex);
      await this.refresh();
    }, false);

  setNoteAppearance = (path: string, icon: string, colorHex: string | null = null) =>
    this.run(async () => {
      await this.api.setNoteAppearance(path, icon, colorHex);
      await this.refresh();
    }, false);

  private selectedIsNote(...paths: string[]): boolean {
    const note = notePathOf(this.state.selected);
    return note !== null && paths.includes(note);
  }

  moveNote = (path: string, notebookPath: string) =>
    this.run(async () => {
      const to = await this.api.moveNote(path, notebookPath);
      const wasSelected = this.selectedIsNote(path, to);
      this.retargetAfterPathChange(path, to, "note");
      await this.refresh();
      this.expand(notebookPath);
      if (wasSelected) await this.select({ note: to });
    }, false);

  moveNoteToNotebook = (path: string, notebookPath: string, beforeNotePath?: string | null) =>
    this.run(async () => {
      // The destination's order is written from its notes: never from a first screen's empty list.
      await this.wholeTree;
      const tree = this.state.notebooks;
      const source = findNotebook(tree, path.slice(0, path.lastIndexOf("/")));
      const note = source?.notes.find((n) => n.id === path);
      if (!source || !note) throw new Error("笔记不存在");
      const target = findNotebook(tree, notebookPath);
      if (!target) throw new Error("目标笔记本不存在");
      const before = beforeNotePath ? (target.notes.find((n) => n.id === beforeNotePath)?.title ?? null) : null;
      const wasSelected = this.selectedIsNote(path);
      let to = path;
      if (source.id === target.id) {
        await this.api.reorderNotes(
          target.id,
          insertName(
            target.notes.map((n) => n.title),
            note.title,
            before,
          ),
        );
      } else {
        to = await this.api.moveNote(path, target.id);
        this.retargetAfterPathChange(path, to, "note");
        await this.api.reorderNotes(
          target.id,
          insertName(
            target.notes.map((n) => n.title),
            lastSegment(to),
            before,
          ),
        );
      }
      await this.refresh();
      if (wasSelected || this.selectedIsNote(to)) await this.select({ note: to });
      return to;
    }, true) as Promise<string>;

  moveNotebookToParent = (path: string, parentPath: string | null, beforeNotebookPath?: string | null) =>
    this.run(async () => {
      const to = await this.api.moveNotebook(path, parentPath, beforeNotebookPath ?? null);
      this.retargetAfterPathChange(path, to, "notebook");
      await this.refresh();
      this.expand(parentPath);
      return to;
    }, true) as Promise<string>;

  /** Sets the order of a parent's notebooks (folder names); a refused order changes nothing and says nothing. */
  reorderNotebooks = async (parentPath: string | null, ordered: string[]): Promise<void> => {
    try {
      await this.api.reorderNotebooks(parentPath, ordered);
    } catch {
      return;
    }
    await this.run(() => this.refresh(), false);
  };

  createNoteInNotebook = (notebookPath: string) =>
    this.run(async () => {
      const path = await this.api.createNote(notebookPath);
      await this.refresh();
      this.expand(notebookPath);
      await this.select({ note: path });
      return path;
    }, true) as Promise<string>;

  createChildNotebook = (parentPath: string) =>
    this.run(async () => {
      const path = await this.api.createNotebook(translate("新建笔记本"), parentPath);
      await this.refresh();
      this.expand(parentPath);
      await this.select({ notebook: path });
      return path;
    }, true) as Promise<string>;

  createQuickNote = () =>
    this.run(async () => {
      let notebook = this.state.notebooks[0]?.id;
      if (!notebook) {
        notebook = await this.api.createNotebook(translate("新建笔记本"), null);
        await this.refresh();
      }
      const path = await this.api.createNote(notebook);
      await this.refresh();
      // The new note's row is shown, as for a note made in a chosen notebook.
      this.expand(notebook);
      await this.select({ note: path });
      return path;
    }, true) as Promise<string>;

  createRootNotebook = () =>
    this.run(async () => {
      const path = await this.api.createNotebook(translate("新建笔记本"), null);
      await this.refresh();
      await this.select({ notebook: path });
      return path;
    }, true) as Promise<string>;

  revealPath = (path: string) => this.run(() => this.api.revealInExplorer(path), false);
}
