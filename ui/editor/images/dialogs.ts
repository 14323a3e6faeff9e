// The image dialogs: a native modal <dialog> shell, the insert dialog (a local file or a web
// address) and the crop dialog. Plain DOM, so the editor's widgets and any host can open
// them; each removes itself from the document when it closes.
import { ImagePlus, X } from "lucide";
import { translate, translateError } from "../i18n";
import type { CropRect } from "./alt";
import { centredRatioCrop, cropRatios, dragCrop, FULL_CROP, ratioValue, type CropGrip, type CropRatio } from "./crop";
import { iconButton, lucideIcon } from "./icons";
import { keepTabInside } from "../../rules/focus";
import { isInputMethodKey } from "../../rules/keys";
import { ImageRules, imageAcceptList, isSupportedImageFile } from "../../rules/images";
import "./images.css";

export interface MediaDialogHandle {
  dialog: HTMLDialogElement;
  /** Where the dialog's content goes, below its header. */
  body: HTMLElement;
  close(): void;
}

/** Opens an empty modal dialog with a title and a close button. */
export function MediaDialog(title: string): MediaDialogHandle {
  const dialog = document.createElement("dialog");
  dialog.className = "jq-media-dialog";
  dialog.setAttribute("data-no-window-drag", "");
  const heading = document.createElement("h2");
  heading.className = "jq-media-title";
  heading.id = "jq-media-title-" + Math.random().toString(36).slice(2);
  heading.textContent = title;
  dialog.setAttribute("aria-labelledby", heading.id);
  const header = document.createElement("div");
  header.className = "jq-media-header";
  const closeButton = iconButton(X, translate("关闭"));
  header.append(heading, closeButton);
  const body = document.createElement("div");
  body.className = "jq-media-body";
  dialog.append(header, body);

  // Tab stays inside: from the last control the engine would move on to the page's body.
  const keepTab = (e: KeyboardEvent) => keepTabInside(dialog, e);
  window.addEventListener("keydown", keepTab, true);
  const close = () => {
    window.removeEventListener("keydown", keepTab, true);
    if (dialog.open) dialog.close();
    dialog.remove();
  };
  closeButton.addEventListener("click", close);
  // A press on the backdrop lands on the dialog element itself, outside its own box.
  dialog.addEventListener("click", (e) => {
    if (e.target !== dialog) return;
    const r = dialog.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
    if (!inside) close();
  });
  dialog.addEventListener("close", () => {
    window.removeEventListener("keydown", keepTab, true);
    dialog.remove();
  });
  document.body.appendChild(dialog);
  dialog.showModal();
  return { dialog, body, close };
}

function button(text: string, className: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = text;
  return b;
}

function footer(...buttons: HTMLElement[]): HTMLElement {
  const f = document.createElement("div");
  f.className = "jq-media-footer";
  f.append(...buttons);
  return f;
}

export interface InsertImageOptions {
  /** The shell's native image picker (a path, or null when cancelled); absent outside the
   *  program, where the page's own file input is used instead. */
  pickImage?: (() => Promise<string | null>) | null;
}

/** The insert dialog: `insert` takes a path, a data URL or a web address and resolves once
 *  the image is in the note. */
export function InsertImageDialog(insert: (source: string) => Promise<void>, options: InsertImageOptions = {}): MediaDialogHandle {
  const handle = MediaDialog(translate("插入图片"));
  const { dialog, body, close } = handle;

  const local = document.createElement("button");
  local.type = "button";
  local.className = "jq-media-local";
  const localText = document.createElement("span");
  localText.textContent = translate("选择本地图片");
  local.append(lucideIcon(ImagePlus, 24), localText);

  const file = document.createElement("input");
  file.type = "file";
  file.accept = imageAcceptList;
  file.hidden = true;

  const field = document.createElement("label");
  field.className = "jq-media-field";
  const fieldText = document.createElement("span");
  fieldText.textContent = translate("图片地址");
  const address = document.createElement("input");
  address.type = "url";
  address.placeholder = "https://";
  field.append(fieldText, address);

  const error = document.createElement("p");
  error.className = "jq-media-error";
  error.setAttribute("role", "alert");
  error.hidden = true;

  const cancel = button(translate("取消"), "jq-media-button");
  const submit = button(translate("插入"), "jq-media-button is-primary");
  body.append(local, file, field, error, footer(cancel, submit));

  const showError = (text: string) => {
    error.textContent = text;
    error.hidden = !text;
  };
  const busy = (on: boolean) => {
    submit.disabled = on;
    local.disabled = on;
  };
  const run = async (source: string) => {
    busy(true);
    showError("");
    try {
      await insert(source);
      close();
    } catch (e) {
      showError(translateError(e));
    } finally {
      busy(false);
    }
  };

  const pick = options.pickImage;
  local.addEventListener("click", async () => {
    if (!pick) {
      file.click();
      return;
    }
    busy(true);
    showError("");
    let path: string | null = null;
    try {
      path = await pick();
    } catch (e) {
      showError(translateError(e));
    } finally {
      busy(false);
    }
    if (path !== null && dialog.open) await run(path);
  });

  file.addEventListener("change", () => {
    const chosen = file.files?.[0];
    file.value = "";
    if (!chosen) return;
    if (!isSupportedImageFile(chosen.name, chosen.type)) return showError(translate(ImageRules.noImageMessage));
    if (chosen.size > ImageRules.maxBytes) return showError(translate("图片不能超过 20 MB"));
    readAsDataUrl(chosen).then(
      (url) => run(url),
      () => showError(translate("无法读取图片，请重新选择")),
    );
  });

  const submitAddress = () => {
    const text = address.value.trim();
    if (!/^https?:\/\//i.test(text)) return showError(translate("请输入有效的 http 或 https 图片地址"));
    // A scheme is the same in any case; the store downloads only what it reads as a web address.
    void run(text.replace(/^https?:/i, (scheme) => scheme.toLowerCase()));
  };
  submit.addEventListener("click", submitAddress);
  address.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || isInputMethodKey(e)) return;
    e.preventDefault();
    if (!submit.disabled) submitAddress();
  });
  cancel.addEventListener("click", close);
  address.focus();
  return handle;
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(reader.error));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

