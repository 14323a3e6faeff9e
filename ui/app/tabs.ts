// The rules of the tab strip and the split view as pure functions of the tab state. The store
// applies them after its navigation flush and then shows the page they name; keeping them pure
// lets every close, pin and split case be checked in a table without a back end.
import { pageKeyOf, pageTitle, type PageRef } from "./pageRef";

export interface Tab {
  id: string;
  title: string;
  page: PageRef;
  isPinned?: boolean;
}

export type SplitOrientation = "horizontal" | "vertical";
export type Pane = "primary" | "secondary";

export interface SplitState {
  orientation: SplitOrientation;
  ratio: number;
  secondaryTabIds: string[];
  secondaryActiveId: string;
  focusedPane: Pane;
}

export interface TabState {
  tabs: Tab[];
  activeTabId: string;
  split: SplitState | null;
  selected: PageRef;
}

/** What the store does after a tab rule changed the state: show a page or a tab, or nothing. */
export type FollowUp = { select: PageRef } | { activate: string; pane?: Pane } | null;

export interface TabIds {
  /** A random version-4 UUID. */
  uuid(): string;
}

export const HOME_TAB_ID = "tab-home";

export const homeTab = (): Tab => ({ id: HOME_TAB_ID, title: pageTitle("workspaceHome"), page: "workspaceHome" });

function newTab(page: PageRef, ids: TabIds): Tab {
  return { id: `tab-${pageKeyOf(page)}-${ids.uuid().slice(0, 8)}`, title: pageTitle(page), page };
}

const newHomeTab = (ids: TabIds): Tab => ({
  id: `tab-home-${ids.uuid().slice(0, 6)}`,
  title: pageTitle("workspaceHome"),
  page: "workspaceHome",
});

export const clampSplitRatio = (ratio: number) => Math.min(0.8, Math.max(0.2, ratio));

export const findTab = (s: TabState, id: string) => s.tabs.find((t) => t.id === id);
const isSecondary = (s: TabState, id: string) => !!s.split && s.split.secondaryTabIds.includes(id);
export const primaryTabs = (s: TabState) => s.tabs.filter((t) => !isSecondary(s, t.id));
export const secondaryTabs = (s: TabState) => (s.split ? s.split.secondaryTabIds.map((id) => findTab(s, id)).filter((t): t is Tab => !!t) : []);

/** The tab each pane shows: the recorded one when it still exists in the pane, else its first. */
export function paneTab(s: TabState, pane: Pane): Tab | undefined {
  if (pane === "secondary") {
    const list = secondaryTabs(s);
    return list.find((t) => t.id === s.split?.secondaryActiveId) ?? list[0];
  }
  const list = primaryTabs(s);
  return list.find((t) => t.id === s.activeTabId) ?? list[0];
}

/** Where `select` puts a page: the tab that shows it (made when none exists) and the pane. */
export function placeSelect(s: TabState, page: PageRef, ids: TabIds): TabState {
  const key = pageKeyOf(page);
  let tab = s.tabs.find((t) => pageKeyOf(t.page) === key);
  let tabs = s.tabs;
  if (!tab) {
    tab = newTab(page, ids);
    tabs = [...tabs, tab];
  }
  const next: TabState = { ...s, tabs, selected: page };
  const split = s.split;
  if (!split) return { ...next, activeTabId: tab.id };
  const inSecondary = split.secondaryTabIds.includes(tab.id);
  if (split.focusedPane === "secondary") {
    // Moving the primary pane's only tab over would leave that pane empty: show it there instead.
    const emptiesPrimary = !inSecondary && primaryTabs(next).length === 1 && s.tabs.includes(tab);
    if (!emptiesPrimary) {
      const secondaryTabIds = inSecondary ? split.secondaryTabIds : [...split.secondaryTabIds, tab.id];
      const moved = { ...next, split: { ...split, secondaryTabIds, secondaryActiveId: tab.id } };
      // The primary pane's active tab went over: the tab the pane shows now becomes its active one.
      return tab.id === s.activeTabId && !inSecondary ? { ...moved, activeTabId: paneTab(moved, "primary")!.id } : moved;
    }
    return { ...next, activeTabId: tab.id, split: { ...split, focusedPane: "primary" } };
  }
  if (inSecondary) return { ...next, split: { ...split, secondaryActiveId: tab.id, focusedPane: "secondary" } };
  return { ...next, activeTabId: tab.id };
}

export interface TabChange {
  state: TabState;
  then: FollowUp;
}

const unchanged = (s: TabState): TabChange => ({ state: s, then: null });

