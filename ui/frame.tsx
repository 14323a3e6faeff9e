// The frame of a window's page: React, the frame's views and the pages plugged into it, and the
// render of the root. Most of the page's script is here; main.tsx loads it while the drafts are
// recovered and calls renderFrame once they are. Nothing runs at import time.
import { StrictMode, lazy } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { DialogService } from "./app/dialogs";
import type { Services } from "./app/services";
import { exposeTestHooks } from "./services";
import { shell } from "./services/shell";
import { NotesList } from "./pages/notes/NotesList";
import { SearchResults } from "./pages/search/SearchResults";
import { SettingsPage } from "./pages/settings/SettingsPage";
import { TrashPage } from "./pages/trash/TrashPage";
import { Sidebar } from "./sidebar/Sidebar";
import { FormatToolbar } from "./toolbar/FormatToolbar";
import { FormatToolbarReveal } from "./toolbar/FormatToolbarReveal";
import { useNoteTransfer } from "./app/transfer";

/** What the start made before the frame: the window's drafts, the services over them and the store. */
type StartedPage = Pick<Services, "api" | "drafts" | "store" | "prefs" | "bootstrapped">;

export function renderFrame(started: StartedPage): void {
  const { api, drafts, store } = started;
  const testBuild = shell()?.testHooks === true;
  const services: Services = {
    ...started,
    dialogs: new DialogService(),
    slots: {
      sidebar: Sidebar,
      // The editor is the largest part of the page; it loads when a note is first shown.
      notePage: lazy(() => import("./pages/note/NotePage")),
      notesList: NotesList,
      trashPage: TrashPage,
      searchResults: SearchResults,
      settingsPage: SettingsPage,
      formatToolbar: FormatToolbar,
      formatToolbarReveal: FormatToolbarReveal,
      useNoteTransfer,
    },
    renders: testBuild ? {} : undefined,
  };
  exposeTestHooks({
    drafts,
    findOrphanDrafts: () => api.findOrphanDrafts(),
    store,
    renders: services.renders ?? {},
    bench: () => import("./app/benchMount"),
  });

  const root = document.getElementById("root");
  if (!root) throw new Error("index.html has no #root element");
  createRoot(root).render(
    <StrictMode>
      <AppRoot services={services} />
    </StrictMode>,
  );
}
