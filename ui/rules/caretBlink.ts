// When a caret blinks. Every blink is a frame the whole window composes again, so a caret blinks
// only while the user is at work, as a desktop's does (GTK's cursor-blink-timeout, 10 s in
// GNOME): shown at each key or click, then hidden and shown in turn until CARET_BLINK_FOR_MS after
// the last one, then shown and still until the next. The rate is the desktop's, a full on-and-off
// cycle in milliseconds as Qt and CodeMirror count it; 0 means the caret never blinks.
//
// The changes fall on whole multiples of half the cycle of the wall clock, as the status bar's
// clock changes as each second begins: at the usual rate of one cycle a second every other blink
// then shares the clock's frame instead of costing a frame of its own.

/** How long a caret blinks after the last key or click. */
export const CARET_BLINK_FOR_MS = 10_000;

/** The shortest half cycle: a faster blink is held at this. */
const SHORTEST_HALF_MS = 50;

const halfCycle = (cycleMs: number) => Math.max(cycleMs / 2, SHORTEST_HALF_MS);

/** The wall-clock time of a caret's next change after `now`: the first whole multiple of half the
 *  cycle at least `atLeastMs` away. */
export function nextBlinkAt(now: number, cycleMs: number, atLeastMs: number): number {
  const half = halfCycle(cycleMs);
  return Math.ceil((now + atLeastMs) / half) * half;
}

/** One caret's blinking; `show` draws it shown or hidden. A key or click (wake) shows it for at
 *  least half a cycle, as a native caret after a key; later changes come each half cycle, and
 *  stop (shown) one blink after CARET_BLINK_FOR_MS without a key or click. Only one timer runs. */
export class CaretBlink {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastInput = 0;
  private shown = true;

  constructor(
    private readonly cycleMs: number,
    private readonly show: (shown: boolean) => void,
    private readonly now: () => number = Date.now,
  ) {}

  /** A key or a click: shown at once, blinking from half a cycle on. */
  wake(): void {
    this.lastInput = this.now();
    this.setShown(true);
    if (this.cycleMs <= 0) return this.stop();
    this.schedule(nextBlinkAt(this.lastInput, this.cycleMs, halfCycle(this.cycleMs)));
  }

  /** Shown and still. */
  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.setShown(true);
  }

  get blinking(): boolean {
    return this.timer !== null;
  }

  private schedule(at: number) {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.change(), Math.max(0, at - this.now()));
  }

  private change() {
    this.timer = null;
    const now = this.now();
    if (now - this.lastInput >= CARET_BLINK_FOR_MS) return this.stop();
    this.setShown(!this.shown);
    // A quarter cycle of slack: a change that ran late still lands on the next multiple.
    this.schedule(nextBlinkAt(now, this.cycleMs, halfCycle(this.cycleMs) / 2));
  }

  private setShown(shown: boolean) {
    if (shown === this.shown) return;
    this.shown = shown;
    this.show(shown);
  }
}
