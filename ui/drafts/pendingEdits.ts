// Editors hand their text to the draft store a moment after a keystroke (see the note
// editor's change report). Anything that decides on a draft — a save, a flush before
// closing, a check against the disk, a relocation — first collects what is still on its
// way, so no decision is made on text older than what the user sees.
export class PendingEdits {
  private readonly sources = new Set<() => void>();

  /** Registers an editor's flush; returns the function that unregisters it. */
  add(flush: () => void): () => void {
    this.sources.add(flush);
    return () => void this.sources.delete(flush);
  }

  /** Hands every editor's pending text over now. */
  flush(): void {
    for (const flush of [...this.sources]) flush();
  }
}
