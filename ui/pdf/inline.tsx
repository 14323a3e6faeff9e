// The inline content of note text as the printable page draws it, read from the note's
// syntax tree (the editor's grammar), so that paper shows what the screen does: emphasis,
// code, links, images, escapes and addresses are the grammar's nodes; the constructs the
// grammar leaves to the editor's own passes are read as those passes read them: formulas
// by the math scan (where the tree takes them as math), "<u>", coloured "<span>" and
// "<mark>" tag pairs, and "==" highlights. Anything else shows as typed.
import { Fragment, type ReactNode } from "react";
import type { SyntaxNode, Tree } from "@lezer/common";
import { findImageLinks, findMathRanges, isMathSpan, noteMarkdownParser, normalizeLabel, type MathRange } from "../editor/parse";
import { MathSpan } from "./MathSpan";
import { PrintImage } from "./PrintImage";

/** What inline rendering needs of the whole note. */
export interface InlineContext {
  /** The text the tree was parsed from. */
  text: string;
  /** The formulas the tree takes as math, in order. */
  math: readonly MathRange[];
  /** Link reference definitions: normalised label → destination as written. */
  definitions: ReadonlyMap<string, string>;
  notePath: string | null;
  libraryRootPath: string | null;
  /** Inside a link's text, where an address is text (a link holds no link). */
  inLink?: boolean;
}

export function inlineContext(text: string, tree: Tree, notePath: string | null, libraryRootPath: string | null): InlineContext {
  const math = text.includes("$") ? findMathRanges(text).filter((r) => isMathSpan(tree, r.from, r.to)) : [];
  const definitions = new Map<string, string>();
  tree.iterate({
    enter: (node) => {
      if (node.name !== "LinkReference") return !inlineParents.has(node.name);
      const label = node.node.getChild("LinkLabel");
      const url = node.node.getChild("URL");
      if (label && label.to - label.from > 2) {
        const key = normalizeLabel(text.slice(label.from + 1, label.to - 1));
        if (!definitions.has(key)) definitions.set(key, url ? text.slice(url.from, url.to) : "");
      }
      return false;
    },
  });
  return { text, math, definitions, notePath, libraryRootPath };
}

// Blocks whose inline content holds no definitions: the walk for them stops there.
const inlineParents = new Set([
  "Paragraph",
  "ATXHeading1",
  "ATXHeading2",
  "ATXHeading3",
  "ATXHeading4",
  "ATXHeading5",
  "ATXHeading6",
  "SetextHeading1",
  "SetextHeading2",
  "FencedCode",
  "CodeBlock",
  "Table",
  "HTMLBlock",
  "CommentBlock",
]);

// Marks the grammar puts around what they format: never printed.
const hiddenMarks = new Set(["EmphasisMark", "StrikethroughMark", "SubscriptMark", "SuperscriptMark", "CodeMark", "QuoteMark", "LinkMark"]);

const wrapping: Record<string, (children: ReactNode[], key: number) => ReactNode> = {
  Emphasis: (c, key) => <em key={key}>{c}</em>,
  StrongEmphasis: (c, key) => <strong key={key}>{c}</strong>,
  Strikethrough: (c, key) => <del key={key}>{c}</del>,
  Subscript: (c, key) => <sub key={key}>{c}</sub>,
  Superscript: (c, key) => <sup key={key}>{c}</sup>,
};

/** A quoted attribute value of a tag's attribute text, any case, spaces around "=" allowed. */
function attribute(attrs: string, name: string): string | null {
  const m = new RegExp(String.raw`(?:^|\s)${name}\s*=\s*(?:"([^"]*)"|'([^']*)')`, "i").exec(attrs);
  return m ? (m[1] ?? m[2]) : null;
}

