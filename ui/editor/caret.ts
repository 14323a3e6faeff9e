// The editor's caret, drawn by the editor so that its blinking is the editor's to stop: it blinks
// at the desktop's rate while the user is at work and rests, shown, once they stop (the schedule
// is rules/caretBlink.ts). The engine's own caret, under it, is transparent; the shell starts the
// pages with that caret not blinking, since a transparent caret that blinks still costs its
// frames. A blink changes one class on the caret's layer: its two or three elements take the new
// style and only the caret's rectangle is drawn again, nothing of the editor's lines.
import { EditorSelection, type Extension } from "@codemirror/state";
import { EditorView, RectangleMarker, ViewPlugin, layer, type ViewUpdate } from "@codemirror/view";
import { CaretBlink } from "../rules/caretBlink";

const OFF = "is-off";

const caretLayer = layer({
  above: true,
  class: "jq-editor-caret",
  markers(view) {
    const markers: RectangleMarker[] = [];
    for (const range of view.state.selection.ranges) {
      if (!range.empty) continue;
      const className = range === view.state.selection.main ? "cm-cursor cm-cursor-primary" : "cm-cursor cm-cursor-secondary";
      markers.push(...RectangleMarker.forRange(view, className, EditorSelection.cursor(range.head, range.assoc)));
    }
    return markers;
  },
  update: (update) => update.docChanged || update.selectionSet,
});

/** Blinks the caret while the user is at work and lets it rest, shown, once they stop. Timers turn
 *  it off and on: a CSS animation would have the engine draw every frame while it runs. */
function blinkTimer(cycleMs: number) {
  return ViewPlugin.fromClass(
    class {
      private readonly blink: CaretBlink;
      constructor(private readonly view: EditorView) {
        this.blink = new CaretBlink(cycleMs, (shown) => this.layer()?.classList.toggle(OFF, !shown));
        if (view.hasFocus) this.blink.wake();
      }
      private layer(): HTMLElement | null {
        return this.view.scrollDOM.querySelector<HTMLElement>(":scope > .jq-editor-caret");
      }
      update(update: ViewUpdate) {
        if (update.focusChanged) {
          if (update.view.hasFocus) this.blink.wake();
          else this.blink.stop();
        } else if (update.selectionSet && this.blink.blinking) {
          this.blink.wake(); // shown at once where it moved, as a native caret is
        }
      }
      /** A key or a click in this editor; one in a table cell's editor inside it is the cell's. */
      wake() {
        if (this.view.hasFocus) this.blink.wake();
      }
      destroy() {
        this.blink.stop();
      }
    },
    {
      eventHandlers: {
        keydown() {
          this.wake();
        },
        pointerdown() {
          this.wake();
        },
        compositionupdate() {
          this.wake();
        },
      },
    },
  );
}

/** The drawn caret, blinking with a cycle of `cycleMs` (0: never) until the user stops. */
export function editorCaret(cycleMs: number): Extension {
  return [
    caretLayer,
    blinkTimer(cycleMs),
    EditorView.theme({
      // The engine's caret in the lines stays, for its place and its input method, unseen; an
      // editor in a block widget (a table's cell) is no line's and keeps its own.
      "& > .cm-scroller > .cm-content > .cm-line": { caretColor: "transparent" },
      ".jq-editor-caret": { pointerEvents: "none" },
      ".jq-editor-caret .cm-cursor": { display: "none" },
      "&.cm-focused > .cm-scroller > .jq-editor-caret .cm-cursor": { display: "block" },
      ".jq-editor-caret.is-off .cm-cursor": { visibility: "hidden" },
    }),
  ];
}
