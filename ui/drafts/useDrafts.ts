import { useSyncExternalStore } from "react";
import type { DraftStore } from "./DraftStore";
import { draftStore } from "./windowDrafts";

/** The store's version; the component draws again on every change of any entry. */
export function useDrafts(store: DraftStore = draftStore): number {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.snapshot(),
  );
}