const corners: CropGrip[] = ["nw", "ne", "sw", "se"];

/** The crop dialog over `src`; `apply` receives the new crop, or null for the whole image. */
export function CropDialog(src: string, current: CropRect | null, apply: (crop: CropRect | null) => void): MediaDialogHandle {
  const handle = MediaDialog(translate("裁剪图片"));
  const { dialog, body, close } = handle;
  dialog.classList.add("is-crop");

  const stage = document.createElement("div");
  stage.className = "jq-media-crop-stage";
  const image = document.createElement("img");
  image.alt = translate("裁剪预览");
  image.draggable = false;
  const box = document.createElement("div");
  box.className = "jq-media-crop-box";
  for (const c of corners) {
    const grip = document.createElement("span");
    grip.className = `jq-media-crop-handle is-${c}`;
    grip.dataset.grip = c;
    box.appendChild(grip);
  }
  // The darkening around the box is clipped to the stage; the box and its corners are not,
  // so a corner at the image's edge stays whole.
  const shade = document.createElement("div");
  shade.className = "jq-media-crop-shade";
  const hole = document.createElement("div");
  shade.appendChild(hole);
  stage.append(image, shade, box);

  const select = document.createElement("select");
  select.setAttribute("aria-label", translate("裁剪比例"));
  for (const r of cropRatios) {
    const option = document.createElement("option");
    option.value = r.value;
    option.textContent = translate(r.label);
    select.appendChild(option);
  }
  const reset = button(translate("重置"), "jq-media-button");
  const cancel = button(translate("取消"), "jq-media-button");
  const applyButton = button(translate("应用裁剪"), "jq-media-button is-primary");
  applyButton.disabled = true;
  body.append(stage, footer(select, reset, cancel, applyButton));

  let crop: CropRect = current ? { ...current } : { ...FULL_CROP };
  let aspect = 1;
  const place = () => {
    for (const el of [box, hole]) {
      el.style.left = crop.x * 100 + "%";
      el.style.top = crop.y * 100 + "%";
      el.style.width = crop.w * 100 + "%";
      el.style.height = crop.h * 100 + "%";
    }
  };
  place();

  image.addEventListener("load", () => {
    aspect = image.naturalWidth / Math.max(1, image.naturalHeight);
    const width = Math.min(680, innerWidth - 80, innerHeight * 0.55 * aspect);
    stage.style.width = Math.max(1, width) + "px";
    stage.style.aspectRatio = String(aspect);
    applyButton.disabled = false;
  });
  image.addEventListener("error", () => {
    const failed = document.createElement("p");
    failed.className = "jq-media-crop-failed";
    failed.textContent = translate("图片加载失败，无法裁剪");
    stage.replaceWith(failed);
    applyButton.disabled = true;
  });
  image.src = src;

  box.addEventListener("pointerdown", (down) => {
    if (down.button !== 0) return;
    down.preventDefault();
    const grip = ((down.target as HTMLElement).dataset.grip as CropGrip | undefined) ?? "body";
    box.setPointerCapture(down.pointerId);
    const start = { ...crop };
    const rect = stage.getBoundingClientRect();
    const move = (e: PointerEvent) => {
      const dx = (e.clientX - down.clientX) / Math.max(1, rect.width);
      const dy = (e.clientY - down.clientY) / Math.max(1, rect.height);
      crop = dragCrop(start, grip, dx, dy, ratioValue(select.value as CropRatio), aspect);
      place();
    };
    const end = () => {
      box.removeEventListener("pointermove", move);
      box.removeEventListener("pointerup", end);
      box.removeEventListener("pointercancel", end);
    };
    box.addEventListener("pointermove", move);
    box.addEventListener("pointerup", end);
    box.addEventListener("pointercancel", end);
  });

  select.addEventListener("change", () => {
    const ratio = ratioValue(select.value as CropRatio);
    if (ratio === null) return;
    crop = centredRatioCrop(ratio, aspect);
    place();
  });
  reset.addEventListener("click", () => {
    crop = { ...FULL_CROP };
    select.value = "free";
    place();
  });
  cancel.addEventListener("click", close);
  select.focus();
  applyButton.addEventListener("click", () => {
    apply(crop.w === 1 && crop.h === 1 ? null : { ...crop });
    close();
  });
  return handle;
}
