// Where Tab goes while a modal dialog is open: round the dialog's own controls, never on to the
// page behind it (the engine lets Tab leave even a native modal dialog for the page's body).

const FOCUSABLE = "button, input, select, textarea, a[href], [tabindex]";

/** The controls Tab reaches inside `root`, in document order. */
function tabStops(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && !el.matches(":disabled") && el.getClientRects().length > 0);
}

/** The control Tab (or Shift-Tab, `back`) moves to: past the last one it comes round to the
 *  first, and from outside the dialog it enters at the first (or the last). Null leaves the move
 *  to the engine, which stays inside. */
function nextTabStop(stops: readonly HTMLElement[], current: Element | null, back: boolean): HTMLElement | null {
  if (stops.length === 0) return null;
  const at = current ? stops.indexOf(current as HTMLElement) : -1;
  if (at < 0) return back ? stops[stops.length - 1] : stops[0];
  if (back && at === 0) return stops[stops.length - 1];
  if (!back && at === stops.length - 1) return stops[0];
  return null;
}

/** Keeps a Tab key inside the modal dialog `root`; other keys pass. For a listener on the window,
 *  since the focus may have left the dialog. */
export function keepTabInside(root: Element, e: KeyboardEvent): void {
  if (e.key !== "Tab") return;
  const stops = tabStops(root);
  const next = nextTabStop(stops, document.activeElement, e.shiftKey);
  if (next || stops.length === 0) e.preventDefault();
  next?.focus();
}
