import { useSyncExternalStore } from "react";
import { currentLanguage, subscribeLanguage, type Language } from "./language";

/** The current language; the component draws again whenever it changes, in any window. */
export function useLanguage(): Language {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}
