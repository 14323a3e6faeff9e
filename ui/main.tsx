// Start of a window's page, in this order: the language is read (and followed across windows),
// then the window's drafts are recovered (after the journal is read; the first listing of the
// tree is sent meanwhile, and the frame's script loads and runs), then the services and the
// application state are made and the appearance applied (the script in index.html's head already
// put the stored one on the document before the first paint), and only then does the root render.
// No other module of the page does work when it is imported.
import "./app/theme.css";
import "./app/frame.css";
import "./components/components.css";
import "./pages/pages.css";
import "./sidebar/sidebar.css";
// With the others here, the frame's script brings no style sheet of its own to wait for.
import "./toolbar/toolbar.css";
import { AppStore, firstListing } from "./app/AppStore";
import { applyAppearance, applyFontSize } from "./app/appearance";
import { createPreferences } from "./app/preferences";
import { createPageJournal, startJournalReader } from "./drafts/journal";
import { startWindowDraftStore } from "./drafts/windowDrafts";
import { startLanguage } from "./i18n/language";
import type { NotebookNode, TrashItem } from "./records/backend";
import { bridge, createBackendApi, heldNoteReads, noteTextTransport } from "./services";

// No top-level await: the start's modules share their files with the frame's, and a file still
// waiting in its top level would hold up the frame's import of it.
void start();

async function start(): Promise<void> {
  startLanguage();
  // The tree's first screen is listed while the drafts are recovered; the store asks for the rest.
  const listing = firstListing({
    listNotebooks: () => bridge.invoke<NotebookNode[]>("list_notebooks", { firstScreen: true }),
    listTrash: () => bridge.invoke<TrashItem[]>("list_trash"),
  });
  listing.then(
    () => performance.mark("jq-boot-listed"),
    () => {},
  ); // the store reports a failure when it takes it
  // The journal's worker starts with the first draft written; the start's reads need none.
  const reader = startJournalReader();
  const journal = createPageJournal(reader);
  const noteReads = heldNoteReads(bridge);
  const recovered = startWindowDraftStore(bridge.currentWindowLabel(), noteTextTransport(bridge.invoke, noteReads), journal, reader);
  // React and the views are most of the page's script: they are read and run while the journal
  // is opened, instead of before it.
  const frame = import("./frame");
  const drafts = await recovered;
  performance.mark("jq-boot-drafts");
  const api = createBackendApi(drafts, bridge, journal, noteReads);
  const prefs = createPreferences();
  const store = new AppStore(api, prefs);
  // A listing that came in during the recovery is in the store before the root first renders.
  const bootstrapped = store.bootstrap(listing);
  applyAppearance(prefs.getAppearance());
  applyFontSize(prefs.getEditorFontSize());
  const { renderFrame } = await frame;
  performance.mark("jq-boot-render");
  renderFrame({ api, drafts, store, prefs, bootstrapped });
}
