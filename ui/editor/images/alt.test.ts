import { describe, expect, it } from "vitest";
import { formatImageAlt, parseImageAlt, type ImageAltMeta } from "./alt";

describe("parseImageAlt", () => {
  it.each<[string, string, ImageAltMeta]>([
    ["a plain label", "图表", { label: "图表", width: null, crop: null }],
    ["a width", "图表|320", { label: "图表", width: 320, crop: null }],
    ["a width written with px", "图表|300px", { label: "图表", width: 300, crop: null }],
    ["a width below 40 reads as 40", "图表|20", { label: "图表", width: 40, crop: null }],
    ["six digits are no width and stay in the label", "图表|123456", { label: "图表|123456", width: null, crop: null }],
    ["a width and a crop", "a|320|crop=0.1,0,0.8,0.5", { label: "a", width: 320, crop: { x: 0.1, y: 0, w: 0.8, h: 0.5 } }],
    ["a crop without a width", "a|crop=0,0.25,1,0.5", { label: "a", width: null, crop: { x: 0, y: 0.25, w: 1, h: 0.5 } }],
    ["a crop past the right edge is dropped", "a|crop=0.5,0,0.6,1", { label: "a", width: null, crop: null }],
    ["a crop within the 0.001 slack is kept", "a|crop=0.5,0,0.5005,1", { label: "a", width: null, crop: { x: 0.5, y: 0, w: 0.5005, h: 1 } }],
    ["a negative crop edge is dropped", "a|crop=-0.1,0,0.5,0.5", { label: "a", width: null, crop: null }],
    ["a zero-sized crop is dropped", "a|crop=0,0,0,0.5", { label: "a", width: null, crop: null }],
    ["three crop numbers are dropped", "a|crop=0,0,1", { label: "a", width: null, crop: null }],
    ["an empty crop number is dropped", "a|crop=0,,1,1", { label: "a", width: null, crop: null }],
    ["a crop number that is no number is dropped", "a|crop=0.1.2,0,0.5,0.5", { label: "a", width: null, crop: null }],
    ["extra crop numbers are ignored", "a|crop=0,0,0.5,0.5,9", { label: "a", width: null, crop: { x: 0, y: 0, w: 0.5, h: 0.5 } }],
    ["the full image is no crop", "a|crop=0,0,1,1", { label: "a", width: null, crop: null }],
    ["a crop before the width is not a suffix", "a|crop=0,0,0.5,0.5|200", { label: "a|crop=0,0,0.5,0.5", width: 200, crop: null }],
    ["an empty label reads as 图片", "", { label: "图片", width: null, crop: null }],
    ["only a width leaves the label 图片", "|300", { label: "图片", width: 300, crop: null }],
  ])("%s: %j", (_name, alt, meta) => {
    expect(parseImageAlt(alt)).toEqual(meta);
  });
});

describe("formatImageAlt", () => {
  it.each<[string, ImageAltMeta, string]>([
    ["label, width and crop", { label: "图片", width: 320, crop: { x: 0.1, y: 0, w: 0.8, h: 0.5 } }, "图片|320|crop=0.1,0,0.8,0.5"],
    ["the width is rounded", { label: "a", width: 299.6, crop: null }, "a|300"],
    [
      "crop numbers are rounded to five places, shortest",
      { label: "a", width: null, crop: { x: 1 / 3, y: 0.21875, w: 0.5, h: 0.5624999 } },
      "a|crop=0.33333,0.21875,0.5,0.5625",
    ],
    ["brackets, bars and line breaks become spaces", { label: " x|y[z]\r\nw ", width: null, crop: null }, "x y z   w"],
    ["an empty label is written as 图片", { label: " | ", width: 200, crop: null }, "图片|200"],
    ["the full image writes no crop", { label: "a", width: 100, crop: { x: 0, y: 0, w: 1, h: 1 } }, "a|100"],
  ])("%s", (_name, meta, alt) => {
    expect(formatImageAlt(meta)).toBe(alt);
  });

  it("a width read with px and a dropped crop are written back canonically", () => {
    expect(formatImageAlt(parseImageAlt("图表|300px"))).toBe("图表|300");
    expect(formatImageAlt(parseImageAlt("图表|crop=0.5,0,0.6,1"))).toBe("图表");
  });
});
