// A note's text as a static printable document, read from the note's syntax tree with the
// editor's grammar: what is printed is what the editor shows, block by block. Quotes, lists
// and alignment blocks hold blocks of their own; HTML, comments and blocks the page has no
// drawing for print as typed, so every part of the text yields output or is a mark.
import { Fragment, type CSSProperties, type ReactNode } from "react";
import type { SyntaxNode } from "@lezer/common";
import {
  findAlignmentBlocksInText,
  headRowCount,
  noteMarkdownParser,
  parseCalloutSpec,
  parseMarkdownTable,
  parseMetaLine,
  readOpeningLine,
  type AlignmentBlock,
  type TableMeta,
  type TableModel,
} from "../editor/parse";
import { translate } from "../i18n";
import { usePrintEnv, type PrintEnv } from "./env";
import { HighlightedCode } from "./HighlightedCode";
import { inlineContext, renderInline, renderRange, type InlineContext } from "./inline";
import { MathSpan } from "./MathSpan";

interface PrintableMarkdownProps {
  source: string;
  notePath?: string | null;
  libraryRootPath?: string | null;
  titleMeta?: { timeLabel: string };
  preserveLineSpacing?: boolean;
}

// Children of a container that are its marks, not its blocks.
const containerMarks = new Set(["QuoteMark", "ListMark"]);
const metaCommentLine = /^<!--\s*jq-table\s+.+?\s*-->\s*$/;
const calloutHead = /^\[!([A-Za-z]+)((?::[^\]]*)*)\](.*)$/;
const headingTags: Record<number, "h2" | "h3" | "h4" | "h5"> = { 1: "h2", 2: "h3", 3: "h4", 4: "h5", 5: "h5", 6: "h5" };

interface Cx {
  inline: InlineContext;
  text: string;
  aligned: readonly AlignmentBlock[];
  preserveLineSpacing: boolean;
  titleMeta?: { timeLabel: string };
  env: PrintEnv;
}

const lineStartOf = (text: string, pos: number) => text.lastIndexOf("\n", pos - 1) + 1;
const lineEndOf = (text: string, pos: number) => {
  const i = text.indexOf("\n", pos);
  return i < 0 ? text.length : i;
};

function headingLevel(name: string): number {
  const m = /^(?:ATX|Setext)Heading(\d)$/.exec(name);
  return m ? Number(m[1]) : 0;
}

/** The lines of [from, to) without the container marks that begin them (quote marks and
 *  the indentation up to `column`), as a fenced block's or a table's own text. */
function ownLines(text: string, from: number, to: number, column: number): string[] {
  return text
    .slice(from, to)
    .split("\n")
    .map((line) => {
      let i = 0;
      while (i < column && i < line.length && (line[i] === " " || line[i] === "\t" || line[i] === ">")) i++;
      return line.slice(i);
    });
}

/** The places where a paragraph's text breaks into printed lines: line breaks outside every
 *  inline node and formula. */
function paragraphLines(cx: Cx, node: SyntaxNode): [number, number][] {
  const { text } = cx;
  const out: [number, number][] = [];
  let from = node.from;
  for (let i = text.indexOf("\n", node.from); i >= 0 && i < node.to; i = text.indexOf("\n", i + 1)) {
    let inside = false;
    for (let c = node.firstChild; c; c = c.nextSibling) {
      if (c.from <= i && i < c.to && c.name !== "QuoteMark") {
        inside = true;
        break;
      }
      if (c.from > i) break;
    }
    if (inside || cx.inline.math.some((m) => m.from < i && i < m.to)) continue;
    out.push([from, i]);
    from = i + 1;
  }
  out.push([from, node.to]);
  // Each printed line starts at its text: the quote marks and indentation before it go.
  return out.map(([a, b]) => {
    let at = a;
    for (;;) {
      while (at < b && (text[at] === " " || text[at] === "\t")) at++;
      const mark = node.childAfter(at);
      if (mark && mark.name === "QuoteMark" && mark.from === at) at = mark.to;
      else break;
    }
    return [at, b] as [number, number];
  });
}

