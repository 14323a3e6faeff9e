// Work that may wait runs when the page has nothing else to do, after a frame and never inside
// the handling of a key: in an idle period with at least `roomMs` left, so that it ends before
// the next frame is due. The time limit bounds the wait on a page that is never idle long enough.
// Where there is no idle callback (outside a browser) the work runs at once.
export function whenIdle(run: () => void, timeoutMs: number, roomMs = 0): () => void {
  if (typeof requestIdleCallback !== "function") {
    run();
    return () => {};
  }
  const until = Date.now() + timeoutMs;
  let id = 0;
  const attempt = (deadline: IdleDeadline) => {
    const left = until - Date.now();
    if (deadline.didTimeout || left <= 0 || deadline.timeRemaining() >= roomMs) run();
    else id = requestIdleCallback(attempt, { timeout: left });
  };
  id = requestIdleCallback(attempt, { timeout: timeoutMs });
  return () => cancelIdleCallback(id);
}
