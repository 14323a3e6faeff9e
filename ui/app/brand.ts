// The workspace's name and logo that the sidebar shows, kept in the shared local storage so
// every window follows a change at once.
import { useSyncExternalStore } from "react";
import { translate } from "../i18n/translate";
import { fitWithin } from "./imageFit";
import { PREFIX, browserStorage, readKey, writeKey, type StorageLike } from "./preferences";

interface WorkspaceBrand {
  name: string;
  logo: string;
}

export const BRAND_KEY = PREFIX + "brand";
export const BRAND_CHANGED_EVENT = "jqv-brand-changed";
export const DEFAULT_LOGO = "/logo.png";
export const DEFAULT_BRAND: WorkspaceBrand = { name: "QuorinNoteEditor", logo: DEFAULT_LOGO };
const MAX_NAME_CODE_POINTS = 32;
const MAX_LOGO_LENGTH = 500_000;
const LOGO_PATTERN = /^data:image\/png;base64,[A-Za-z0-9+/=]*$/;

const codePoints = (text: string) => Array.from(text);
const validLogo = (logo: string) => logo.length < MAX_LOGO_LENGTH && LOGO_PATTERN.test(logo);

/** The stored brand; anything unreadable falls back to the default part by part. */
export function parseBrand(text: string | null): WorkspaceBrand {
  let value: unknown;
  try {
    value = text === null ? {} : JSON.parse(text);
  } catch {
    return DEFAULT_BRAND;
  }
  const stored = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const name = typeof stored.name === "string" ? stored.name.trim() : "";
  const logo = typeof stored.logo === "string" && validLogo(stored.logo) ? stored.logo : DEFAULT_LOGO;
  return { name: name ? codePoints(name).slice(0, MAX_NAME_CODE_POINTS).join("") : DEFAULT_BRAND.name, logo };
}

function readBrand(storage: StorageLike | null = browserStorage()): WorkspaceBrand {
  return parseBrand(readKey(storage, BRAND_KEY));
}

/** Merges a change into the stored brand; throws the user's text when it is refused. */
export function saveBrand(
  change: Partial<WorkspaceBrand>,
  storage: StorageLike | null = browserStorage(),
  target: Pick<Window, "dispatchEvent"> = window,
): WorkspaceBrand {
  const merged = { ...readBrand(storage), ...change };
  // eslint-disable-next-line no-control-regex
  const name = merged.name.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  const length = codePoints(name).length;
  if (length < 1 || length > MAX_NAME_CODE_POINTS) throw new Error(translate("名称需要 1–32 个字符"));
  if (merged.logo !== DEFAULT_LOGO && !validLogo(merged.logo)) throw new Error(translate("Logo 图片无效或过大"));
  const next = { name, logo: merged.logo };
  writeKey(storage, BRAND_KEY, JSON.stringify(next));
  target.dispatchEvent(new Event(BRAND_CHANGED_EVENT));
  return next;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** An edit of the name field kept within the name's limit, as a field's length limit would keep
 *  it, but counted in characters (code points, as the save counts them): what the edit inserted
 *  is cut to the room left, and the caret goes after the part kept. */
export function limitNameEdit(before: string, after: string, max = MAX_NAME_CODE_POINTS): { text: string; caret: number } {
  let head = 0;
  const shorter = Math.min(before.length, after.length);
  while (head < shorter && before[head] === after[head]) head++;
  if (head > 0 && isHighSurrogate(after.charCodeAt(head - 1))) head--;
  let tail = 0;
  while (tail < shorter - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  if (tail > 0 && isLowSurrogate(after.charCodeAt(after.length - tail))) tail--;
  const kept = before.slice(0, head) + before.slice(before.length - tail);
  const inserted = after.slice(head, after.length - tail);
  const room = Math.max(0, max - codePoints(kept).length);
  const fitted = codePoints(inserted).slice(0, room).join("");
  return { text: before.slice(0, head) + fitted + before.slice(before.length - tail), caret: head + fitted.length };
}

let cachedText: string | null | undefined;
let cachedBrand: WorkspaceBrand = DEFAULT_BRAND;

function snapshot(): WorkspaceBrand {
  const text = readKey(browserStorage(), BRAND_KEY);
  if (text !== cachedText) {
    cachedText = text;
    cachedBrand = parseBrand(text);
  }
  return cachedBrand;
}

function subscribe(listener: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === BRAND_KEY || e.key === null) listener();
  };
  window.addEventListener(BRAND_CHANGED_EVENT, listener);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(BRAND_CHANGED_EVENT, listener);
    window.removeEventListener("storage", onStorage);
  };
}

/** The current brand, following this window's saves and the other windows' ones. */
export function useWorkspaceBrand(): WorkspaceBrand {
  return useSyncExternalStore(subscribe, snapshot);
}

export const MAX_LOGO_FILE_BYTES = 5 * 1024 * 1024;
export const LOGO_SIDE = 256;

/** The size an uploaded logo is drawn at: the longer side at most 256 px, never enlarged. */
export const logoSize = (width: number, height: number) => fitWithin(width, height, LOGO_SIDE);
