// Crop geometry: drawing a crop in a frame, and the crop dialog's ratio and drag rules.
// All rectangles are fractions of the image's natural size.
import type { CropRect } from "./alt";

export const FULL_CROP: CropRect = { x: 0, y: 0, w: 1, h: 1 };

/** Shows only the cropped part of `image`, scaled to the frame's width. */
export function applyImageCrop(frame: HTMLElement, image: HTMLImageElement, crop: CropRect | null): void {
  const nw = image.naturalWidth;
  const nh = image.naturalHeight;
  if (!crop || !nw || !nh) {
    frame.style.aspectRatio = "";
    image.removeAttribute("style");
    return;
  }
  frame.style.aspectRatio = `${nw * crop.w} / ${nh * crop.h}`;
  Object.assign(image.style, {
    position: "absolute",
    maxWidth: "none",
    width: `${100 / crop.w}%`,
    height: `${100 / crop.h}%`,
    left: `${(-100 * crop.x) / crop.w}%`,
    top: `${(-100 * crop.y) / crop.h}%`,
  });
}

export const cropRatios = [
  { value: "free", label: "自由裁剪", ratio: null },
  { value: "1:1", label: "1:1", ratio: 1 },
  { value: "16:9", label: "16:9", ratio: 1.7777778 },
  { value: "4:3", label: "4:3", ratio: 1.3333333 },
] as const;

export type CropRatio = (typeof cropRatios)[number]["value"];

export function ratioValue(value: CropRatio): number | null {
  return cropRatios.find((r) => r.value === value)?.ratio ?? null;
}

/** The largest centred crop of display ratio `ratio` on an image of aspect ratio `aspect`. */
export function centredRatioCrop(ratio: number, aspect: number): CropRect {
  const r = ratio / aspect;
  const w = Math.min(1, r);
  const h = Math.min(1, 1 / r);
  return { x: (1 - w) / 2, y: (1 - h) / 2, w, h };
}

export type CropGrip = "body" | "nw" | "ne" | "sw" | "se";

const MIN_EDGE = 0.05;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The crop after dragging `grip` by (dx, dy), fractions of the stage, from crop `start`.
 *  With a fixed ratio a corner keeps it, anchored at the opposite corner of `start`. */
export function dragCrop(start: CropRect, grip: CropGrip, dx: number, dy: number, ratio: number | null, aspect: number): CropRect {
  const { x: x0, y: y0, w: w0, h: h0 } = start;
  if (grip === "body") return { x: clamp(x0 + dx, 0, 1 - w0), y: clamp(y0 + dy, 0, 1 - h0), w: w0, h: h0 };
  const west = grip[1] === "w";
  const north = grip[0] === "n";
  const left = west ? clamp(x0 + dx, 0, x0 + w0 - MIN_EDGE) : x0;
  const right = west ? x0 + w0 : clamp(x0 + w0 + dx, x0 + MIN_EDGE, 1);
  const top = north ? clamp(y0 + dy, 0, y0 + h0 - MIN_EDGE) : y0;
  const bottom = north ? y0 + h0 : clamp(y0 + h0 + dy, y0 + MIN_EDGE, 1);
  if (ratio === null) return { x: left, y: top, w: right - left, h: bottom - top };
  const r = ratio / aspect;
  const ax = west ? x0 + w0 : x0;
  const ay = north ? y0 + h0 : y0;
  const rx = west ? ax : 1 - ax;
  const ry = north ? ay : 1 - ay;
  const w = Math.min(right - left, rx, ry * r);
  const h = w / r;
  return { x: west ? ax - w : ax, y: north ? ay - h : ay, w, h };
}
