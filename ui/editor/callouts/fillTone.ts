// Which text a callout's fill needs. The fill is the colour in the marker, the same in both
// appearances, while the text colour follows the appearance: the default light yellow under the
// dark theme's near-white text would be unreadable. So a callout line takes the theme's dark or
// light text by the fill's own lightness.

type FillTone = "light" | "dark";

/** The theme's text colours, dark (of the light appearance) and light (of the dark one). */
export const DARK_TEXT = "#1d1d1f";
export const LIGHT_TEXT = "#f5f5f7";

const hexColour = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** Red, green, blue and alpha of a "#" colour of 3, 4, 6 or 8 digits, 0..255; null for any other text. */
function channels(colour: string): number[] | null {
  const m = hexColour.exec(colour.trim());
  if (!m) return null;
  const digits = m[1].length <= 4 ? [...m[1]].map((d) => d + d) : m[1].match(/../g)!;
  const values = digits.map((d) => parseInt(d, 16));
  return values.length === 3 ? [...values, 255] : values;
}

/** WCAG relative luminance of sRGB channels 0..255. */
function luminance([r, g, b]: number[]): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/**
 * "light" for a fill that needs the dark text, "dark" for one that needs the light text; null when
 * the fill is no colour the page can draw, or mostly transparent, so the theme's own text fits.
 */
export function calloutFillTone(colour: string): FillTone | null {
  const c = channels(colour);
  if (!c || c[3] < 128) return null;
  const fill = luminance(c) + 0.05;
  const onDark = fill / (luminance(channels(DARK_TEXT)!) + 0.05);
  const onLight = (luminance(channels(LIGHT_TEXT)!) + 0.05) / fill;
  return onDark >= onLight ? "light" : "dark";
}
