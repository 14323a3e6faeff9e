// The window's DraftStore, made when the page's script loads, before anything renders, and
// seeded with the drafts this window's mirror kept from its last run.
import { currentWindowLabel, invoke } from "../backend/bridge";
import { DraftStore } from "./DraftStore";
import { localStore, mirrorKey, readMirror, writeMirror } from "./mirror";

export function createWindowDraftStore(label: string = currentWindowLabel()): DraftStore {
  const key = mirrorKey(label);
  const store = new DraftStore(
    {
      read: (path) => invoke<string>("read_note", { path }),
      write: (path, content, expectedContent) => invoke("write_note", { path, content, expectedContent }),
    },
    (unsaved) => writeMirror(localStore(), key, unsaved),
  );
  const stored = readMirror(localStore(), key);
  if (stored) store.recover(stored);
  return store;
}

export const draftStore = createWindowDraftStore();
