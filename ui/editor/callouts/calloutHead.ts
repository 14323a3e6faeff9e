// The first line of a callout: a quote line whose marker "[!note:…]" carries a colour and
// an icon in any order. Shared by the live preview, the icon pop-over and the printable page.
import { resolveIconId } from "../../icons";
import { translate } from "../../i18n";

export const defaultCalloutColour = "#fff6d6";
export const defaultCalloutIcon = "lightbulb";

export interface CalloutSpec {
  color: string;
  icon: string;
}

export interface CalloutHead extends CalloutSpec {
  /** Start of the line: the leading white space and ">" belong to the marker's range. */
  markerFrom: number;
  /** After the marker's closing "]". */
  markerTo: number;
  /** After the white space that follows the marker. */
  bodyFrom: number;
  /** End of what the head widget covers: `bodyFrom`, or the line's end when the rest is the default title. */
  hideTo: number;
}

const headLine = /^(\s*> ?)\[!note((?::[^\]]+)*)\](\s*)/i;
const marker = /\[!note((?::[^\]]+)*)\]/i;
const colourPart = /^#[0-9a-f]{3,8}$/i;

/** Colour and icon from the text of a marker's parts (":#fff6d6:lightbulb"). */
export function parseCalloutSpec(parts: string): CalloutSpec {
  let color: string | null = null;
  let icon: string | null = null;
  for (const raw of parts.split(":")) {
    const part = raw.trim();
    if (!part) continue;
    if (colourPart.test(part)) color ??= part;
    else icon ??= part.toLowerCase();
  }
  return { color: color ?? defaultCalloutColour, icon: resolveIconId(icon, defaultCalloutIcon) };
}

/** The callout head of a line starting at `lineFrom`, or null when the line is none. */
export function parseCalloutHead(lineText: string, lineFrom: number): CalloutHead | null {
  const m = headLine.exec(lineText);
  if (!m) return null;
  const markerTo = lineFrom + m[1].length + "[!note".length + m[2].length + 1;
  const bodyFrom = markerTo + m[3].length;
  const title = lineText.slice(bodyFrom - lineFrom).trim();
  return {
    ...parseCalloutSpec(m[2]),
    markerFrom: lineFrom,
    markerTo,
    bodyFrom,
    hideTo: title === translate("提示") ? lineFrom + lineText.length : bodyFrom,
  };
}

/** `text` with its first marker rewritten to the marker's colour and the given icon. */
export function setCalloutIcon(text: string, icon: string): string {
  const m = marker.exec(text);
  if (!m) return text;
  const { color } = parseCalloutSpec(m[1]);
  const next = `[!note:${color}:${resolveIconId(icon, defaultCalloutIcon)}]`;
  return text.slice(0, m.index) + next + text.slice(m.index + m[0].length);
}

/** A quote line: optional white space, then ">". */
export const quoteLine = /^\s*>/;
