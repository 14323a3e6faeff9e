// Start of a window's page, in this order: the language is read (and followed across windows),
// then the window's drafts are recovered (after the journal is read; the first listing of the
// tree is sent meanwhile), then the services and the application state are made and the
// appearance applied, and only then does the root render, so a dark start shows no light flash.
// No other module of the page does work when it is imported.
import "./app/theme.css";
import "./app/frame.css";
import "./components/components.css";
import "./pages/pages.css";
import "./sidebar/sidebar.css";
import { StrictMode, lazy } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { AppStore, firstListing } from "./app/AppStore";
import { applyAppearance, applyFontSize } from "./app/appearance";
import { DialogService } from "./app/dialogs";
import { createPreferences } from "./app/preferences";
import type { Services } from "./app/services";
import { createPageJournal } from "./drafts/journal";
import { startWindowDraftStore } from "./drafts/windowDrafts";
import { startLanguage } from "./i18n/language";
import { bridge, createBackendApi, exposeTestHooks, noteTextTransport, type NotebookNode, type TrashItem } from "./services";
import { shell } from "./services/shell";
import { NotesList } from "./pages/notes/NotesList";
import { SearchResults } from "./pages/search/SearchResults";
import { SettingsPage } from "./pages/settings/SettingsPage";
import { TrashPage } from "./pages/trash/TrashPage";
import { Sidebar } from "./sidebar/Sidebar";
import { FormatToolbar } from "./toolbar/FormatToolbar";
import { FormatToolbarReveal } from "./toolbar/FormatToolbarReveal";
import { useNoteTransfer } from "./app/transfer";

startLanguage();
// The tree is listed while the drafts are recovered.
const listing = firstListing({
  listNotebooks: () => bridge.invoke<NotebookNode[]>("list_notebooks"),
  listTrash: () => bridge.invoke<TrashItem[]>("list_trash"),
});
listing.catch(() => {}); // the store reports a failure when it takes the listing
const journal = createPageJournal();
const drafts = await startWindowDraftStore(bridge.currentWindowLabel(), noteTextTransport(bridge.invoke), journal);
const api = createBackendApi(drafts, bridge, journal);
const prefs = createPreferences();
const store = new AppStore(api, prefs);
// A listing that came in during the recovery is in the store before the root first renders.
const bootstrapped = store.bootstrap(listing);
applyAppearance(prefs.getAppearance());
applyFontSize(prefs.getEditorFontSize());

const testBuild = shell()?.testHooks === true;
const services: Services = {
  api,
  drafts,
  store,
  prefs,
  dialogs: new DialogService(),
  // The pages, the sidebar and the search results plug in here as their parts are built.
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
  bootstrapped,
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
