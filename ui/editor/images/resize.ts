// The width an image takes while a corner handle is dragged: the pointer's offset projected
// onto the image's diagonal, so the corner follows the pointer along it.
import { MIN_IMAGE_WIDTH } from "./alt";

export type ResizeHandle = "nw" | "ne" | "sw" | "se";

export function resizedWidth(handle: ResizeHandle, startWidth: number, aspect: number, dx: number, dy: number, contentWidth: number): number {
  const sx = handle[1] === "w" ? -dx : dx;
  const sy = handle[0] === "n" ? -dy : dy;
  const w = startWidth + (sx + sy / aspect) / (1 + 1 / (aspect * aspect));
  return Math.round(Math.min(Math.max(MIN_IMAGE_WIDTH, w), Math.max(MIN_IMAGE_WIDTH, contentWidth)));
}