/** A property of a style value, at its start or after ";", up to the next ";", trimmed. */
function styleProperty(style: string | null, name: string): string | undefined {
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

/** The target of an address written as text: "www." is a web address, one with "@" a mail one. */
function addressTarget(address: string): string {
  if (/^www\./i.test(address)) return "http://" + address;
  if (!/^[a-z][a-z0-9+.-]*:/i.test(address) && address.includes("@")) return "mailto:" + address;
  return safeLinkTarget(address);
}

const link = (href: string, children: ReactNode, key: number) => (
  <a key={key} className="jq-md-link" href={href} target="_blank" rel="noreferrer">
    {children}
  </a>
);

/** A stretch drawn as one piece: a node of the tree, or a pair the editor's passes make. */
type Item =
  | { kind: "node"; from: number; to: number; node: SyntaxNode }
  | { kind: "text"; from: number; to: number }
  | { kind: "wrap"; from: number; to: number; inner: [number, number]; draw: (children: ReactNode[], key: number) => ReactNode };

const tagRe = /^<(\/?)([A-Za-z][A-Za-z0-9-]*)\b([^>]*)>$/;

/** Draws a tag pair of `name` with `attrs` of its opening tag, or null when the editor
 *  leaves the pair as typed (a span without a colour). */
function tagDrawer(name: string, attrs: string): ((children: ReactNode[], key: number) => ReactNode) | null {
  if (name === "u") return (c, key) => <u key={key}>{c}</u>;
  if (name === "span") {
    const color = styleProperty(attribute(attrs, "style"), "color");
    return color
      ? (c, key) => (
          <span key={key} className="jq-md-color" style={{ color }}>
            {c}
          </span>
        )
      : null;
  }
  if (name === "mark") {
    const backgroundColor = styleProperty(attribute(attrs, "style"), "background-color");
    return (c, key) => (
      <mark key={key} className="jq-md-mark" style={{ backgroundColor }}>
        {c}
      </mark>
    );
  }
  return null;
}

/** The index of the first formula that starts at or after `pos`. */
function firstMathFrom(math: readonly MathRange[], pos: number): number {
  let lo = 0;
  let hi = math.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (math[mid].from < pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Whether a math range cuts into [from, to) without holding it or lying inside it. */
function crossesMath(cx: InlineContext, from: number, to: number): boolean {
  return cx.math.some((m) => m.from < to && from < m.to && !(m.from <= from && to <= m.to) && !(from <= m.from && m.to <= to));
}

/** The direct children of `parent` in [from, to); a node that a formula cuts into is no
 *  format there (as in the editor): its children stand in its place and its marks show. */
function itemsIn(cx: InlineContext, parent: SyntaxNode, from: number, to: number): Item[] {
  const out: Item[] = [];
  const add = (node: SyntaxNode) => {
    if (node.to <= from || node.from >= to) return;
    if (cx.math.length && node.firstChild && crossesMath(cx, node.from, node.to)) {
      let at = node.from;
      for (let c: SyntaxNode | null = node.firstChild; c; c = c.nextSibling) {
        if (c.from > at) out.push({ kind: "text", from: at, to: c.from });
        if (hiddenMarks.has(c.name)) out.push({ kind: "text", from: c.from, to: c.to });
        else add(c);
        at = c.to;
      }
      if (at < node.to) out.push({ kind: "text", from: at, to: node.to });
      return;
    }
    out.push({ kind: "node", from: node.from, to: node.to, node });
  };
  for (let c: SyntaxNode | null = parent.firstChild; c; c = c.nextSibling) add(c);
  return out;
}

/** The tag pairs and "==" highlights among the items, as items that replace what they hold. */
function pairUp(cx: InlineContext, items: Item[], from: number, to: number): Item[] {
  const { text } = cx;
  const wraps: Item[] = [];
  const pairs: Item[] = [];
  const open: { name: string; attrs: string; item: Item }[] = [];
  for (const item of items) {
    if (item.kind !== "node" || item.node.name !== "HTMLTag") continue;
    const m = tagRe.exec(text.slice(item.from, item.to));
    if (!m) continue;
    const name = m[2].toLowerCase();
    if (name !== "u" && name !== "span" && name !== "mark") continue;
    if (!m[1]) {
      if (!m[3].endsWith("/")) open.push({ name, attrs: m[3], item });
      continue;
    }
    const i = open.map((o) => o.name).lastIndexOf(name);
    if (i < 0) continue;
    const opening = open[i];
    open.length = i;
    const draw = tagDrawer(name, opening.attrs);
    if (draw && opening.item.to < item.from) pairs.push({ kind: "wrap", from: opening.item.from, to: item.to, inner: [opening.item.to, item.from], draw });
  }
  wraps.push(...pairs);
  // Highlights: "==", characters other than "=" and line breaks, "==", outside every item.
  const inItem = (pos: number) => items.some((i) => i.from <= pos && pos < i.to) || cx.math.some((m) => m.from <= pos && pos < m.to);
  const re = /==([^=\n]+?)==/g;
  const slice = text.slice(from, to);
  for (let m; slice.includes("==") && (m = re.exec(slice));) {
    const a = from + m.index;
    const b = a + m[0].length;
    if (inItem(a) || inItem(a + 1) || inItem(b - 2) || inItem(b - 1) || !/\S/.test(m[1])) {
      re.lastIndex = m.index + 1;
      continue;
    }
    wraps.push({
      kind: "wrap",
      from: a,
      to: b,
      inner: [a + 2, b - 2],
      draw: (c, key) => (
        <mark key={key} className="jq-md-mark">
          {c}
        </mark>
      ),
    });
  }
  if (!wraps.length) return items;
  wraps.sort((x, y) => x.from - y.from || y.to - x.to);
  const chosen: Item[] = [];
  for (const w of wraps) if (!chosen.length || w.from >= chosen[chosen.length - 1].to) chosen.push(w);
  const kept = items.filter((i) => !chosen.some((w) => w.from <= i.from && i.to <= w.to));
  return [...kept, ...chosen].sort((x, y) => x.from - y.from);
}

/** The printed content of [from, to) of `parent`'s text. */
export function renderRange(cx: InlineContext, parent: SyntaxNode, from: number, to: number): ReactNode[] {
  const { text } = cx;
  const out: ReactNode[] = [];
  let afterQuote = false;
  const plain = (a: number, b: number) => {
    if (b <= a) return;
    let s = text.slice(a, b).replace(/\n[ \t]+/g, "\n");
    if (afterQuote) s = s.replace(/^[ \t]+/, "");
    afterQuote = false;
    if (s) out.push(s);
  };
  // Text with the formulas that start in it; gives where it ended (a formula may reach past b).
  const textTo = (a: number, b: number): number => {
    let at = a;
    for (let k = firstMathFrom(cx.math, a); k < cx.math.length; k++) {
      const m = cx.math[k];
      if (m.to > to || m.from < at) continue;
      if (m.from >= b) break;
      plain(at, m.from);
      out.push(<MathSpan key={out.length} tex={m.tex} display={m.display} />);
      at = m.to;
    }
    if (at < b) {
      plain(at, b);
      at = b;
    }
    return at;
  };
  let pos = from;
  for (const item of pairUp(cx, itemsIn(cx, parent, from, to), from, to)) {
    const start = Math.max(item.from, from);
    const end = Math.min(item.to, to);
    if (end <= pos) continue;
    if (start > pos) pos = textTo(pos, start);
    if (pos > start) {
      // A formula ran into the item: the rest of it is text.
      if (pos < end) pos = textTo(pos, end);
      continue;
    }
    if (item.kind === "text") {
      pos = textTo(start, end);
      continue;
    }
    if (item.kind === "wrap") {
      out.push(item.draw(renderRange(cx, parent, item.inner[0], item.inner[1]), out.length));
      pos = end;
      continue;
    }
    const node = item.node;
    if (node.name === "QuoteMark") afterQuote = true;
    else {
      afterQuote = false;
      const drawn = renderNode(cx, node, out.length);
      if (drawn !== null) out.push(drawn);
    }
    pos = end;
  }
  if (pos < to) textTo(pos, to);
  return out;
}

function renderNode(cx: InlineContext, node: SyntaxNode, key: number): ReactNode {
  const { text } = cx;
  const name = node.name;
  const source = () => text.slice(node.from, node.to);
  if (hiddenMarks.has(name)) return null;
  const wrap = wrapping[name];
  if (wrap) return wrap(renderRange(cx, node, node.from, node.to), key);
  switch (name) {
    case "HardBreak":
      return "\n";
    case "Escape":
      return text.slice(node.from + 1, node.to);
    case "InlineCode": {
      const marks = node.getChildren("CodeMark");
      const from = marks.length ? marks[0].to : node.from;
      const to = marks.length > 1 ? marks[marks.length - 1].from : node.to;
      return <code key={key}>{text.slice(from, to)}</code>;
    }
    case "Image": {
      const found = findImageLinks(source());
      const image = found.length === 1 && found[0].from === 0 && found[0].to === node.to - node.from ? found[0] : null;
      if (!image) return source();
      return <PrintImage key={key} alt={image.rawAlt} destination={image.rawDest} notePath={cx.notePath} libraryRootPath={cx.libraryRootPath} />;
    }
    case "Link":
      return renderLink(cx, node, key);
    case "Autolink": {
      const address = text.slice(node.from + 1, node.to - 1);
      return cx.inLink ? address : link(addressTarget(address), address, key);
    }
    case "URL": {
      const address = source();
      return cx.inLink ? address : link(addressTarget(address), address, key);
    }
    default:
      return <Fragment key={key}>{renderRange(cx, node, node.from, node.to)}</Fragment>;
  }
}

/** A link shows its text; a bracketed text that no destination or definition makes a link
 *  shows as typed, brackets and all, with the formats inside drawn. */
function renderLink(cx: InlineContext, node: SyntaxNode, key: number): ReactNode {
  const { text } = cx;
  const marks = node.getChildren("LinkMark");
  const source = text.slice(node.from, node.to);
  if (marks.length < 2 || marks[0].from !== node.from) return source;
  const inner = renderRange({ ...cx, inLink: true }, node, marks[0].to, marks[1].from);
  // "[[page]]": the inner brackets of a double-bracketed text stay as typed.
  if (/^\[[^[\]\n]+\]$/.test(source) && text[node.from - 1] === "[" && text[node.to] === "]") return source;
  let destination: string | undefined;
  const paren = marks.find((m) => text.slice(m.from, m.to) === "(");
  if (paren) {
    const url = node.getChildren("URL").find((u) => u.from >= paren.to);
    destination = url ? text.slice(url.from, url.to) : "";
  } else {
    const label = node.getChild("LinkLabel");
    const written = label && label.to - label.from > 2 ? text.slice(label.from + 1, label.to - 1) : text.slice(marks[0].to, marks[1].from);
    destination = cx.definitions.get(normalizeLabel(written));
  }
  if (destination === undefined) {
    return (
      <Fragment key={key}>
        {"["}
        {inner}
        {text.slice(marks[1].from, node.to)}
      </Fragment>
    );
  }
  return link(safeLinkTarget(destination), inner, key);
}

/** The inline content of a piece of text on its own, such as a table cell's; `definitions`
 *  are the note's, which its references use. */
export function renderInline(
  text: string,
  notePath: string | null = null,
  libraryRootPath: string | null = null,
  definitions?: ReadonlyMap<string, string>,
): ReactNode[] {
  const tree = noteMarkdownParser.parse(text);
  const cx = inlineContext(text, tree, notePath, libraryRootPath);
  if (definitions) for (const [label, dest] of definitions) if (!cx.definitions.has(label)) (cx.definitions as Map<string, string>).set(label, dest);
  return renderRange(cx, tree.topNode, 0, text.length);
}
