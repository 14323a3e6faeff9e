import { expect, test } from "vitest";
import { placeMenu } from "./ContextMenu";

// Viewport 900 × 560, menu 200 × 300.
test.each([
  ["room everywhere: at the pointer", 100, 100, undefined, { left: 100, top: 100 }],
  ["near the right edge: moved 8 px inside", 800, 100, undefined, { left: 692, top: 100 }],
  ["near the bottom: moved 8 px inside", 100, 400, undefined, { left: 100, top: 252 }],
  ["the bottom-right corner: both", 890, 550, undefined, { left: 692, top: 252 }],
  ["a submenu without room on the right flips left of its entry, 6 px away", 760, 100, 560, { left: 354, top: 100 }],
  ["a flipped submenu never leaves the window", 760, 100, 150, { left: 8, top: 100 }],
] as const)("%s", (_, x, y, anchorLeft, expected) => {
  expect(placeMenu(x, y, 200, 300, 900, 560, anchorLeft)).toEqual(expected);
});
