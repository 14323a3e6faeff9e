// The window's DraftStore, made when the page's script loads, before anything renders, and
// seeded with the drafts this window's mirror kept from its last run.
import { currentWindowLabel, invoke } from "../services/bridge";
import { DraftStore } from "./DraftStore";
import { draftJournal, type DraftJournal } from "./journal";
import { localStore, mirrorKey, readMirror, restoreFromJournal, writeMirror } from "./mirror";

export function createWindowDraftStore(label: string = currentWindowLabel(), journal: DraftJournal = draftJournal): DraftStore {
  const key = mirrorKey(label);
  const store = new DraftStore(
    {
      read: (path) => invoke<string>("read_note", { path }),
      write: (path, content, expectedContent) => invoke("write_note", { path, content, expectedContent }),
    },
    (unsaved) => writeMirror(localStore(), key, unsaved, journal),
  );
  const stored = readMirror(localStore(), key);
  if (stored) store.recover(stored);
  return store;
}

/**
 * The journal's copy of this window's key first goes back into local storage, in case the last
 * run ended before local storage reached the disk. No other window writes this key while this one
 * starts, so the journal's text is the newer one.
 */
export async function startWindowDraftStore(
  label: string = currentWindowLabel(),
  journal: DraftJournal = draftJournal,
): Promise<DraftStore> {
  await restoreFromJournal(localStore(), [mirrorKey(label)], journal);
  return createWindowDraftStore(label, journal);
}

export const draftStore = await startWindowDraftStore();
