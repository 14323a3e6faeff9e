// The icon of a page in tabs: the named pages have their own, a note or notebook its stored icon.
import { useMemo } from "react";
import type { NotebookNode } from "../records/backend";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { LibraryIcon } from "../components/LibraryIcon";
import { useAppState } from "./context";
import type { PageRef } from "./pageRef";

function indexIcons(list: readonly NotebookNode[], into = new Map<string, string>()): Map<string, string> {
  for (const nb of list) {
    into.set("notebook:" + nb.id, nb.icon);
    for (const n of nb.notes) into.set("note:" + n.id, n.icon);
    indexIcons(nb.children, into);
  }
  return into;
}

/** The icons of the library's pages by page key. */
interface LibraryIcons {
  get(key: string): string | undefined;
}

/** Icons of every note and notebook by page key, indexed again only when the tree changes
 *  identity, and only once a tab asks for one (the named pages need none). */
export function useLibraryIcons(): LibraryIcons {
  const notebooks = useAppState((s) => s.notebooks);
  return useMemo(() => {
    let index: Map<string, string> | null = null;
    return { get: (key) => (index ??= indexIcons(notebooks)).get(key) };
  }, [notebooks]);
}

export function PageIcon({ page, icons, size = 13 }: { page: PageRef; icons: LibraryIcons; size?: number }) {
  if (page === "workspaceHome") return <InterfaceIcon name="home" size={size} />;
  if (page === "trash") return <InterfaceIcon name="trash" size={size} />;
  if (page === "settings") return <InterfaceIcon name="cog-6-tooth" size={size} />;
  const isNote = "note" in page;
  const key = isNote ? "note:" + page.note : "notebook:" + page.notebook;
  return <LibraryIcon id={icons.get(key) ?? ""} size={size} fallback={isNote ? "document" : "folder"} />;
}
