// The editor's caret, drawn by the editor so that its blinking is the editor's to stop. Every
// blink is a frame the whole window composes again; a desktop stops the caret blinking a while
// after the last key or click (GTK's cursor-blink-timeout, 10 s in GNOME) and so does this one:
// the caret then stays shown until the next key or click, which starts the blinking again. The
// engine's own caret, under it, is transparent; the shell starts the pages with that caret not
// blinking, since a transparent caret that blinks still costs its frames.
//
// The rate is the desktop's (a full on-and-off cycle in milliseconds, as Qt and CodeMirror both
// count it), handed in by the host; 0 means the desktop's caret does not blink, and this one
// never does either.
import { EditorSelection, type Extension } from "@codemirror/state";
import { EditorView, RectangleMarker, ViewPlugin, layer, type ViewUpdate } from "@codemirror/view";

/** How long the caret blinks after the last key or click. */
const CARET_BLINK_FOR_MS = 10_000;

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

/** Blinks the caret while the user is at work and lets it rest, shown, once they stop. A timer
 *  turns it off and on: a CSS animation would have the engine draw every frame while it runs. */
function blinkTimer(cycleMs: number) {
  return ViewPlugin.fromClass(
    class {
      private blink: ReturnType<typeof setInterval> | null = null;
      private rest: ReturnType<typeof setTimeout> | null = null;
      private lastInput = 0;
      constructor(private readonly view: EditorView) {
        if (view.hasFocus) this.wake();
      }
      private layer(): HTMLElement | null {
        return this.view.scrollDOM.querySelector<HTMLElement>(":scope > .jq-editor-caret");
      }
      update(update: ViewUpdate) {
        if (update.focusChanged) {
          if (update.view.hasFocus) this.wake();
          else this.stop();
        } else if (update.selectionSet && this.blink !== null) {
          this.startBlinking(); // shown at once where it moved, as a native caret is
        }
      }
      /** A key or a click: blinking, until CARET_BLINK_FOR_MS after the last one. One rest timer
       *  at a time, set again only when it ends early, so typing costs no timer per key. */
      wake() {
        this.lastInput = Date.now();
        if (cycleMs <= 0) return this.stop();
        if (this.blink === null) this.startBlinking();
        if (this.rest === null) this.armRest(CARET_BLINK_FOR_MS);
      }
      private startBlinking() {
        if (this.blink !== null) clearInterval(this.blink);
        this.layer()?.classList.remove(OFF);
        this.blink = setInterval(() => this.layer()?.classList.toggle(OFF), Math.max(cycleMs / 2, 50));
      }
      private armRest(ms: number) {
        this.rest = setTimeout(() => {
          this.rest = null;
          const left = this.lastInput + CARET_BLINK_FOR_MS - Date.now();
          if (left > 0) this.armRest(left);
          else this.stop();
        }, ms);
      }
      /** Shown and still. */
      private stop() {
        if (this.blink !== null) clearInterval(this.blink);
        if (this.rest !== null) clearTimeout(this.rest);
        this.blink = this.rest = null;
        this.layer()?.classList.remove(OFF);
      }
      destroy() {
        this.stop();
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
