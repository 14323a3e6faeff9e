// Start of a window's page, in this order: the language is read (and followed across windows),
// then the window's drafts are recovered (after the journal is read), then the services are made
// and the root renders. No other module of the page does work when it is imported.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { ServicesProvider, type Services } from "./app/services";
import { createPageJournal } from "./drafts/journal";
import { startWindowDraftStore } from "./drafts/windowDrafts";
import { startLanguage } from "./i18n/language";
import { bridge, createBackendApi, exposeTestHooks, noteTextTransport } from "./services";

startLanguage();
const journal = createPageJournal();
const drafts = await startWindowDraftStore(bridge.currentWindowLabel(), noteTextTransport(bridge.invoke), journal);
const services: Services = { api: createBackendApi(drafts, bridge, journal), drafts };
exposeTestHooks({ drafts, findOrphanDrafts: () => services.api.findOrphanDrafts() });

const root = document.getElementById("root");
if (!root) throw new Error("index.html has no #root element");
createRoot(root).render(
  <StrictMode>
    <ServicesProvider services={services}>
      <App />
    </ServicesProvider>
  </StrictMode>,
);
