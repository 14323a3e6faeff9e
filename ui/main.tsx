// Start of a window's page. The order matters: the language is read (and followed across
// windows) first, then the window's drafts are recovered (windowDrafts waits for the journal),
// and only then does anything render.
import "./i18n/language";
import "./drafts/windowDrafts";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { BackendApi } from "./services/api";
import { exposeTestHooks } from "./services/testHooks";

exposeTestHooks({ drafts: BackendApi.drafts, findOrphanDrafts: () => BackendApi.findOrphanDrafts() });

const root = document.getElementById("root");
if (!root) throw new Error("index.html has no #root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