/** The blocks of a container (the document, a quote, a list item, an alignment block's
 *  stretch), in order; `top` for the levels where blank lines become spacers. */
function renderBlocks(cx: Cx, blocks: SyntaxNode[], from: number, to: number, top: boolean, inQuote: boolean): ReactNode[] {
  const { text } = cx;
  const out: ReactNode[] = [];
  const spacers = (a: number, b: number, leading: boolean) => {
    if (!top || !cx.preserveLineSpacing) return;
    let breaks = 0;
    for (let i = a; i < b; i++) if (text[i] === "\n") breaks++;
    // A blank line between blocks or after the last one (never the text's last line) is a spacer.
    const n = leading ? breaks : Math.max(0, breaks - 1);
    for (let k = 0; k < n; k++) out.push(<div key={`s${a}-${k}`} className="jq-md-blank-line" aria-hidden="true" />);
  };
  let pos = from;
  for (let i = 0; i < blocks.length; i++) {
    const node = blocks[i];
    spacers(pos, node.from, i === 0 && pos === 0);
    const block = node.name === "AlignmentBoundary" ? cx.aligned.find((b) => b.from === lineStartOf(text, node.from)) : undefined;
    const close = block ? blocks.findIndex((b, j) => j > i && b.name === "AlignmentBoundary" && lineStartOf(text, b.from) === lineStartOf(text, block.to)) : -1;
    if (block && close > i) {
      const inner = blocks.slice(i + 1, close);
      const innerText = text.slice(node.to, blocks[close].from);
      out.push(
        <div key={node.from} className={`jq-md-align is-${block.align}`} style={{ textAlign: block.align }}>
          {/\S/.test(innerText) && inner.length ? (
            <div className="jq-md">{renderBlocks({ ...cx, titleMeta: undefined }, inner, lineEndOf(text, node.to) + 1, blocks[close].from, top, inQuote)}</div>
          ) : (
            <br />
          )}
        </div>,
      );
      pos = blocks[close].to;
      i = close;
      continue;
    }
    out.push(...renderBlock(cx, node, blocks[i + 1], inQuote));
    if (node.name === "Table" && blocks[i + 1] && isMetaComment(text, blocks[i + 1])) {
      i++;
      pos = blocks[i].to;
      continue;
    }
    pos = node.to;
  }
  spacers(pos, to, blocks.length === 0 && pos === 0);
  return out;
}

const isMetaComment = (text: string, node: SyntaxNode) =>
  (node.name === "CommentBlock" || node.name === "HTMLBlock") && metaCommentLine.test(text.slice(node.from, node.to).trim());

/** The block children of a container node. */
function blocksOf(node: SyntaxNode): SyntaxNode[] {
  const out: SyntaxNode[] = [];
  for (let c = node.firstChild; c; c = c.nextSibling) if (!containerMarks.has(c.name) && c.name !== "LinkReference") out.push(c);
  return out;
}

