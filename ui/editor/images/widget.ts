// The widget drawn over an image link: the image at its width and crop, corner handles to
// resize it, crop and reset buttons, and an error line for an image that cannot load.
//
// Equality is the link's text and its URL only: neither its position nor the selection.
// Typing above many images must not redraw them, so a widget reads its range from the view
// when an event needs it, and the selected look comes from a mark that the preview's
// selection pass puts around the widget ("cm-lp-image-selected").
import { EditorSelection } from "@codemirror/state";
import { EditorView, WidgetType } from "@codemirror/view";
import { isolateHistory } from "@codemirror/commands";
import { Crop, Maximize2 } from "lucide";
import { translate } from "../i18n";
import { formatImageAlt, parseImageAlt, type CropRect, type ImageAltMeta } from "./alt";
import { applyImageCrop } from "./crop";
import { imageLinkText } from "./link";
import { resizedWidth, type ResizeHandle } from "./resize";
import { iconButton } from "./icons";
import { CropDialog } from "./dialogs";

/** What a drawn widget shows now; `updateDOM` replaces it without touching the image. */
interface Drawn {
  widget: ImageWidget;
  meta: ImageAltMeta;
  wrap: HTMLElement;
  frame: HTMLElement;
  image: HTMLImageElement;
  error: HTMLElement;
  size: HTMLElement;
  /** The image failed to load: the error line shows in its place. */
  broken: boolean;
}

const drawnOf = new WeakMap<HTMLElement, Drawn>();
const handles: ResizeHandle[] = ["nw", "ne", "sw", "se"];

export class ImageWidget extends WidgetType {
  constructor(
    readonly rawAlt: string,
    /** Null while the library's root is not known: the image waits, neither loaded nor broken. */
    readonly src: string | null,
    readonly rawDest: string,
  ) {
    super();
  }

  eq(other: ImageWidget): boolean {
    return other.rawAlt === this.rawAlt && other.src === this.src && other.rawDest === this.rawDest;
  }

  /** The link text this widget stands for. */
  get text(): string {
    return imageLinkText(this.rawAlt, this.rawDest);
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement("span");
    wrap.className = "cm-lp-image-wrap";
    wrap.contentEditable = "false";
    const frame = document.createElement("span");
    frame.className = "jq-image-frame";
    const image = document.createElement("img");
    image.className = "cm-lp-image";
    image.draggable = false;
    frame.appendChild(image);
    wrap.appendChild(frame);

    for (const h of handles) {
      const handle = document.createElement("span");
      handle.className = `cm-lp-image-resize jq-image-handle-${h}`;
      handle.addEventListener("mousedown", stop);
      handle.addEventListener("pointerdown", (e) => startResize(view, wrap, h, e));
      wrap.appendChild(handle);
    }

    const error = document.createElement("span");
    error.className = "jq-image-error";
    error.textContent = error.title = translate("图片无法加载，请检查附件或图片地址");
    error.hidden = true;
    wrap.appendChild(error);

    const actions = document.createElement("span");
    actions.className = "jq-image-actions";
    const crop = iconButton(Crop, translate("裁剪图片"));
    const reset = iconButton(Maximize2, translate("恢复原图"));
    for (const b of [crop, reset]) b.addEventListener("mousedown", stop);
    crop.addEventListener("click", (e) => {
      stop(e);
      openCrop(view, wrap);
    });
    reset.addEventListener("click", (e) => {
      stop(e);
      const d = drawnOf.get(wrap)!;
      writeBack(view, wrap, d.widget, { label: d.meta.label, width: null, crop: null });
    });
    actions.append(crop, reset);
    wrap.appendChild(actions);

    const size = document.createElement("span");
    size.className = "jq-image-dimensions";
    size.hidden = true;
    wrap.appendChild(size);

    // A press anywhere else on the widget (the image, or the error line in its place) selects
    // the whole link; the buttons and handles stop their presses before they get here.
    wrap.addEventListener("mousedown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      selectLink(view, wrap);
    });
    image.addEventListener("load", () => {
      const d = drawnOf.get(wrap);
      if (!d) return;
      d.error.hidden = true;
      d.frame.hidden = false;
      d.broken = false;
      d.wrap.classList.remove("is-broken");
      layout(d);
      view.requestMeasure();
    });
    image.addEventListener("error", () => {
      const d = drawnOf.get(wrap);
      if (!d) return;
      d.error.hidden = false;
      d.frame.hidden = true;
      d.broken = true;
      d.wrap.classList.add("is-broken");
      layout(d);
      view.requestMeasure();
    });

