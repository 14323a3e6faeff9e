// The caret of the page's other fields (the inputs, the text areas, a table cell's editor) blinks
// as the note editor's drawn caret does: at the desktop's rate while the user is at work, shown
// and still 10 s after the last key or click. The shell starts the engine with its caret still
// (the note editor draws its own), so a field's caret blinks only by its colour: while it is off,
// the attribute below makes it transparent. A table cell's editor lies inside the note editor's
// text, where any change of the document has that editor measure itself again: its attribute
// goes on the element around the outermost editor instead, and the style reaches the focused cell.
import { CaretBlink } from "../rules/caretBlink";

/** Set while the caret of the focused field is in its hidden half (frame.css draws it so). */
export const CARET_OFF_ATTRIBUTE = "data-jq-caret-off";

const TEXT_INPUTS = new Set(["text", "search", "url", "email", "password", "tel", "number"]);

/** The element whose attribute hides the engine's caret of `field`, or null where the field has
 *  no caret of the engine's to blink (not a text field, or an editor that draws its own). */
function caretHost(field: Element | null): HTMLElement | null {
  if (field instanceof HTMLInputElement) return TEXT_INPUTS.has(field.type) && !field.readOnly ? field : null;
  if (field instanceof HTMLTextAreaElement) return field.readOnly ? null : field;
  if (!(field instanceof HTMLElement) || !field.isContentEditable) return null;
  // The note editor's text: its caret is the drawn one, a layer beside the text.
  const around = field.parentElement;
  if (around && [...around.children].some((el) => el.classList.contains("jq-editor-caret"))) return null;
  let outermost: HTMLElement | null = null;
  for (let el = field.closest<HTMLElement>(".cm-editor"); el; el = el.parentElement?.closest<HTMLElement>(".cm-editor") ?? null) outermost = el;
  return outermost?.parentElement ?? field;
}

/** Blinks the caret of whichever field of `doc` has the focus, with a cycle of `cycleMs` (0: the
 *  caret never blinks). Returns the function that stops it. */
export function blinkFieldCarets(doc: Document, cycleMs: number): () => void {
  let field: Element | null = null;
  let host: HTMLElement | null = null;
  let blink: CaretBlink | null = null;
  const release = () => {
    blink?.stop();
    host?.removeAttribute(CARET_OFF_ATTRIBUTE);
    field = host = blink = null;
  };
  const follow = () => {
    // A key in the same field as the last one costs no look at the page.
    if (doc.activeElement !== field) {
      release();
      field = doc.activeElement;
      const el = (host = caretHost(field));
      if (el) blink = new CaretBlink(cycleMs, (shown) => el.toggleAttribute(CARET_OFF_ATTRIBUTE, !shown));
    }
    blink?.wake();
  };
  // The focus has moved by the time focusin is seen; a key or a click in the same field wakes it.
  const events = ["focusin", "keydown", "pointerdown", "compositionupdate"] as const;
  const onFocusOut = (e: FocusEvent) => {
    if (!e.relatedTarget) release(); // to nothing; a move to another field is that field's focusin
  };
  for (const name of events) doc.addEventListener(name, follow, true);
  doc.addEventListener("focusout", onFocusOut, true);
  return () => {
    for (const name of events) doc.removeEventListener(name, follow, true);
    doc.removeEventListener("focusout", onFocusOut, true);
    release();
  };
}