function renderBlock(cx: Cx, node: SyntaxNode, next: SyntaxNode | undefined, inQuote: boolean): ReactNode[] {
  const { text } = cx;
  const key = node.from;
  const name = node.name;
  const level = headingLevel(name);
  if (level) {
    const marks = node.getChildren("HeaderMark");
    let from = name.startsWith("ATX") && marks[0] ? marks[0].to : node.from;
    let to = node.to;
    const last = marks[marks.length - 1];
    if (last && last.from > from) to = last.from;
    while (from < to && /\s/.test(text[from])) from++;
    while (to > from && /\s/.test(text[to - 1])) to--;
    const Tag = headingTags[level];
    const out: ReactNode[] = [
      <Tag key={key} className={`jq-md-heading h${level}`} data-outline-offset={lineStartOf(text, node.from)}>
        {renderRange(cx.inline, node, from, to)}
      </Tag>,
    ];
    if (cx.titleMeta && level === 1 && node.from === 0) {
      out.push(
        <div key={`${key}-meta`} className="jq-md-title-meta">
          <span className="jq-md-title-meta__time">{cx.titleMeta.timeLabel}</span>
        </div>,
      );
    }
    return out;
  }
  switch (name) {
    case "Paragraph":
      return paragraphLines(cx, node).map(([from, to]) => {
        const math = cx.inline.math.find((m) => m.display && m.from === from && m.to === to);
        if (math && !inQuote) {
          return (
            <div key={from} className="jq-md-math-block-wrap">
              <MathSpan tex={math.tex} display />
            </div>
          );
        }
        return (
          <div key={from} className={inQuote ? undefined : "jq-md-p"}>
            {renderRange(cx.inline, node, from, to)}
          </div>
        );
      });
    case "HorizontalRule":
      return [<hr key={key} className="jq-md-hr" />];
    case "BulletList":
    case "OrderedList":
      return [<PrintList key={key} cx={cx} node={node} />];
    case "Blockquote":
      return [<PrintQuote key={key} cx={cx} node={node} />];
    case "FencedCode": {
      const open = readOpeningLine(text.slice(lineStartOf(text, node.from), lineEndOf(text, node.from)));
      const marks = node.getChildren("CodeMark");
      const closed = marks.length > 1 && lineStartOf(text, marks[marks.length - 1].from) > lineStartOf(text, node.from);
      const bodyFrom = lineEndOf(text, node.from) + 1;
      const bodyTo = closed ? lineStartOf(text, marks[marks.length - 1].from) - 1 : node.to;
      const column = node.from - lineStartOf(text, node.from);
      const code = bodyFrom <= bodyTo ? ownLines(text, bodyFrom, bodyTo, column).join("\n") : "";
      const word = open?.word ?? "";
      return [
        <pre key={key} className="jq-md-codeblock" data-lang={word || undefined}>
          <HighlightedCode code={code} language={word} />
        </pre>,
      ];
    }
    case "CodeBlock": {
      const column = node.from - lineStartOf(text, node.from);
      const code = ownLines(text, lineStartOf(text, node.from), node.to, column).join("\n");
      return [
        <pre key={key} className="jq-md-codeblock">
          <code>{code}</code>
        </pre>,
      ];
    }
    case "Table": {
      const column = node.from - lineStartOf(text, node.from);
      const raw = ownLines(text, lineStartOf(text, node.from), node.to, column);
      const model = parseMarkdownTable(raw.join("\n"));
      const meta = next && isMetaComment(text, next) ? parseMetaLine(text.slice(next.from, next.to).trim()) : null;
      return [
        model ? (
          <PrintTable
            key={key}
            model={model}
            meta={meta}
            inline={(s) => renderInline(s, cx.inline.notePath, cx.inline.libraryRootPath, cx.inline.definitions)}
          />
        ) : (
          <pre key={key} className="jq-md-codeblock">
            <code>{raw.join("\n")}</code>
          </pre>
        ),
      ];
    }
    default: {
      if (isMetaComment(text, node) || name === "LinkReference") return [];
      // HTML, comments, an unpaired alignment line and any other block: as typed.
      const column = node.from - lineStartOf(text, node.from);
      return ownLines(text, node.from, node.to, inQuote ? column : 0).map((line, n) => (
        <div key={`${key}-${n}`} className={inQuote ? undefined : "jq-md-p"}>
          {line}
        </div>
      ));
    }
  }
}

type Inline = (s: string) => ReactNode[];

