// Editors hand their text to the draft store a moment after a keystroke (see the note
// editor's change report). Anything that decides on a draft — a save, a flush before
// closing, a check against the disk, a relocation — first collects what is still on its
// way, so no decision is made on text older than what the user sees.
const sources = new Set<() => void>();

/** Registers an editor's flush; returns the function that unregisters it. */
export function addPendingEdits(flush: () => void): () => void {
  sources.add(flush);
  return () => void sources.delete(flush);
}

/** Hands every editor's pending text over now. */
export function flushPendingEdits(): void {
  for (const flush of [...sources]) flush();
}
