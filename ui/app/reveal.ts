// The window's one pending reveal: the search results fill it when a hit is chosen, and the note
// page of that path takes it (once) and moves its cursor to the start of the hit's line.
export const REVEAL_SEARCH_EVENT = "jqv-reveal-search";

interface RevealRequest {
  path: string;
  /** 1-based line of the hit. */
  line: number;
}

export class PendingReveal {
  private slot: RevealRequest | null = null;

  constructor(private readonly target: Pick<EventTarget, "dispatchEvent"> | null = typeof window === "undefined" ? null : window) {}

  /** Fills the slot and tells the note pages. */
  fill(path: string, line: number): void {
    this.slot = { path, line };
    this.target?.dispatchEvent(new Event(REVEAL_SEARCH_EVENT));
  }

  /** The request for this path, which empties the slot; null when the slot holds another. */
  take(path: string): RevealRequest | null {
    const slot = this.slot;
    if (!slot || slot.path !== path) return null;
    this.slot = null;
    return slot;
  }
}

/** Where line `line` (1-based) starts in the text; past the end for a line the text lacks. */
export function lineStartOffset(text: string, line: number): number {
  let offset = 0;
  for (let i = 1; i < line; i++) {
    const nl = text.indexOf("\n", offset);
    if (nl < 0) return text.length;
    offset = nl + 1;
  }
  return offset;
}