/** A list item's first line: its box when it is a task, and the text after the marker. */
function itemHead(cx: Cx, item: SyntaxNode): { task: "open" | "checked" | null; content: ReactNode[]; rest: SyntaxNode[] } {
  const { text } = cx;
  const blocks = blocksOf(item);
  const first = blocks[0];
  const mark = item.getChild("ListMark");
  if (!first) return { task: null, content: [], rest: [] };
  if (first.name === "Task") {
    const box = first.getChild("TaskMarker");
    const checked = box ? /x/i.test(text.slice(box.from, box.to)) : false;
    let from = box ? box.to : first.from;
    if (text[from] === " " || text[from] === "\t") from++;
    if (!cx.preserveLineSpacing) while (from < first.to && /[ \t]/.test(text[from])) from++;
    return { task: checked ? "checked" : "open", content: lineJoined(cx, first, from, first.to), rest: blocks.slice(1) };
  }
  if (first.name !== "Paragraph") return { task: null, content: [], rest: blocks };
  // In the line-spacing mode the spaces after the marker's own one print as typed.
  const lead = cx.preserveLineSpacing && mark ? text.slice(Math.min(mark.to + 1, first.from), first.from) : "";
  const content = lineJoined(cx, first, first.from, first.to);
  return { task: null, content: /^[ \t]*$/.test(lead) && lead ? [lead, ...content] : content, rest: blocks.slice(1) };
}

/** A paragraph's printed lines joined by line breaks, for a list item's one content span. */
function lineJoined(cx: Cx, node: SyntaxNode, from: number, to: number): ReactNode[] {
  const lines = paragraphLines(cx, node).filter(([a, b]) => b > from && a < to);
  const out: ReactNode[] = [];
  lines.forEach(([a, b], n) => {
    if (n) out.push("\n");
    out.push(<Fragment key={a}>{renderRange(cx.inline, node, Math.max(a, from), Math.min(b, to))}</Fragment>);
  });
  return out;
}

function PrintList({ cx, node }: { cx: Cx; node: SyntaxNode }) {
  const { text } = cx;
  const ordered = node.name === "OrderedList";
  const preserve = cx.preserveLineSpacing;
  const items = node.getChildren("ListItem").map((item) => {
    const mark = item.getChild("ListMark");
    return { item, marker: mark ? text.slice(mark.from, mark.to) : "", ...itemHead(cx, item) };
  });
  const style: CSSProperties | undefined =
    ordered && preserve ? ({ "--jq-pdf-marker-width": `${Math.max(1, ...items.map((x) => x.marker.length))}ch` } as CSSProperties) : undefined;
  const children = items.map((x) => (
    <li
      key={x.item.from}
      className={x.task ? (x.task === "checked" ? "jq-md-task is-checked" : "jq-md-task") : undefined}
      data-pdf-marker={ordered && preserve ? x.marker : undefined}
    >
      {x.task && <span className="jq-md-taskbox" aria-hidden="true" />}
      <span className="jq-md-list-content">{x.content}</span>
      {x.rest.length > 0 && renderBlocks(cx, x.rest, x.rest[0].from, x.item.to, false, false)}
    </li>
  ));
  return ordered ? (
    <ol className="jq-md-list is-ordered" style={style}>
      {children}
    </ol>
  ) : (
    <ul className="jq-md-list is-bullet">{children}</ul>
  );
}

function PrintQuote({ cx, node }: { cx: Cx; node: SyntaxNode }) {
  const { text } = cx;
  const blocks = blocksOf(node);
  const first = blocks[0];
  const firstLines = first && first.name === "Paragraph" ? paragraphLines(cx, first) : [];
  const head = firstLines.length ? calloutHead.exec(text.slice(firstLines[0][0], firstLines[0][1]).trim()) : null;
  if (!head) {
    return (
      <blockquote className="jq-md-quote">
        <div className="jq-md-quote__body">{renderBlocks(cx, blocks, node.from, node.to, false, true)}</div>
      </blockquote>
    );
  }
  const callout = parseCalloutSpec(head[2]);
  const title = head[3].trim();
  const body: ReactNode[] = [];
  if (title && title !== "提示") body.push(<div key="title">{renderInline(title, cx.inline.notePath, cx.inline.libraryRootPath)}</div>);
  for (const [a, b] of firstLines.slice(1)) body.push(<div key={a}>{renderRange(cx.inline, first, a, b)}</div>);
  body.push(...renderBlocks(cx, blocks.slice(1), first.to, node.to, false, true));
  return (
    <aside className="jq-md-callout is-note" style={{ "--jq-callout-bg": callout.color } as CSSProperties}>
      <span className="jq-md-callout__icon" aria-hidden="true" dangerouslySetInnerHTML={{ __html: cx.env.iconSvg(callout.icon) }} />
      <div className="jq-md-callout__body">{body}</div>
    </aside>
  );
}

