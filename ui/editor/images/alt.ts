// The size and crop that an image keeps in its alternative text: "label|320|crop=x,y,w,h".
// Reading is tolerant (a bad suffix is dropped, never an error); writing is canonical.
import { translate } from "../i18n";

/** Fractions of the natural size: the left and top edges of the shown part, its width and height. */
export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ImageAltMeta {
  label: string;
  /** Display width in CSS px, at least 40. */
  width: number | null;
  crop: CropRect | null;
}

export const MIN_IMAGE_WIDTH = 40;

// A little slack over 1 so that rounded fractions of the full edge still count.
export function isValidCrop(c: CropRect): boolean {
  return c.x >= 0 && c.y >= 0 && c.w > 0 && c.h > 0 && c.x + c.w <= 1.001 && c.y + c.h <= 1.001;
}

function isFullCrop(c: CropRect | null): boolean {
  return !c || (c.x === 0 && c.y === 0 && c.w === 1 && c.h === 1);
}

const cropSuffix = /\|crop=([0-9.,-]+)$/;
const widthSuffix = /\|(\d{1,5})(?:px)?$/;

function readNumber(text: string | undefined): number {
  return text === undefined || text.trim() === "" ? NaN : Number(text);
}

export function parseImageAlt(alt: string): ImageAltMeta {
  let rest = alt;
  let crop: CropRect | null = null;
  const c = cropSuffix.exec(rest);
  if (c) {
    rest = rest.slice(0, c.index);
    const [x, y, w, h] = c[1].split(",").slice(0, 4).map(readNumber);
    const rect = { x, y, w, h };
    if ([x, y, w, h].every(Number.isFinite) && isValidCrop(rect) && !isFullCrop(rect)) crop = rect;
  }
  let width: number | null = null;
  const m = widthSuffix.exec(rest);
  if (m) {
    rest = rest.slice(0, m.index);
    width = Math.max(MIN_IMAGE_WIDTH, Number(m[1]));
  }
  return { label: rest === "" ? translate("图片") : rest, width, crop };
}

/** The shortest decimal text of a value rounded to five places (0.5, 0, 0.33333). */
function fraction(v: number): string {
  const r = Math.round(v * 1e5) / 1e5;
  return String(r === 0 ? 0 : r);
}

export function cleanImageLabel(label: string): string {
  return label.replace(/[[\]\r\n|]/g, " ").trim() || translate("图片");
}

export function formatImageAlt(meta: ImageAltMeta): string {
  let out = cleanImageLabel(meta.label);
  if (meta.width !== null) out += "|" + Math.round(meta.width);
  if (meta.crop && !isFullCrop(meta.crop)) out += "|crop=" + [meta.crop.x, meta.crop.y, meta.crop.w, meta.crop.h].map(fraction).join(",");
  return out;
}
