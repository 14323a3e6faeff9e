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
  return noteNameRefusal(name) === null;
}

/** Why a title cannot be a note's name, in the back end's own words (the page shows it
 *  translated, as it would show the back end's refusal); null when it can. */
export function noteNameRefusal(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "名称不能为空";
  if (trimmed.startsWith(".")) return "名称不能以 . 开头";
  return isWindowsSafeName(trimmed) ? null : "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点";
}
