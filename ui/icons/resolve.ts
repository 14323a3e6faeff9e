// Icon names as stored in notebooks, notes and callouts, resolved to built-in icons.
import { BuiltinIconSet, type BuiltinIcon } from "./builtinIconSet";

/** Older icon names that stored appearances and callout markers may carry. */
export const LegacyIconAliases: Readonly<Record<string, string>> = Object.freeze({
  folder: "folder",
  "folder.fill": "folder",
  "folder.badge.plus": "folder-blue",
  book: "book",
  "book.fill": "book",
  "book.closed": "book",
  doc: "document",
  "doc.text": "document",
  "doc.fill": "document",
  document: "document",
  "document-text": "document",
  star: "star",
  "star.fill": "star",
  heart: "heart",
  "heart.fill": "heart",
  lightbulb: "lightbulb",
  "lightbulb.fill": "lightbulb",
  "light-bulb": "lightbulb",
  info: "document",
  idea: "lightbulb",
  check: "star",
  warn: "flame",
  sparkles: "sparkles",
  bookmark: "bookmark",
  pin: "pin",
  mappin: "pin",
});

const byId = new Map(BuiltinIconSet.map((icon) => [icon.id, icon]));
const hasOwn = (o: object, key: string) => Object.prototype.hasOwnProperty.call(o, key);

/** A built-in id for a stored name: the id itself, an alias's id, else the fallback. */
export function resolveIconId(name: string | null | undefined, fallback = "document"): string {
  if (!name) return fallback;
  if (byId.has(name)) return name;
  if (hasOwn(LegacyIconAliases, name)) return LegacyIconAliases[name];
  return fallback;
}

/** The built-in icon of a stored name, else that of the fallback (else "document"). */
export function findBuiltinIcon(name: string | null | undefined, fallback = "document"): BuiltinIcon {
  return byId.get(resolveIconId(name, fallback)) ?? byId.get(fallback) ?? byId.get("document")!;
}

const imageSchemes = ["data:", "blob:", "http:", "https:", "file:"];

/** Whether a stored icon is the user's image rather than a built-in name. The schemes
 *  count only as written in lower case, and SVG markup is never taken as an image. */
export function isIconImageSource(icon: string | null | undefined): boolean {
  return !!icon && imageSchemes.some((s) => icon.startsWith(s)) && !icon.includes("<svg");
}
