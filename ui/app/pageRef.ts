// The page a tab or the main area shows, and its key: the one way pages are compared, stored
// (favourites) and carried in a new window's address.
import { translate } from "../i18n/translate";

type NamedPage = "workspaceHome" | "trash" | "settings";
export type PageRef = NamedPage | { note: string } | { notebook: string };

export const PRODUCT_NAME = "QuorinNoteEditor";

const NAMED: readonly string[] = ["workspaceHome", "trash", "settings"];

export function pageKeyOf(page: PageRef): string {
  if (typeof page === "string") return page;
  return "note" in page ? "note:" + page.note : "notebook:" + page.notebook;
}

export const samePage = (a: PageRef, b: PageRef) => pageKeyOf(a) === pageKeyOf(b);

export function parsePageKey(text: string): PageRef | null {
  const key = text.trim();
  if (!key) return null;
  if (NAMED.includes(key)) return key as NamedPage;
  if (key.startsWith("note:") && key.length > "note:".length) return { note: key.slice("note:".length) };
  if (key.startsWith("notebook:") && key.length > "notebook:".length) return { notebook: key.slice("notebook:".length) };
  return null;
}

/** The "bootstrap" query parameter of a window's address; any failure gives none. */
export function bootstrapPageFromUrl(search: string = typeof location === "undefined" ? "" : location.search): PageRef | null {
  try {
    // URLSearchParams already percent-decodes the value.
    const raw = new URLSearchParams(search).get("bootstrap");
    return raw === null ? null : parsePageKey(raw);
  } catch {
    return null;
  }
}

export const notePathOf = (page: PageRef): string | null => (typeof page === "object" && "note" in page ? page.note : null);
export const notebookPathOf = (page: PageRef): string | null => (typeof page === "object" && "notebook" in page ? page.notebook : null);

const lastPathSegment = (path: string) => path.split("/").filter(Boolean).pop() ?? path;

export function pageTitle(page: PageRef): string {
  if (page === "workspaceHome") return translate("笔记");
  if (page === "trash") return translate("回收站");
  if (page === "settings") return translate("设置");
  const path = notePathOf(page) ?? notebookPathOf(page);
  return path ? lastPathSegment(path) : PRODUCT_NAME;
}
