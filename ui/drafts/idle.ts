// Work that may wait runs when the page has nothing else to do, after a frame and never inside
// the handling of a key. The time limit bounds the wait on a page that is never idle. Where
// there is no idle callback (outside a browser) the work runs at once.
export function whenIdle(run: () => void, timeoutMs: number): () => void {
  if (typeof requestIdleCallback !== "function") {
    run();
    return () => {};
  }
  const id = requestIdleCallback(() => run(), { timeout: timeoutMs });
  return () => cancelIdleCallback(id);
}