const px = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? `${v}px` : undefined);
const span = (v: unknown) => (typeof v === "number" && Number.isInteger(v) && v > 1 ? v : undefined);
const text = (v: unknown) => (typeof v === "string" && v ? v : undefined);

function PrintTable({ model, meta, inline }: { model: TableModel; meta: TableMeta | null; inline: Inline }) {
  const cells = meta?.cells ?? {};
  const width = px(meta?.width);
  const row = (values: string[], r: number) =>
    values.map((value, c) => {
      const rec = cells[`${r}:${c}`] ?? {};
      if (rec.hidden) return null;
      const Cell = r === 0 ? "th" : "td";
      const style: CSSProperties = {
        width: px(meta?.cols?.[c]),
        height: px(meta?.rows?.[r]),
        textAlign: (rec.align as CSSProperties["textAlign"]) ?? model.aligns[c] ?? "left",
        color: text(rec.color),
        backgroundColor: text(rec.bg),
        fontWeight: rec.bold ? 700 : undefined,
        fontStyle: rec.italic ? "italic" : undefined,
        textDecoration: rec.underline ? "underline" : rec.strike ? "line-through" : undefined,
        whiteSpace: "pre-wrap",
      };
      return (
        <Cell key={c} colSpan={span(rec.colSpan)} rowSpan={span(rec.rowSpan)} style={style}>
          {inline(value)}
        </Cell>
      );
    });
  // A row span cannot leave its row group: the body rows a header cell spans stand in the head.
  const all = [model.header, ...model.rows];
  const headRows = headRowCount({ model, meta: meta ?? {} });
  return (
    <div className="jq-md-table-wrap">
      <table className="jq-md-table" style={{ tableLayout: "fixed", width: width ? `min(100%, ${width})` : "100%" }}>
        <thead>
          {all.slice(0, headRows).map((cellsOfRow, r) => (
            <tr key={r}>{row(cellsOfRow, r)}</tr>
          ))}
        </thead>
        <tbody>
          {all.slice(headRows).map((cellsOfRow, n) => (
            <tr key={n}>{row(cellsOfRow, n + headRows)}</tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The language words of the note's fenced blocks, as the printed page reads them. */
export function codeLanguageWords(source: string): string[] {
  const text = source.replace(/\r\n/g, "\n");
  const words = new Set<string>();
  noteMarkdownParser.parse(text).iterate({
    enter: (node) => {
      if (node.name !== "FencedCode") return;
      const word = readOpeningLine(text.slice(lineStartOf(text, node.from), lineEndOf(text, node.from)))?.word;
      if (word) words.add(word);
    },
  });
  return [...words];
}

/** The printable document of a note's text; "暂无内容" when nothing in it prints. */
export function PrintableMarkdown({ source, notePath = null, libraryRootPath = null, titleMeta, preserveLineSpacing = false }: PrintableMarkdownProps) {
  const env = usePrintEnv();
  const text = source.replace(/\r\n/g, "\n");
  const tree = noteMarkdownParser.parse(text);
  const aligned = text.includes("<") ? findAlignmentBlocksInText(text) : [];
  const cx: Cx = { inline: inlineContext(text, tree, notePath, libraryRootPath), text, aligned, preserveLineSpacing, titleMeta, env };
  const blocks = renderBlocks(cx, blocksOf(tree.topNode), 0, text.length, true, false);
  if (blocks.length === 0) return <p className="jq-muted">{translate("暂无内容")}</p>;
  return <div className="jq-md">{blocks}</div>;
}
