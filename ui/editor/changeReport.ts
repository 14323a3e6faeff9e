// Hands the editor's text to its owner after the frame that draws the change, in the idle
// time that follows it: copying a long note out of the editor costs milliseconds, and doing
// it inside the keystroke, or before the next key that is already waiting, would delay that
// key on screen; keys that come faster than that share one report. A timer caps the wait,
// and stands in for the frame in a window that is hidden. Whoever needs the text now calls
// `flush`.

/** How long a change may wait when no frame comes. */
const FALLBACK_MS = 100;

export class ChangeReport {
  private pending = false;
  private frame = 0;
  private idle = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly send: () => void) {}

  /** A change happened; it is sent after the next frame unless flushed sooner. */
  mark(): void {
    this.pending = true;
    if (this.timer !== null) return;
    this.timer = setTimeout(() => this.flush(), FALLBACK_MS);
    if (typeof requestAnimationFrame === "function") {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        if (typeof requestIdleCallback === "function") {
          this.idle = requestIdleCallback(() => {
            this.idle = 0;
            this.flush();
          });
          return;
        }
        const channel = new MessageChannel();
        channel.port1.onmessage = () => this.flush();
        channel.port2.postMessage(null);
      });
    }
  }

  /** Sends a pending change now. True when there was one. */
  flush(): boolean {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.frame) cancelAnimationFrame(this.frame);
    if (this.idle) cancelIdleCallback(this.idle);
    this.timer = null;
    this.frame = 0;
    this.idle = 0;
    if (!this.pending) return false;
    this.pending = false;
    this.send();
    return true;
  }
}
