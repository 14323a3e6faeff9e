// The preferences kept in the shared local storage. Reads never fail (a storage failure gives
// the default), writes that fail are ignored, and storing an empty value removes the key.
export type Appearance = "system" | "light" | "dark";
export type PageTheme = "system" | "parchment" | "cool" | "highContrast";

export const PREFIX = "quorinnote-editor.";
export const FONT_SIZE_KEY = PREFIX + "editor.fontSize";
export const FONT_SIZE_MIGRATED_KEY = PREFIX + "editor.fontSizeDefault13Migrated";
const PAGE_THEME_KEY = PREFIX + "editor.colorTheme";
export const APPEARANCE_KEY = PREFIX + "appearance.mode";
export const MENUBAR_KEY = PREFIX + "menubar.enabled";
const SIDEBAR_WIDTH_KEY = "jq.sidebarWidth";
export const FAVORITES_KEY = "jq.favoritePages";

export const PREFS_CHANGED_EVENT = "jq-prefs-changed";

export const APPEARANCES: readonly Appearance[] = ["system", "light", "dark"];
export const PAGE_THEMES: readonly PageTheme[] = ["system", "parchment", "cool", "highContrast"];
export const APPEARANCE_LABELS: Record<Appearance, string> = { system: "跟随系统", light: "浅色", dark: "深色" };
export const PAGE_THEME_LABELS: Record<PageTheme, string> = {
  system: "默认",
  parchment: "暖色纸张",
  cool: "冷色纸张",
  highContrast: "高对比",
};

export type StorageLike = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function browserStorage(): StorageLike | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readKey(storage: StorageLike | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(storage: StorageLike | null, key: string, value: string): void {
  try {
    if (value === "") storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // A full or refused storage keeps the old value; the preference still applies in this window.
  }
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** Decimal text: a finite number, or null for anything else (including an empty text). */
function parseDecimal(text: string | null): number | null {
  if (text === null || text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

export function createPreferences(storage: StorageLike | null = browserStorage()) {
  return {
    getEditorFontSize(): number {
      // The old default was 15; it becomes 13 once, and a 15 chosen afterwards stays.
      if (readKey(storage, FONT_SIZE_MIGRATED_KEY) !== "1") {
        const stored = readKey(storage, FONT_SIZE_KEY);
        if (stored === null || stored === "15") writeKey(storage, FONT_SIZE_KEY, "13");
        writeKey(storage, FONT_SIZE_MIGRATED_KEY, "1");
      }
      const n = parseDecimal(readKey(storage, FONT_SIZE_KEY) ?? "13");
      return n === null ? 13 : clamp(n, 12, 20);
    },
    setEditorFontSize(size: number): void {
      writeKey(storage, FONT_SIZE_KEY, String(size));
      writeKey(storage, FONT_SIZE_MIGRATED_KEY, "1");
    },
    getEditorTheme(): PageTheme {
      const v = readKey(storage, PAGE_THEME_KEY);
      return (PAGE_THEMES as readonly string[]).includes(v ?? "") ? (v as PageTheme) : "system";
    },
    setEditorTheme(theme: PageTheme): void {
      writeKey(storage, PAGE_THEME_KEY, theme);
    },
    getAppearance(): Appearance {
      const v = readKey(storage, APPEARANCE_KEY);
      return (APPEARANCES as readonly string[]).includes(v ?? "") ? (v as Appearance) : "system";
    },
    setAppearance(mode: Appearance): void {
      writeKey(storage, APPEARANCE_KEY, mode);
    },
    getMenuBarIconEnabled(): boolean {
      const v = readKey(storage, MENUBAR_KEY);
      return v === null ? true : v === "1" || v === "true";
    },
    setMenuBarIconEnabled(enabled: boolean): void {
      writeKey(storage, MENUBAR_KEY, enabled ? "1" : "0");
    },
    getSidebarWidth(): number {
      const n = parseDecimal(readKey(storage, SIDEBAR_WIDTH_KEY));
      return n === null ? 240 : clampSidebarWidth(n);
    },
    setSidebarWidth(width: number): void {
      writeKey(storage, SIDEBAR_WIDTH_KEY, String(clampSidebarWidth(width)));
    },
    getFavoriteKeys(): string[] {
      return parseFavorites(readKey(storage, FAVORITES_KEY));
    },
    setFavoriteKeys(keys: readonly string[]): void {
      writeKey(storage, FAVORITES_KEY, JSON.stringify(keys));
    },
  };
}

export type Preferences = ReturnType<typeof createPreferences>;

export const clampSidebarWidth = (width: number) => clamp(Math.round(width), 200, 360);

export function parseFavorites(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

/** The note area's background for a page theme; null means the surface colour. */
export function pageThemeBackground(theme: PageTheme, dark: boolean): string | null {
  const table: Record<PageTheme, [string, string] | null> = {
    system: null,
    parchment: ["#fdf7ed", "#2e2920"],
    cool: ["#f2f7fc", "#1f242e"],
    highContrast: ["#ffffff", "#000000"],
  };
  const pair = table[theme];
  return pair ? pair[dark ? 1 : 0] : null;
}
