// The page's copy of the back end's name rules, checked first so that a rename that must fail is not sent.

const FORBIDDEN = /[<>:"/\\|?*\u0000-\u001f]/;
const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9¹²³]|LPT[1-9¹²³])( *$| *\.)/i;

export function isWindowsSafeName(name: string): boolean {
  if (name === "") return false;
  if (FORBIDDEN.test(name)) return false;
  if (name.endsWith(".") || name.endsWith(" ")) return false;
  return !RESERVED.test(name);
}

/** The back end applies the Windows rules on every platform, so the page does too. */
export function isValidNoteName(name: string): boolean {
  const trimmed = name.trim();
  if (trimmed === "") return false;
  if (/[/\\:]/.test(trimmed)) return false;
  if (trimmed.startsWith(".")) return false;
  return isWindowsSafeName(trimmed);
}