export function closeTab(s: TabState, id: string): TabChange {
  const index = s.tabs.findIndex((t) => t.id === id);
  const tab = s.tabs[index];
  if (!tab || tab.isPinned || s.tabs.length <= 1) return unchanged(s);
  const tabs = s.tabs.filter((t) => t.id !== id);
  const split = s.split;
  if (split && split.secondaryTabIds.includes(id)) {
    const secondaryTabIds = split.secondaryTabIds.filter((x) => x !== id);
    if (secondaryTabIds.length === 0) {
      const state = { ...s, tabs, split: null };
      const activeAlive = id !== s.activeTabId && tabs.some((t) => t.id === s.activeTabId);
      if (activeAlive) return { state, then: { select: findTab(state, s.activeTabId)!.page } };
      const before = tabs[index - 1] ?? tabs[0];
      return { state, then: { select: before.page } };
    }
    if (split.secondaryActiveId !== id) return unchanged({ ...s, tabs, split: { ...split, secondaryTabIds } });
    const last = secondaryTabIds[secondaryTabIds.length - 1];
    const lastTab = tabs.find((t) => t.id === last)!;
    return unchanged({ ...s, tabs, split: { ...split, secondaryTabIds, secondaryActiveId: last }, selected: lastTab.page });
  }
  if (split && primaryTabs(s).length === 1) {
    const keep = tabs.find((t) => t.id === split.secondaryActiveId) ?? tabs[0];
    return { state: { ...s, tabs, split: null, activeTabId: keep.id }, then: { select: keep.page } };
  }
  const state = { ...s, tabs };
  if (id !== s.activeTabId) return unchanged(state);
  const primary = primaryTabs(state);
  const last = primary[primary.length - 1] ?? tabs[tabs.length - 1];
  return { state, then: { activate: last.id, pane: "primary" } };
}

export function closeOtherTabs(s: TabState, id: string): TabChange {
  const kept = s.tabs.filter((t) => t.id === id || t.isPinned);
  if (kept.length === s.tabs.length) return unchanged(s);
  const keptTab = kept.find((t) => t.id === id) ?? kept[0];
  if (!keptTab) return unchanged(s);
  const state: TabState = { ...s, tabs: kept, split: null };
  const activeSurvived = kept.some((t) => t.id === s.activeTabId);
  if (!activeSurvived || s.split) return { state: { ...state, activeTabId: keptTab.id }, then: { select: keptTab.page } };
  return unchanged(state);
}

export function closeAllTabs(s: TabState, ids: TabIds): TabChange {
  const pinned = s.tabs.filter((t) => t.isPinned);
  if (pinned.length === 0) {
    const home = s.tabs.find((t) => t.page === "workspaceHome") ?? newHomeTab(ids);
    return { state: { ...s, tabs: [home], activeTabId: home.id, split: null }, then: { select: "workspaceHome" } };
  }
  const activeTabId = pinned.some((t) => t.id === s.activeTabId) ? s.activeTabId : pinned[0].id;
  return { state: { ...s, tabs: pinned, activeTabId, split: null }, then: { select: pinned[0].page } };
}

function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = [...list];
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item);
  return copy;
}

const clampIndex = (index: number, length: number) => Math.max(0, Math.min(length - 1, Math.floor(index)));

export function reorderTabs(s: TabState, id: string, index: number, pane?: Pane): TabState {
  if (!Number.isFinite(index) || !findTab(s, id)) return s;
  const split = s.split;
  const inPane: Pane = pane ?? (isSecondary(s, id) ? "secondary" : "primary");
  if (split && inPane === "secondary") {
    const from = split.secondaryTabIds.indexOf(id);
    const to = clampIndex(index, split.secondaryTabIds.length);
    if (from < 0 || from === to) return s;
    return { ...s, split: { ...split, secondaryTabIds: moveItem(split.secondaryTabIds, from, to) } };
  }
  const list = split ? primaryTabs(s) : s.tabs;
  const from = list.findIndex((t) => t.id === id);
  const to = clampIndex(index, list.length);
  if (from < 0 || from === to) return s;
  const moved = moveItem(list, from, to);
  return { ...s, tabs: split ? [...moved, ...secondaryTabs(s)] : moved };
}

export function toggleTabPin(s: TabState, id: string): TabState {
  if (!findTab(s, id)) return s;
  const flipped = s.tabs.map((t) => (t.id === id ? { ...t, isPinned: !t.isPinned } : t));
  // Array.prototype.sort is stable: the order inside each group stays.
  const tabs = [...flipped].sort((a, b) => Number(!!b.isPinned) - Number(!!a.isPinned));
  return { ...s, tabs };
}

export function beginTabSplit(s: TabState, id: string, orientation: SplitOrientation): TabState {
  const tab = findTab(s, id);
  if (s.split || s.tabs.length < 2 || !tab) return s;
  const others = s.tabs.filter((t) => t.id !== id);
  const activeTabId = s.activeTabId && s.activeTabId !== id && others.some((t) => t.id === s.activeTabId) ? s.activeTabId : others[others.length - 1].id;
  return {
    ...s,
    activeTabId,
    split: { orientation, ratio: 0.5, secondaryTabIds: [id], secondaryActiveId: id, focusedPane: "secondary" },
    selected: tab.page,
  };
}

export function endTabSplit(s: TabState): TabChange {
  const split = s.split;
  if (!split) return unchanged(s);
  const keepId = split.focusedPane === "secondary" ? split.secondaryActiveId : s.activeTabId;
  const keep = findTab(s, keepId) ?? s.tabs[0];
  return { state: { ...s, split: null, activeTabId: keep.id }, then: { select: keep.page } };
}

/** Which pane an activation lands in: the one asked for, else the tab's own. */
export function activationPane(s: TabState, id: string, pane?: Pane): Pane {
  if (!s.split) return "primary";
  return pane ?? (isSecondary(s, id) ? "secondary" : "primary");
}
