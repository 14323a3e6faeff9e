import { describe, expect, it } from "vitest";
import { calloutFillTone } from "./fillTone";

describe("calloutFillTone", () => {
  // Fill as written in a marker, then the tone its text needs (null: the theme's text).
  const rows: [string, string, ReturnType<typeof calloutFillTone>][] = [
    ["the default light yellow", "#fff6d6", "light"],
    ["white in three digits", "#fff", "light"],
    ["a pale blue in capitals", "#DBEAFE", "light"],
    ["a mid grey that reads better with dark text", "#999999", "light"],
    ["black", "#000", "dark"],
    ["a dark slate", "#1f2937", "dark"],
    ["a strong blue", "#2563eb", "dark"],
    ["an opaque fill with alpha digits", "#fff6d6ff", "light"],
    ["a dark fill with alpha of four digits", "#000f", "dark"],
    ["a mostly transparent fill", "#fff6d640", null],
    ["five digits, which the page cannot draw", "#fff6d", null],
    ["seven digits", "#fff6d6f", null],
    ["no colour", "lightbulb", null],
  ];
  it.each(rows)("%s (%s)", (_name, colour, tone) => {
    expect(calloutFillTone(colour)).toBe(tone);
  });
});
