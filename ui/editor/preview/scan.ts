// Text scans of one line that draw what the grammar leaves as plain text: emphasis
// the parser refuses, "~~", tag pairs and "==" highlights. Offsets are line-relative.
// `blocked` tells which offsets lie in inline code, a URL or an autolink: markers
// there are text, never formatting.

export type Blocked = (offset: number) => boolean;
const nothingBlocked: Blocked = () => false;

export function isEscaped(text: string, at: number): boolean {
  let n = 0;
  for (let i = at - 1; i >= 0 && text.charCodeAt(i) === 92; i--) n++;
  return n % 2 === 1;
}

interface MarkerPair {
  open: number; // start of the opening marker
  close: number; // start of the closing marker
}

function blockedRange(blocked: Blocked, from: number, len: number): boolean {
  for (let i = from; i < from + len; i++) if (blocked(i)) return true;
  return false;
}

/** The marker scan of one marker over one line. `accept` decides whether a pair is drawn. */
export function scanMarkerPairs(text: string, marker: string, blocked: Blocked, accept: (pair: MarkerPair) => boolean): MarkerPair[] {
  const len = marker.length;
  const ch = marker[0];
  const single = len === 1;
  const out: MarkerPair[] = [];
  let pos = 0;
  const lonely = (i: number) => text[i - 1] !== ch && text[i + 1] !== ch;
  for (;;) {
    const i = text.indexOf(marker, pos);
    if (i < 0) break;
    if (isEscaped(text, i) || blockedRange(blocked, i, len)) {
      pos = i + len;
      continue;
    }
    if (single && !lonely(i)) {
      pos = i + 1;
      continue;
    }
    if (len === 2 && ch !== "~" && text[i + 2] === ch) {
      pos = i + 1;
      continue;
    }
    let j = text.indexOf(marker, i + len);
    while (j >= 0 && (isEscaped(text, j) || blockedRange(blocked, j, len) || (single && !lonely(j)))) {
      j = text.indexOf(marker, j + 1);
    }
    if (j < 0) break;
    const pair = { open: i, close: j };
    if (text.slice(i + len, j).trim() !== "" && accept(pair)) out.push(pair);
    pos = j + len;
  }
  return out;
}

/** "**", content ending in white space, "**": bold that the grammar does not take. */
export function scanTrailingSpaceBold(text: string, blocked: Blocked): MarkerPair[] {
  const out: MarkerPair[] = [];
  const re = /\*\*\s*[^*\n]*?\S\s+\*\*/g;
  for (let m; (m = re.exec(text));) {
    const close = m.index + m[0].length - 2;
    if (blockedRange(blocked, m.index, 2) || blockedRange(blocked, close, 2)) continue;
    out.push({ open: m.index, close });
  }
  return out;
}

interface TagPair {
  openFrom: number;
  openTo: number;
  closeFrom: number;
  closeTo: number;
  openText: string;
}

const tagPatterns = new Map<string, RegExp>();

/** Pairs of one tag name on one line: a closing tag takes the latest open one. */
export function scanTagPairs(text: string, name: string, blocked: Blocked = nothingBlocked): TagPair[] {
  let re = tagPatterns.get(name);
  if (!re) tagPatterns.set(name, (re = new RegExp(`<(/?)${name}\\b[^>]*>`, "gi")));
  re.lastIndex = 0;
  const stack: { from: number; to: number; text: string }[] = [];
  const out: TagPair[] = [];
  for (let m; (m = re.exec(text));) {
    if (blocked(m.index)) continue;
    const from = m.index;
    const to = from + m[0].length;
    if (m[1]) {
      const open = stack.pop();
      if (open) out.push({ openFrom: open.from, openTo: open.to, closeFrom: from, closeTo: to, openText: open.text });
    } else if (!m[0].endsWith("/>")) {
      stack.push({ from, to, text: m[0] });
    }
  }
  return out.sort((a, b) => a.openFrom - b.openFrom);
}

/** `"=="`, the shortest run without "=", `"=="`, left to right. */
export function scanHighlights(text: string, blocked: Blocked): MarkerPair[] {
  const out: MarkerPair[] = [];
  const re = /==([^=\n]*?)==/g;
  for (let m; (m = re.exec(text));) {
    const close = m.index + m[0].length - 2;
    if (blockedRange(blocked, m.index, 2) || blockedRange(blocked, close, 2)) {
      re.lastIndex = m.index + 1;
      continue;
    }
    if (m[1].length > 0) out.push({ open: m.index, close });
  }
  return out;
}

/** The value of a declaration (`color`, `background-color`) in a tag's style attribute. */
export function styleDeclaration(tag: string, property: string): string | null {
  const style = /\bstyle\s*=\s*(?:"([^"]*)"|'([^']*)')/i.exec(tag);
  if (!style) return null;
  const css = style[1] ?? style[2] ?? "";
  const re = new RegExp(`(?:^|;)\\s*${property}\\s*:\\s*([^;]*)`, "i");
  const m = re.exec(css);
  const value = m ? m[1].trim() : "";
  return value || null;
}
