// The window's DraftStore, made at the page's start before anything renders, and seeded with
// the drafts this window's mirror kept from its last run. The transport to the notes' text is
// handed in: the draft store knows no services.
import { DraftStore, type DraftEntry, type DraftTransport } from "./DraftStore";
import type { DraftJournal } from "./journal";
import { MirrorWriter, localStore, mirrorKey, readMirror, restoreFromJournal } from "./mirror";

export function createWindowDraftStore(label: string, transport: DraftTransport, journal: DraftJournal): DraftStore {
  const key = mirrorKey(label);
  const writer = new MirrorWriter(localStore(), key, journal);
  const persist = Object.assign((unsaved: DraftEntry[]) => writer.write(unsaved), { flush: () => writer.flush() });
  const store = new DraftStore(transport, persist);
  writer.onFailure = (e) => store.mirrorFailed(e);
  // A page that goes away leaves its list in local storage, not only in the journal.
  globalThis.addEventListener?.("pagehide", () => store.flushMirror());
  const stored = readMirror(localStore(), key);
  if (stored) store.recover(stored);
  return store;
}

/**
 * The journal's copy of this window's key first goes back into local storage, in case the last
 * run ended before local storage reached the disk. No other window writes this key while this one
 * starts, so the journal's text is the newer one. `reader` reads that copy: the page's own
 * connection to the journal's database (see startJournalReader), so the start does not wait for
 * the journal's writing thread to come up; this page has written nothing yet that it could miss.
 */
export async function startWindowDraftStore(label: string, transport: DraftTransport, journal: DraftJournal, reader = journal): Promise<DraftStore> {
  await restoreFromJournal(localStore(), [mirrorKey(label)], reader);
  return createWindowDraftStore(label, transport, journal);
}