    const d: Drawn = { widget: this, meta: parseImageAlt(this.rawAlt), wrap, frame, image, error, size, broken: false };
    drawnOf.set(wrap, d);
    image.alt = d.meta.label;
    layout(d);
    if (this.src === null) frame.hidden = true;
    else image.src = this.src;
    return wrap;
  }

  // The same image with another size or crop (a resize, a crop, a reset) keeps its element,
  // so it neither reloads nor flickers.
  updateDOM(dom: HTMLElement, view: EditorView, from: ImageWidget): boolean {
    const d = drawnOf.get(dom);
    if (!d || from.src !== this.src) return false;
    d.widget = this;
    d.meta = parseImageAlt(this.rawAlt);
    d.image.alt = d.meta.label;
    layout(d);
    view.requestMeasure();
    return true;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

function stop(e: Event): void {
  e.preventDefault();
  e.stopPropagation();
}

/**
 * Width and crop as the alternative text gives them; without a width the natural width. Never
 * wider than the content: as min() with 100 % the width also gives the line no minimum of its
 * own, so a wide image does not widen the whole note (which would scroll sideways).
 */
function layout(d: Drawn): void {
  const { meta, wrap, image, frame } = d;
  // A broken image's width is the image's, not the error line's: the line takes its text's width,
  // up to the line's, so a narrow image's message does not wrap a character a line.
  const width = d.broken ? null : (meta.width ?? (image.naturalWidth || null));
  wrap.style.width = width === null ? "" : `min(${width}px, 100%)`;
  applyImageCrop(frame, image, meta.crop);
}

/** The link's range now, found from the view; null when the widget is no longer drawn. */
function linkRange(view: EditorView, wrap: HTMLElement, widget: ImageWidget): { from: number; to: number } | null {
  if (!wrap.isConnected || !view.dom.isConnected) return null;
  let from: number;
  try {
    from = view.posAtDOM(wrap);
  } catch {
    return null;
  }
  const to = from + widget.text.length;
  return to <= view.state.doc.length ? { from, to } : null;
}

function selectLink(view: EditorView, wrap: HTMLElement): void {
  const d = drawnOf.get(wrap);
  const range = d && linkRange(view, wrap, d.widget);
  if (range) view.dispatch({ selection: EditorSelection.single(range.from, range.to) });
  view.focus();
}

/** Rewrites the link's alternative text, only while the note still holds the exact link. */
function writeBack(view: EditorView, wrap: HTMLElement, widget: ImageWidget, meta: ImageAltMeta, known?: { from: number; to: number } | null): boolean {
  const range = linkRange(view, wrap, widget) ?? known;
  if (!range || range.to > view.state.doc.length) return false;
  if (view.state.sliceDoc(range.from, range.to) !== widget.text) return false;
  const text = imageLinkText(formatImageAlt(meta), widget.rawDest);
  view.dispatch({
    changes: { from: range.from, to: range.to, insert: text },
    selection: EditorSelection.single(range.from, range.from + text.length),
    annotations: isolateHistory.of("full"),
    userEvent: "input.image",
  });
  return true;
}

/** The widest an image can be drawn: the content box of its line. */
function contentWidth(view: EditorView, wrap: HTMLElement): number {
  const line = wrap.closest(".cm-line") ?? view.contentDOM;
  const style = getComputedStyle(line);
  return line.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
}

function startResize(view: EditorView, wrap: HTMLElement, handle: ResizeHandle, down: PointerEvent): void {
  const d = drawnOf.get(wrap);
  if (!d || down.button !== 0 || view.state.readOnly) return;
  stop(down);
  const target = down.currentTarget as HTMLElement;
  target.setPointerCapture(down.pointerId);
  const box = d.frame.getBoundingClientRect();
  const w0 = Math.round(box.width);
  const aspect = box.width / Math.max(1, box.height);
  const limit = contentWidth(view, wrap);
  const widget = d.widget;
  const meta = d.meta;
  let width = w0;
  const show = (w: number) => {
    wrap.style.width = w + "px";
    d.size.textContent = `${w} × ${Math.round(w / aspect)}`;
  };
  const move = (e: PointerEvent) => {
    if (e.pointerId !== down.pointerId) return;
    width = resizedWidth(handle, w0, aspect, e.clientX - down.clientX, e.clientY - down.clientY, limit);
    d.size.hidden = false;
    show(width);
  };
  const end = (e: PointerEvent) => {
    if (e.pointerId !== down.pointerId) return;
    target.removeEventListener("pointermove", move);
    target.removeEventListener("pointerup", end);
    target.removeEventListener("pointercancel", end);
    d.size.hidden = true;
    if (e.type === "pointercancel") {
      width = w0;
      show(w0);
    }
    if (!writeBack(view, wrap, widget, { ...meta, width }) && drawnOf.get(wrap)) layout(drawnOf.get(wrap)!);
  };
  target.addEventListener("pointermove", move);
  target.addEventListener("pointerup", end);
  target.addEventListener("pointercancel", end);
}

function openCrop(view: EditorView, wrap: HTMLElement): void {
  const d = drawnOf.get(wrap);
  if (!d) return;
  const { widget, meta } = d;
  const src = widget.src;
  if (src === null) return;
  // The dialog is modal, but the link may still move or change (another pane): keep where
  // it was, in case this widget is gone by the time the crop is applied.
  const known = linkRange(view, wrap, widget);
  CropDialog(src, meta.crop, (crop: CropRect | null) => {
    writeBack(view, wrap, widget, { ...meta, crop }, known);
  });
}
