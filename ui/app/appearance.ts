// Applying the preferences to the document, and the two preference changes that involve the
// back end. The appearance is applied before the first drawing so a dark start shows no flash.
import { useEffect, useState } from "react";
import type { BackendApiType } from "../services";
import { currentLanguage, storeLanguage, type Language } from "../i18n/language";
import { pageThemeBackground, PREFS_CHANGED_EVENT, type Appearance, type PageTheme, type Preferences } from "./preferences";

export function applyAppearance(mode: Appearance, root: HTMLElement = document.documentElement): void {
  if (mode === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", mode);
}

export function applyFontSize(size: number, root: HTMLElement = document.documentElement): void {
  root.style.setProperty("--jq-ui-font-size", `${size}px`);
  root.style.setProperty("--jq-editor-font-size", `${size}px`);
}

const prefsChanged = () => window.dispatchEvent(new Event(PREFS_CHANGED_EVENT));

/** The settings page's controls: store, apply, and tell this window's listeners. */
export function setFontSizePreference(prefs: Preferences, size: number): void {
  prefs.setEditorFontSize(size);
  applyFontSize(size);
  prefsChanged();
}

export function setAppearancePreference(prefs: Preferences, mode: Appearance): void {
  prefs.setAppearance(mode);
  applyAppearance(mode);
  prefsChanged();
}

export function setPageThemePreference(prefs: Preferences, theme: PageTheme): void {
  prefs.setEditorTheme(theme);
  prefsChanged();
}

const darkQuery = () => (typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null);

function isDarkAppearance(root: HTMLElement = document.documentElement): boolean {
  const theme = root.getAttribute("data-theme");
  if (theme === "dark") return true;
  if (theme === "light") return false;
  return darkQuery()?.matches ?? false;
}

interface EditorPrefs {
  fontSize: number;
  /** The note area's background; null draws the surface colour. */
  pageBackground: string | null;
}

function readEditorPrefs(prefs: Preferences): EditorPrefs {
  return { fontSize: prefs.getEditorFontSize(), pageBackground: pageThemeBackground(prefs.getEditorTheme(), isDarkAppearance()) };
}

/** The font size and the page background for the note page, following this window's changes. */
export function useEditorPrefs(prefs: Preferences): EditorPrefs {
  const [value, setValue] = useState(() => readEditorPrefs(prefs));
  useEffect(() => {
    const update = () =>
      setValue((old) => {
        const next = readEditorPrefs(prefs);
        return old.fontSize === next.fontSize && old.pageBackground === next.pageBackground ? old : next;
      });
    const query = darkQuery();
    window.addEventListener(PREFS_CHANGED_EVENT, update);
    query?.addEventListener("change", update);
    update();
    return () => {
      window.removeEventListener(PREFS_CHANGED_EVENT, update);
      query?.removeEventListener("change", update);
    };
  }, [prefs]);
  return value;
}

type LanguageApi = Pick<BackendApiType, "flushDrafts" | "setAppLanguage">;

/**
 * Saves the drafts, tells the back end, then stores and applies. On any failure the back end is
 * given the language still in effect again: it may have saved the new one before failing (the
 * tray), and its preferences must not say a language the page does not show.
 */
export async function changeLanguage(api: LanguageApi, language: Language, store: (l: Language) => void = storeLanguage): Promise<void> {
  await api.flushDrafts();
  const previous = currentLanguage();
  try {
    await api.setAppLanguage(language);
    store(language);
  } catch (e) {
    await api.setAppLanguage(previous).catch(() => undefined);
    throw e;
  }
}

/** Shows the tray icon or not; the local mirror changes only when the back end agreed. */
export async function changeTrayIcon(api: Pick<BackendApiType, "setTrayIconEnabled">, prefs: Preferences, enabled: boolean): Promise<void> {
  await api.setTrayIconEnabled(enabled);
  prefs.setMenuBarIconEnabled(enabled);
  prefsChanged();
}
