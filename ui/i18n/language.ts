// The interface language: one value per program, kept in the shared local storage and followed
// across windows through the storage event. Chinese until startLanguage reads the stored one.

export type Language = "zh-CN" | "en";

export const LANGUAGE_KEY = "quorinnote-editor.language";

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Only an exact "en" gives English; anything else, or a storage failure, gives Chinese. */
export function readStoredLanguage(): Language {
  try {
    return storage()?.getItem(LANGUAGE_KEY) === "en" ? "en" : "zh-CN";
  } catch {
    return "zh-CN";
  }
}

let language: Language = "zh-CN";
const listeners = new Set<(language: Language) => void>();

export function currentLanguage(): Language {
  return language;
}

export function subscribeLanguage(listener: (language: Language) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function applyLanguage(next: Language): void {
  language = next;
  if (typeof document !== "undefined") document.documentElement.lang = next;
  for (const listener of [...listeners]) listener(next);
}

/** Writes the key first: when that fails the caller gets the failure and nothing changes. */
export function storeLanguage(next: Language): void {
  const s = storage();
  if (!s) throw new Error("本地存储不可用");
  s.setItem(LANGUAGE_KEY, next);
  applyLanguage(next);
}

/** Another window changed the language, or cleared the storage (no key). */
export function onStorageEvent(event: Pick<StorageEvent, "key">): void {
  if (event.key === null || event.key === LANGUAGE_KEY) applyLanguage(readStoredLanguage());
}

/** At the page's start, before anything is drawn: the stored language, followed from then on. */
export function startLanguage(): void {
  applyLanguage(readStoredLanguage());
  if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
    window.addEventListener("storage", onStorageEvent);
  }
}
