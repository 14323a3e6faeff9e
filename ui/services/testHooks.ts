// Only in the test build of the program (its shell object says testHooks): the end-to-end tests
// drive the window's real draft store, as typing in a note does, list its orphan drafts, and read
// the application state and the frame's render counts.
import type { DraftStore } from "../drafts/DraftStore";
import type { OrphanDraft } from "../drafts/mirror";
import { shell } from "./shell";

interface QuorinTestHooks {
  drafts: DraftStore;
  findOrphanDrafts(): Promise<OrphanDraft[]>;
  /** The window's application state, to read what the frame shows. */
  store: { getState(): unknown };
  /** How often each part of the frame has drawn. */
  renders: Record<string, number>;
  /** The benchmarks' baselines drawn over the frame (loaded on first use). */
  bench?: () => Promise<unknown>;
}

declare global {
  interface Window {
    __QUORIN_TEST__?: QuorinTestHooks;
  }
}

export function exposeTestHooks(hooks: QuorinTestHooks): void {
  if (shell()?.testHooks !== true) return;
  Object.defineProperty(window, "__QUORIN_TEST__", { value: Object.freeze({ ...hooks }), enumerable: false });
}
