// Hands the editor's text to its owner after the frame that draws the change, in the idle
// time that follows it. The owner's work on a long note (staging the draft, its listeners)
// takes milliseconds: run between the next key and the frame that draws that key, it would
// delay the key on screen. So a report runs in an idle period that has room for what the last
// one took, and never while a change waits for its frame; keys that come faster share one
// report. Once a change has waited WAIT_MS it goes right after the next frame, room or not; a
// timer stands in for frames in a hidden window, and in the end sends whatever waits. Whoever
// needs the text now calls `flush`.

/** How long a change waits for an idle period with room for it. */
const WAIT_MS = 100;

const now = () => (typeof performance === "object" ? performance.now() : Date.now());

export class ChangeReport {
  private pending = false;
  /** When the oldest change not sent came. */
  private since = 0;
  /** A change came after the last frame began: the frame that draws it is still to come. */
  private undrawn = false;
  /** What the last report took, in milliseconds. */
  private cost = 0;
  private frame = 0;
  private idle = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastTimer = false;
  private held = false;

  constructor(private readonly send: () => void) {}

  /** A change happened; it is sent after the next frame unless flushed sooner. */
  mark(): void {
    if (!this.pending) this.since = now();
    this.pending = true;
    this.undrawn = true;
    if (this.timer === null) this.arm(false);
    if (!this.frame && typeof requestAnimationFrame === "function" && typeof requestIdleCallback === "function") {
      this.frame = requestAnimationFrame(() => this.drawn());
    }
  }

  /** While held (an input method composes), nothing is sent: its letters are not text yet. */
  hold(held: boolean): void {
    this.held = held;
  }

  /** Sends a pending change now. True when there was one. */
  flush(): boolean {
    this.stop();
    if (!this.pending || this.held) return false;
    this.pending = false;
    this.undrawn = false;
    const start = now();
    try {
      this.send();
    } finally {
      this.cost = now() - start;
    }
    return true;
  }

  private arm(last: boolean): void {
    this.lastTimer = last;
    this.timer = setTimeout(() => {
      this.timer = null;
      // Frames come and one will draw a change: it sends after that frame, unless frames
      // stopped coming after all.
      if (this.pending && !this.lastTimer && this.frame && document.visibilityState !== "hidden") this.arm(true);
      else this.flush();
    }, WAIT_MS);
  }

  /** The frame that draws every change so far has begun. */
  private drawn(): void {
    this.frame = 0;
    this.undrawn = false;
    if (!this.pending) return;
    if (now() - this.since >= WAIT_MS) {
      // Overdue: right after this frame, before anything else can start a new one.
      if (this.idle) cancelIdleCallback(this.idle);
      this.idle = 0;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        if (!this.undrawn) this.flush();
      };
      channel.port2.postMessage(null);
    } else if (!this.idle) this.idle = requestIdleCallback((deadline) => this.idleRun(deadline));
  }

  private idleRun(deadline: IdleDeadline): void {
    this.idle = 0;
    // A newer change waits for its frame: that frame asks again.
    if (!this.pending || this.undrawn) return;
    if (deadline.timeRemaining() >= this.cost || now() - this.since >= WAIT_MS) this.flush();
    else this.idle = requestIdleCallback((d) => this.idleRun(d));
  }

  private stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.frame) cancelAnimationFrame(this.frame);
    if (this.idle) cancelIdleCallback(this.idle);
    this.timer = null;
    this.frame = 0;
    this.idle = 0;
  }
}
