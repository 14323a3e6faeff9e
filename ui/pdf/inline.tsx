// The inline content of one line of note text as the printable page draws it. The line is
// searched left to right for the leftmost construct; at the same place the earlier rule
// wins. Plain text between constructs stays text; web addresses become links only in the
// text after the last construct.
import type { ReactNode } from "react";
import { findMathRanges } from "../editor/parse";
import { MathSpan } from "./MathSpan";
import { PrintImage } from "./PrintImage";

interface Found {
  index: number;
  end: number;
  node: (key: number) => ReactNode;
}

interface Context {
  notePath: string | null;
  libraryRootPath: string | null;
}

type Finder = (text: string, from: number, ctx: Context) => Found | null;

// A destination: "<…>" without ">" or line breaks, or escaped characters and characters
// other than ")" and line breaks.
const DEST = String.raw`(<[^>\n]*>|(?:\\.|[^)\n])*)`;

/** The first match of `re` at or after `from` that `accept` takes. */
function scan(re: RegExp, text: string, from: number, accept: (m: RegExpExecArray) => Found | null): Found | null {
  re.lastIndex = from;
  for (let m; (m = re.exec(text)); ) {
    const found = accept(m);
    if (found) return found;
    re.lastIndex = m.index + 1;
  }
  return null;
}

const hasNonSpace = (s: string) => /\S/.test(s);

/** A quoted attribute value of a tag's attribute text, any case, spaces around "=" allowed. */
function attribute(attrs: string, name: string): string | null {
  const m = new RegExp(String.raw`(?:^|\s)${name}\s*=\s*(?:"([^"]*)"|'([^']*)')`, "i").exec(attrs);
  return m ? (m[1] ?? m[2]) : null;
}

/** A property of a style value, at its start or after ";", up to the next ";", trimmed. */
export function styleProperty(style: string | null, name: string): string | undefined {
  if (!style) return undefined;
  for (const part of style.split(";")) {
    const colon = part.indexOf(":");
    if (colon > 0 && part.slice(0, colon).trim().toLowerCase() === name) return part.slice(colon + 1).trim() || undefined;
  }
  return undefined;
}

/** The link target printed for a destination: web, mail and phone addresses and in-page
 *  anchors as written, anything else "#". */
