// The outline's rules, apart from its view: the text a heading shows, which headings have
// children, which stay visible under collapsed ones, and the stored width.
import type { HeadingSpan } from "../../editor";

export interface OutlineHeading {
  id: string;
  level: number;
  text: string;
  offset: number;
}

/** The text a heading shows: its source without the marks of Markdown. */
export function headingText(source: string, setext: boolean): string {
  let text = source.trim();
  if (setext) text = text.replace(/\r?\n[^\n]*$/, "");
  else text = text.replace(/^#{1,6}(?:[ \t]+|$)/, "").replace(/(?:^|[ \t]+)#+[ \t]*$/, "");
  return text
    .replace(/\[\[([^\]]*)\]\]/g, "$1")
    .replace(/[*_`]/g, "")
    .trim();
}

export function outlineHeadings(spans: readonly HeadingSpan[], slice: (from: number, to: number) => string): OutlineHeading[] {
  return spans.map((h) => ({ id: "h-" + h.from, level: h.level, text: headingText(slice(h.from, h.to), h.setext), offset: h.from }));
}

export function hasChildren(headings: readonly OutlineHeading[], index: number): boolean {
  const next = headings[index + 1];
  return next !== undefined && next.level > headings[index].level;
}

/** The headings left visible: a collapsed heading hides the deeper ones after it, up to the next
 *  heading of its level or higher. */
export function visibleHeadings(headings: readonly OutlineHeading[], collapsed: ReadonlySet<string>): OutlineHeading[] {
  const out: OutlineHeading[] = [];
  let hidingBelow = 0; // 0: nothing hidden
  for (const h of headings) {
    if (hidingBelow > 0 && h.level > hidingBelow) continue;
    hidingBelow = collapsed.has(h.id) ? h.level : 0;
    out.push(h);
  }
  return out;
}

export const OUTLINE_WIDTH_KEY = "jq.noteOutlineWidth";
export const TOOLBAR_OPEN_KEY = "jq.noteToolbarOpen";
export const OUTLINE_MIN = 140;
export const OUTLINE_MAX = 320;
const OUTLINE_DEFAULT = 180;

export const clampOutlineWidth = (width: number) => Math.min(OUTLINE_MAX, Math.max(OUTLINE_MIN, Math.round(width)));

export function parseOutlineWidth(stored: string | null): number {
  if (stored === null || stored.trim() === "") return OUTLINE_DEFAULT;
  const n = Number(stored);
  return Number.isFinite(n) ? clampOutlineWidth(n) : OUTLINE_DEFAULT;
}

/** Only a stored "0" closes the toolbar. */
export const parseToolbarOpen = (stored: string | null) => stored !== "0";
