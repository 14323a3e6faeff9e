// The widgets of a fenced code block: the indents around each code line, the language
// selector and the copy button in the block's top corners, and the strip below it that
// continues the note after the block. Positions are read from the DOM when the user acts:
// a widget kept across edits elsewhere is moved, not rebuilt.
import { EditorView, WidgetType } from "@codemirror/view";
import { isolateHistory } from "@codemirror/commands";
import { translate } from "../../i18n";
import { readOpeningLine } from "./fenceLines";
import { CodeLanguageChoices, shownLanguage } from "./languages";

const stopPress = (el: HTMLElement, prevent: boolean) =>
  el.addEventListener("mousedown", (e) => {
    if (prevent) e.preventDefault();
    e.stopPropagation();
  });

export class CodeIndentWidget extends WidgetType {
  constructor(readonly right: boolean) {
    super();
  }
  eq(other: CodeIndentWidget) {
    return other.right === this.right;
  }
  toDOM() {
    const span = document.createElement("span");
    span.className = this.right ? "cm-lp-code-indent-right" : "cm-lp-code-indent";
    span.setAttribute("aria-hidden", "true");
    return span;
  }
  ignoreEvent() {
    return true;
  }
}

export class CodeLanguageSelect extends WidgetType {
  constructor(
    readonly openFrom: number,
    readonly openText: string,
    readonly word: string,
  ) {
    super();
  }
  eq(other: CodeLanguageSelect) {
    return other.openFrom === this.openFrom && other.openText === this.openText && other.word === this.word;
  }
  toDOM(view: EditorView) {
    const select = document.createElement("select");
    select.className = "cm-lp-code-language";
    select.contentEditable = "false";
    select.disabled = view.state.readOnly;
    select.title = translate("代码语言");
    select.setAttribute("aria-label", translate("代码语言"));
    const shown = shownLanguage(this.word);
    const options = CodeLanguageChoices.map((c) => ({ value: c.value, label: translate(c.label) }));
    if (shown.extra) options.push(shown.extra);
    for (const o of options) {
      const option = document.createElement("option");
      option.value = o.value;
      option.textContent = o.label;
      select.appendChild(option);
    }
    select.value = shown.value;
    stopPress(select, false);
    select.addEventListener("change", () => {
      // A list left open while the block was redrawn belongs to a selector that is gone.
      if (!select.isConnected) return;
      const value = select.value;
      select.value = shown.value; // the text decides what is shown, once it changes
      chooseLanguage(view, view.posAtDOM(select), this.openText, value);
    });
    return select;
  }
  ignoreEvent() {
    return true;
  }
}

/**
 * Rewrites the opening line of the block whose first code line holds `pos` to its fence
 * and `value`, as one undo step, when that line still holds the text the selector was
 * built from. Returns whether it did.
 */
function chooseLanguage(view: EditorView, pos: number, openText: string, value: string): boolean {
  const state = view.state;
  const codeLine = state.doc.lineAt(pos);
  if (codeLine.number < 2) return false;
  const open = state.doc.line(codeLine.number - 1);
  const fence = readOpeningLine(open.text);
  if (open.text !== openText || !fence) return false;
  const insert = fence.prefix + value;
  if (insert !== open.text) {
    view.dispatch({
      changes: { from: open.from, to: open.to, insert },
      annotations: isolateHistory.of("full"),
      userEvent: "input.code-language",
    });
  }
  view.focus();
  return true;
}

const copyFeedbackMs = 1200;

export class CodeCopyButton extends WidgetType {
  constructor(readonly code: string) {
    super();
  }
  eq(other: CodeCopyButton) {
    return other.code === this.code;
  }
  toDOM() {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "cm-lp-code-copy";
    button.contentEditable = "false";
    button.title = translate("复制代码");
    button.setAttribute("aria-label", translate("复制代码"));
    const idle = () => {
      const icon = document.createElement("span");
      icon.className = "cm-lp-code-copy__icon";
      icon.setAttribute("aria-hidden", "true");
      button.replaceChildren(icon, translate("复制"));
    };
    idle();
    let timer: ReturnType<typeof setTimeout> | null = null;
    stopPress(button, true);
    button.addEventListener("click", (e) => {
      e.preventDefault();
      e.stopPropagation();
      const show = (text: string) => {
        button.replaceChildren(translate(text));
        if (timer) clearTimeout(timer);
        timer = setTimeout(() => {
          timer = null;
          idle();
        }, copyFeedbackMs);
      };
      navigator.clipboard.writeText(this.code).then(
        () => show("已复制"),
        () => show("复制失败"),
      );
    });
    return button;
  }
  ignoreEvent() {
    return true;
  }
}

export class CodeExitStrip extends WidgetType {
  constructor(readonly closeTo: number) {
    super();
  }
  eq(other: CodeExitStrip) {
    return other.closeTo === this.closeTo;
  }
  // Its height (0.55em at the default 15 px), so the height map is right before it is measured.
  get estimatedHeight() {
    return 8;
  }
  toDOM(view: EditorView) {
    const strip = document.createElement("div");
    strip.className = "cm-lp-code-exit";
    strip.contentEditable = "false";
    strip.title = translate("点击在代码块后继续输入");
    strip.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
      exitCodeBlock(view, view.state.doc.lineAt(view.posAtDOM(strip)).to);
    });
    return strip;
  }
  ignoreEvent() {
    return true;
  }
}

/** Opens an empty line after the closing line that ends at `closeTo`. */
function exitCodeBlock(view: EditorView, closeTo: number): void {
  view.dispatch({
    changes: { from: closeTo, insert: "\n" },
    selection: { anchor: closeTo + 1 },
    effects: EditorView.scrollIntoView(closeTo + 1, { y: "center", yMargin: 80 }),
    userEvent: "input",
  });
  view.focus();
}
