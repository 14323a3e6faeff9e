import { EditorView, WidgetType } from "@codemirror/view";
import { isolateHistory } from "@codemirror/commands";
import { translate } from "../i18n";

export class ListBulletWidget extends WidgetType {
  eq() {
    return true;
  }
  toDOM() {
    const span = document.createElement("span");
    span.className = "cm-lp-list-bullet";
    span.setAttribute("aria-hidden", "true");
    span.textContent = "•";
    return span;
  }
  // A click on a bullet places the cursor, as on the text.
  ignoreEvent() {
    return false;
  }
}

export const taskLine = /^(\s*(?:>\s*)*)([-*+])(\s+)(\[[ xX]\])([ \t]|$)/;

export class TaskBoxWidget extends WidgetType {
  // Positions are read from the DOM on click: a widget kept across edits is mapped,
  // not rebuilt, so positions stored here could be stale.
  constructor(
    readonly ticked: boolean,
    readonly boxFrom: number,
    readonly to: number,
  ) {
    super();
  }
  eq(other: TaskBoxWidget) {
    return other.ticked === this.ticked && other.boxFrom === this.boxFrom && other.to === this.to;
  }
  toDOM(view: EditorView) {
    const wrap = document.createElement("span");
    wrap.className = "cm-lp-task-marker";
    wrap.contentEditable = "false";
    const button = document.createElement("button");
    button.type = "button";
    button.className = "cm-lp-taskbox" + (this.ticked ? " is-checked" : "");
    button.contentEditable = "false";
    button.disabled = view.state.readOnly;
    button.setAttribute("aria-label", translate(this.ticked ? "标记为未完成" : "标记为完成"));
    button.setAttribute("aria-pressed", String(this.ticked));
    button.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
    });
    button.addEventListener("click", (e) => {
      e.preventDefault();
      e.stopPropagation();
      toggleTaskAt(view, view.posAtDOM(wrap));
    });
    wrap.appendChild(button);
    return wrap;
  }
  ignoreEvent() {
    return true;
  }
}

/** Ticks or unticks the task box of the line at `pos`, as one undo step. */
function toggleTaskAt(view: EditorView, pos: number): boolean {
  if (view.state.readOnly) return false;
  const line = view.state.doc.lineAt(pos);
  const m = taskLine.exec(line.text);
  if (!m) return false;
  const boxFrom = line.from + m[1].length + m[2].length + m[3].length;
  const to = boxFrom + m[4].length + m[5].length;
  const ticked = m[4] !== "[ ]";
  const insert = ticked ? "[ ] " : "[x] ";
  view.dispatch({
    changes: { from: boxFrom, to, insert },
    selection: { anchor: boxFrom + insert.length },
    annotations: isolateHistory.of("full"),
    userEvent: "input.task",
  });
  view.focus();
  return true;
}
