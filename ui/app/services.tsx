// The one context through which the page's services reach the views. main.tsx makes them once
// per page and wraps the root in ServicesProvider; nothing else holds them.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { DraftStore } from "../drafts/DraftStore";
import type { EditorHost } from "../editor";
import { pickImageFile } from "../rules/images";
import type { BackendApiType } from "../services";
import type { AppStore } from "./AppStore";
import type { DialogService } from "./dialogs";
import type { FrameSlots } from "./slots";
import type { Preferences } from "./preferences";
import { NoteActions } from "./noteActions";

export interface Services {
  /** Every command and the shell's services. */
  api: BackendApiType;
  /** The window's one owner of note text (also `api.drafts`). */
  drafts: DraftStore;
  /** The window's application state; views read it and call its actions. */
  store: AppStore;
  prefs: Preferences;
  /** Confirmations, prompts and alerts drawn by the page. */
  dialogs: DialogService;
  /** The pages, the sidebar and the search results put into the frame. */
  slots: FrameSlots;
  /** The store's first listing, begun as the page started: sent before the draft recovery and
   *  taken before the first render when it has arrived by then, so the frame is drawn once. */
  bootstrapped?: Promise<void>;
  /** Render counts of the frame's parts; kept only in the test build. */
  renders?: Record<string, number>;
}

export const ServicesContext = createContext<Services | null>(null);

export function ServicesProvider({ services, children }: { services: Services; children: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("useServices is called outside ServicesProvider");
  return services;
}

/** What a note editor needs from the program: its `host` prop. */
function editorHostOf({ api, drafts }: Services): EditorHost {
  return {
    openLink: async (url) => void (await api.openExternal(url)),
    storeImage: (notePath, source) => api.storeImage(notePath, source),
    localFileUrl: (path) => api.toLocalFileUrl(path),
    addPendingEdits: (flush) => drafts.addPendingEdits(flush),
    pickImage: api.insideShell() ? () => pickImageFile(api.dialogs.open) : null,
    caretBlinkMs: api.caretBlinkMs(),
  };
}

export function useEditorHost(): EditorHost {
  const services = useServices();
  return useMemo(() => editorHostOf(services), [services]);
}

/** The note page's actions over this window's services. */
export function useNoteActions(): NoteActions {
  const { api, drafts, store } = useServices();
  return useMemo(() => new NoteActions(api, drafts, store), [api, drafts, store]);
}
