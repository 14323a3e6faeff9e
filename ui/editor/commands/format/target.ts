// The one slot per page through which a selected table cell takes formatting
// requests in place of the main editor.
import type { FormatCommand, FormatMarks } from "./types";

export interface FormatTarget {
  applyFormat(command: FormatCommand): void;
  insertImage(source: string, notePath: string | null): Promise<void> | void;
  insertCallout(colour?: string): void;
  getFormatMarks(): FormatMarks;
}

let active: FormatTarget | null = null;

export function setActiveFormatTarget(target: FormatTarget | null): void {
  active = target;
}
export function activeFormatTarget(): FormatTarget | null {
  return active;
}
export function releaseActiveFormatTarget(target: FormatTarget): void {
  if (active === target) active = null;
}
