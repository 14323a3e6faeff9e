// The title renames the note pages have scheduled and not yet finished. A page holds one while
// its delay runs; whoever starts it (the page's timer, the page closing, the window closing) takes
// it, so it is sent once. The window's close waits for every rename under way: the answer that
// lets the window close ends the page, and a rename not yet sent would be lost with it.

/** A held rename; only its holder and the registry know it. */
export interface HeldRename {
  readonly send: () => Promise<unknown>;
}

export class PendingRenames {
  private readonly held = new Set<HeldRename>();
  private readonly running = new Set<Promise<void>>();

  hold(send: () => Promise<unknown>): HeldRename {
    const rename = { send };
    this.held.add(rename);
    return rename;
  }

  /** Forgets a rename not to be sent (its title changed again). */
  drop(rename: HeldRename): void {
    this.held.delete(rename);
  }

  /** Sends a rename still held; settles when it is done. A failure is its sender's to show. */
  start(rename: HeldRename): Promise<void> {
    if (!this.held.delete(rename)) return Promise.resolve();
    const run: Promise<void> = rename
      .send()
      .then(
        () => {},
        () => {},
      )
      .finally(() => this.running.delete(run));
    this.running.add(run);
    return run;
  }

  /** Sends every held rename and waits for all under way. */
  async settle(): Promise<void> {
    for (const rename of [...this.held]) void this.start(rename);
    await Promise.all([...this.running]);
  }
}
