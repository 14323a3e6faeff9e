import { describe, expect, it } from "vitest";
import { centredRatioCrop, dragCrop, type CropGrip } from "./crop";
import { resizedWidth, type ResizeHandle } from "./resize";
import type { CropRect } from "./alt";

const near = (got: CropRect, want: CropRect) => {
  for (const k of ["x", "y", "w", "h"] as const) expect(got[k], k).toBeCloseTo(want[k], 6);
};

describe("resizedWidth", () => {
  it.each<[string, ResizeHandle, number, number, number, number, number]>([
    // name, handle, start width, aspect, dx, dy, width
    ["south-east right by d on a square widens by d/2", "se", 200, 1, 100, 0, 250],
    ["south-east straight down by d widens by d/2", "se", 200, 1, 0, 100, 250],
    ["south-east along the diagonal follows the pointer", "se", 200, 1, 60, 60, 260],
    ["west handles count a move left as growth", "sw", 200, 1, -100, 0, 250],
    ["north handles count a move up as growth", "ne", 200, 1, 0, -100, 250],
    ["north-west up and left grows", "nw", 200, 1, -40, -40, 240],
    ["a wide image follows mostly the horizontal move", "se", 400, 2, 100, 0, 480],
    ["never below 40 px", "se", 100, 1, -1000, 0, 40],
    ["never above the content width", "se", 600, 1, 2000, 0, 700],
  ])("%s", (_name, handle, w0, aspect, dx, dy, want) => {
    expect(resizedWidth(handle, w0, aspect, dx, dy, 700)).toBe(want);
  });
});

describe("centredRatioCrop", () => {
  it.each<[string, number, number, CropRect]>([
    ["16:9 on a square: full width, 9/16 of the height, centred", 1.7777778, 1, { x: 0, y: 0.21875, w: 1, h: 0.5625 }],
    ["1:1 on a 2:1 image: half the width, centred, full height", 1, 2, { x: 0.25, y: 0, w: 0.5, h: 1 }],
    ["4:3 on a 4:3 image: the whole image", 1.3333333, 4 / 3, { x: 0, y: 0, w: 1, h: 1 }],
  ])("%s", (_name, ratio, aspect, want) => {
    near(centredRatioCrop(ratio, aspect), want);
  });
});

describe("dragCrop", () => {
  const start: CropRect = { x: 0.2, y: 0.2, w: 0.4, h: 0.4 };
  it.each<[string, CropGrip, number, number, CropRect]>([
    ["the body moves and keeps its size", "body", 0.1, -0.1, { x: 0.3, y: 0.1, w: 0.4, h: 0.4 }],
    ["the body stops at the image's edge", "body", 0.9, 0.9, { x: 0.6, y: 0.6, w: 0.4, h: 0.4 }],
    ["the south-east corner moves the right and bottom edges", "se", 0.1, 0.2, { x: 0.2, y: 0.2, w: 0.5, h: 0.6 }],
    ["a corner stops 5 % from the opposite edge", "se", -0.9, -0.9, { x: 0.2, y: 0.2, w: 0.05, h: 0.05 }],
    ["the north-west corner stops at the image's edge", "nw", -0.9, -0.9, { x: 0, y: 0, w: 0.6, h: 0.6 }],
    ["the north-west corner stops 5 % from the opposite edge", "nw", 0.9, 0.9, { x: 0.55, y: 0.55, w: 0.05, h: 0.05 }],
    ["the east corners stop at the right edge", "ne", 0.9, 0, { x: 0.2, y: 0.2, w: 0.8, h: 0.4 }],
  ])("free: %s", (_name, grip, dx, dy, want) => {
    near(dragCrop(start, grip, dx, dy, null, 1), want);
  });

  it("a fixed ratio keeps the ratio from the opposite corner, within the room left", () => {
    // 1:1 on a square image: the width decides and the height follows.
    near(dragCrop(start, "se", 0.1, 0, 1, 1), { x: 0.2, y: 0.2, w: 0.5, h: 0.5 });
    // The bottom room (0.8) caps a 2:1 display ratio on a square at 1.6 wide, the right room at 0.8.
    near(dragCrop(start, "se", 0.7, 0, 2, 1), { x: 0.2, y: 0.2, w: 0.8, h: 0.4 });
    // Anchored at the south-east corner (0.6, 0.6): the room to the left and above is 0.6 each.
    near(dragCrop(start, "nw", -0.5, 0, 1, 1), { x: 0, y: 0, w: 0.6, h: 0.6 });
  });
});
