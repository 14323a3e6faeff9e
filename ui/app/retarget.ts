// Following a rename or move: every place that names a path (tabs, selection, loaded note,
// expanded notebooks, favourites) moves with it. A note change touches only its exact path; a
// notebook change also moves everything below it.
import { pageKeyOf, pageTitle, parsePageKey, type PageRef } from "./pageRef";
import type { Tab } from "./tabs";

export type PathKind = "note" | "notebook";

export interface Retarget {
  from: string;
  to: string;
  kind: PathKind;
}

/** The path moved by the change, or null when the change does not touch it. */
export function retargetPath(path: string, { from, to, kind }: Retarget, pathKind: PathKind): string | null {
  if (from === to) return null;
  if (kind === "note") return pathKind === "note" && path === from ? to : null;
  if (path === from) return pathKind === "notebook" ? to : null;
  return path.startsWith(from + "/") ? to + path.slice(from.length) : null;
}

export function retargetPage(page: PageRef, change: Retarget): PageRef {
  if (typeof page !== "object") return page;
  if ("note" in page) {
    const moved = retargetPath(page.note, change, "note");
    return moved === null ? page : { note: moved };
  }
  const moved = retargetPath(page.notebook, change, "notebook");
  return moved === null ? page : { notebook: moved };
}

export function retargetTabs(tabs: Tab[], change: Retarget): Tab[] {
  let changed = false;
  const next = tabs.map((tab) => {
    const page = retargetPage(tab.page, change);
    if (page === tab.page) return tab;
    changed = true;
    return { ...tab, page, title: pageTitle(page) };
  });
  return changed ? next : tabs;
}

/** Expanded notebooks: the notebook itself and, for a notebook change, the ones below it. */
export function retargetNotebookSet(paths: ReadonlySet<string>, change: Retarget): Set<string> {
  const next = new Set<string>();
  for (const p of paths) next.add(change.kind === "notebook" ? (retargetPath(p, change, "notebook") ?? p) : p);
  return next;
}

export function retargetFavoriteKeys(keys: readonly string[], change: Retarget): string[] {
  return keys.map((key) => {
    const page = parsePageKey(key);
    return page ? pageKeyOf(retargetPage(page, change)) : key;
  });
}
