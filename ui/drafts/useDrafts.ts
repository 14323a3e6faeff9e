import { useSyncExternalStore } from "react";
import type { DraftStore } from "./DraftStore";

/** The store's version; the component draws again on every change of any entry. */
export function useDrafts(store: DraftStore): number {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.snapshot(),
  );
}
