// The frame's reads of the one services context: the store's state by selector, and render counts.
import { useContext, useSyncExternalStore } from "react";
import type { AppState, AppStore } from "./AppStore";
import { ServicesContext, useServices } from "./services";

export { useServices, useNoteActions, useEditorHost } from "./services";
export type { Services } from "./services";
export type { FrameSlots, NotePageProps, NotebookPageProps, PlainPageProps, FormatToolbarProps, FormatToolbarRevealProps, NoteTransfer } from "./slots";

/** A part of the store's state; the component draws again only when that part changes identity. */
export function useAppState<T>(select: (state: AppState) => T): T {
  const { store } = useServices();
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

export function useStore(): AppStore {
  return useServices().store;
}

/** Counts the draws of a part of the frame, in the test build only. */
export function useRenderCount(part: string): void {
  const renders = useContext(ServicesContext)?.renders;
  if (renders) renders[part] = (renders[part] ?? 0) + 1;
}