export function safeLinkTarget(dest: string): string {
  let d = dest.trim();
  if (d.length >= 2 && d.startsWith("<") && d.endsWith(">")) d = d.slice(1, -1);
  d = d.replace(/\\([()])/g, "$1");
  return /^(?:https?:|mailto:|tel:|#)/i.test(d) ? d : "#";
}

const link = (href: string, children: ReactNode, key: number) => (
  <a key={key} className="jq-md-link" href={href} target="_blank" rel="noreferrer">
    {children}
  </a>
);

function tagRule(tag: string, draw: (attrs: string, inner: ReactNode, key: number) => ReactNode): Finder {
  const re = new RegExp(String.raw`<${tag}\b([^>]*)>([\s\S]*?)</${tag}>`, "g");
  return (text, from, ctx) =>
    scan(re, text, from, (m) => ({
      index: m.index,
      end: m.index + m[0].length,
      node: (key) => draw(m[1], renderInline(m[2], ctx.notePath, ctx.libraryRootPath), key),
    }));
}

/** "~~text~~" and "==text==": a pair of markers around text with a non-space character. */
function pairRule(marker: string, draw: (inner: ReactNode, key: number) => ReactNode): Finder {
  const m = marker.replace(/./g, "\\$&");
  const re = new RegExp(`${m}([\\s\\S]+?)${m}`, "g");
  return (text, from, ctx) =>
    scan(re, text, from, (x) =>
      hasNonSpace(x[1])
        ? { index: x.index, end: x.index + x[0].length, node: (key) => draw(renderInline(x[1], ctx.notePath, ctx.libraryRootPath), key) }
        : null,
    );
}

/** "**text**" (or "__"); "***text***" is strong emphasis. */
function strongRule(ch: string): Finder {
  const e = "\\" + ch;
  const re = new RegExp(`${e}${e}([\\s\\S]+?)${e}${e}`, "g");
  return (text, from, ctx) =>
    scan(re, text, from, (m) => {
      if (!hasNonSpace(m[1])) return null;
      const end = m.index + m[0].length;
      const render = (s: string) => renderInline(s, ctx.notePath, ctx.libraryRootPath);
      if (m[1].startsWith(ch) && text[end] === ch) {
        return { index: m.index, end: end + 1, node: (key) => <strong key={key}><em>{render(m[1].slice(1))}</em></strong> };
      }
      return { index: m.index, end, node: (key) => <strong key={key}>{render(m[1])}</strong> };
    });
}

/** "*text*" (or "_"): not touching another marker outside, text of other characters and
 *  whole bold groups. */
function emphasisRule(ch: string): Finder {
  const e = "\\" + ch;
  const re = new RegExp(`(?<!${e})${e}((?:[^${e}\\n]|${e}${e}[^${e}\\n]+${e}${e})+)${e}(?!${e})`, "g");
  return (text, from, ctx) =>
    scan(re, text, from, (m) => ({
      index: m.index,
      end: m.index + m[0].length,
      node: (key) => <em key={key}>{renderInline(m[1], ctx.notePath, ctx.libraryRootPath)}</em>,
    }));
}

const imageRe = new RegExp(String.raw`!\[([^\]]*)\]\(${DEST}\)`, "g");
const linkRe = new RegExp(String.raw`\[([^\]\n]+)\]\(${DEST}\)`, "g");
const codeRe = /`([^`]+)`/g;

/** Math as the editor finds it: a backslash passes over the character after it, so "\$" is
 *  a dollar sign and never opens a formula. */
function mathRule(display: boolean): Finder {
  return (text, from) => {
    const rest = text.slice(from);
    for (const r of findMathRanges(rest)) {
      if (r.display !== display) continue;
      if (!display && r.tex.includes("\n")) continue;
      return { index: from + r.from, end: from + r.to, node: (key) => <MathSpan key={key} tex={r.tex} display={display} /> };
    }
    return null;
  };
}

// In rule order: at the same place the earlier one wins.
const rules: Finder[] = [
  (text, from, ctx) =>
    scan(imageRe, text, from, (m) => ({
      index: m.index,
      end: m.index + m[0].length,
      node: (key) => <PrintImage key={key} alt={m[1]} destination={m[2]} notePath={ctx.notePath} libraryRootPath={ctx.libraryRootPath} />,
    })),
  (text, from, ctx) =>
    scan(linkRe, text, from, (m) => ({
      index: m.index,
      end: m.index + m[0].length,
      node: (key) => link(safeLinkTarget(m[2]), renderInline(m[1], ctx.notePath, ctx.libraryRootPath), key),
    })),
  tagRule("span", (attrs, inner, key) => (
    <span key={key} className="jq-md-color" style={{ color: styleProperty(attribute(attrs, "style"), "color") }}>
      {inner}
    </span>
  )),
  tagRule("mark", (attrs, inner, key) => (
    <mark key={key} className="jq-md-mark" style={{ backgroundColor: styleProperty(attribute(attrs, "style"), "background-color") }}>
      {inner}
    </mark>
  )),
  tagRule("u", (_attrs, inner, key) => <u key={key}>{inner}</u>),
  pairRule("~~", (inner, key) => <del key={key}>{inner}</del>),
  pairRule("==", (inner, key) => (
    <mark key={key} className="jq-md-mark">
      {inner}
    </mark>
  )),
  mathRule(true),
  mathRule(false),
  strongRule("*"),
  strongRule("_"),
  emphasisRule("*"),
  emphasisRule("_"),
  (text, from) => scan(codeRe, text, from, (m) => ({ index: m.index, end: m.index + m[0].length, node: (key) => <code key={key}>{m[1]}</code> })),
];

/** Plain text: "\$" prints as "$", as the editor shows it. */
const plain = (text: string) => text.replace(/\\\$/g, "$");

const addressRe = /<((?:https?:\/\/|mailto:)[^>\s]+)>|(https?:\/\/[^\s<>()]+)/gi;

/** The text after the last construct, with its web addresses as links. */
function tail(text: string, out: ReactNode[]): void {
  let at = 0;
  addressRe.lastIndex = 0;
  for (let m; (m = addressRe.exec(text)); ) {
    if (m.index > at) out.push(plain(text.slice(at, m.index)));
    const address = m[1] ?? m[2];
    out.push(link(address, address, out.length));
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push(plain(text.slice(at)));
}

/** The inline content of `text` as text pieces and elements. */
export function renderInline(text: string, notePath: string | null = null, libraryRootPath: string | null = null): ReactNode[] {
  const ctx: Context = { notePath, libraryRootPath };
  const out: ReactNode[] = [];
  const next: (Found | null | undefined)[] = new Array(rules.length);
  let pos = 0;
  for (;;) {
    let best: Found | null = null;
    for (let i = 0; i < rules.length; i++) {
      let f = next[i];
      // A rule's next match stays valid until the position passes its start.
      if (f === undefined || (f !== null && f.index < pos)) next[i] = f = rules[i](text, pos, ctx);
      if (f && (!best || f.index < best.index)) best = f;
    }
    if (!best) break;
    if (best.index > pos) out.push(plain(text.slice(pos, best.index)));
    out.push(best.node(out.length));
    pos = best.end;
  }
  tail(text.slice(pos), out);
  return out;
}
