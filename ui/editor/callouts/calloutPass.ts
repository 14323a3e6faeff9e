// Quote and callout lines of the live preview (pass 6), and the head widget that shows a
// callout's icon and opens the icon pop-over.
import { Decoration, EditorView, WidgetType } from "@codemirror/view";
import { isolateHistory } from "@codemirror/commands";
import { findBuiltinIcon } from "../../icons";
import { translate } from "../../i18n";
import { lineClass } from "../preview/entries";
import type { PreviewContext } from "../preview/hooks";
import { defaultCalloutIcon, parseCalloutHead, quoteLine, setCalloutIcon } from "./calloutHead";
import { calloutFillTone } from "./fillTone";
import { calloutIconPopoverOpenFor, closeCalloutIconPopover, openCalloutIconPopover } from "./iconPopover";

class CalloutHeadWidget extends WidgetType {
  constructor(
    readonly icon: string,
    readonly markerFrom: number,
    readonly markerTo: number,
  ) {
    super();
  }
  eq(other: CalloutHeadWidget) {
    return other.icon === this.icon && other.markerFrom === this.markerFrom && other.markerTo === this.markerTo;
  }
  toDOM(view: EditorView) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "cm-lp-callout-head-widget";
    button.contentEditable = "false";
    button.title = translate("选择高亮块图标");
    button.setAttribute("aria-label", translate("选择高亮块图标"));
    button.setAttribute("aria-haspopup", "dialog");
    button.setAttribute("aria-expanded", "false");
    this.updateDOM(button, view);
    button.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
    });
    button.addEventListener("click", (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (calloutIconPopoverOpenFor(button)) {
        closeCalloutIconPopover(button);
        return;
      }
      openCalloutIconPopover({
        anchor: button,
        icon: button.dataset.icon ?? defaultCalloutIcon,
        onPick: (id) => pickCalloutIcon(view, view.posAtDOM(button), id),
      });
    });
    return button;
  }
  // An edit of the marker redraws the head into the same button, so an open pop-over stays.
  updateDOM(dom: HTMLElement, view: EditorView) {
    const icon = findBuiltinIcon(this.icon, defaultCalloutIcon);
    if (dom.dataset.icon !== icon.id) {
      dom.innerHTML = icon.svg; // our own constant drawing
      dom.dataset.icon = icon.id;
    }
    (dom as HTMLButtonElement).disabled = view.state.readOnly;
    return true;
  }
  destroy(dom: HTMLElement) {
    // The view calls this also when it keeps the button for the next head: close only
    // when the button has left the page.
    queueMicrotask(() => {
      if (!dom.isConnected) closeCalloutIconPopover(dom);
    });
  }
  ignoreEvent() {
    return true;
  }
}

/** Rewrites the icon of the callout head on the line at `pos`, from the marker as it is now. */
function pickCalloutIcon(view: EditorView, pos: number, icon: string): boolean {
  const line = view.state.doc.lineAt(pos);
  const head = parseCalloutHead(line.text, line.from);
  if (!head || view.state.readOnly) return false;
  const marker = view.state.sliceDoc(head.markerFrom, head.markerTo);
  const insert = setCalloutIcon(marker, icon);
  if (insert !== marker) {
    view.dispatch({
      changes: { from: head.markerFrom, to: head.markerTo, insert },
      annotations: isolateHistory.of("full"),
      userEvent: "input.callout-icon",
    });
  }
  view.focus();
  return true;
}

const calloutLines = new Map<string, Decoration>();
function calloutLine(cls: string, colour: string): Decoration {
  const key = cls + "\u0000" + colour;
  let d = calloutLines.get(key);
  if (!d) {
    if (calloutLines.size > 500) calloutLines.clear();
    const tone = calloutFillTone(colour);
    const classes = tone ? `${cls} is-${tone}-fill` : cls;
    calloutLines.set(key, (d = Decoration.line({ class: classes, attributes: { style: `--jq-callout-bg: ${colour}` } })));
  }
  return d;
}
const plainQuote = lineClass("cm-lp-quote");

/**
 * One quote line (not empty, not in code). `colour` is the callout colour carried from the
 * line above; the result is the colour carried to the next line.
 */
export function decorateQuoteLine(cx: PreviewContext, lineFrom: number, lineTo: number, colour: string | null): string | null {
  const doc = cx.doc;
  const text = doc.sliceString(lineFrom, lineTo);
  const head = parseCalloutHead(text, lineFrom);
  if (head) colour = head.color;
  if (!colour) {
    cx.add({ from: lineFrom, to: lineFrom, deco: plainQuote });
    return null;
  }
  const line = doc.lineAt(lineFrom);
  let last = true;
  if (line.number < doc.lines) {
    const next = doc.line(line.number + 1);
    last = !quoteLine.test(next.text) || parseCalloutHead(next.text, next.from) !== null;
  }
  const cls = "cm-lp-callout " + (head ? "cm-lp-callout-head cm-lp-callout-first" : "cm-lp-callout-body") + (last ? " cm-lp-callout-last" : "");
  cx.add({ from: lineFrom, to: lineFrom, deco: calloutLine(cls, colour) });
  if (head) {
    cx.add({
      from: lineFrom,
      to: head.hideTo,
      deco: Decoration.replace({ widget: new CalloutHeadWidget(head.icon, head.markerFrom, head.markerTo) }),
    });
  }
  return colour;
}

/** Alignment classes of a line inside alignment blocks (pass 8). */
export function decorateAlignedLine(cx: PreviewContext, lineFrom: number, align: "left" | "center" | "right"): void {
  if (align !== "left") cx.add({ from: lineFrom, to: lineFrom, deco: lineClass(align === "center" ? "cm-lp-align-center" : "cm-lp-align-right") });
}
