// A note's text as a static printable document. Line based: each line, or run of lines, is
// taken by the first block rule that applies, in a fixed order; every line yields output or
// is consumed by a block, so the renderer always reaches the end of the text.
import type { CSSProperties, ReactNode } from "react";
import {
  closesFence,
  findAlignmentBlocksInText,
  headRowCount,
  isRuleLine,
  isTableStart,
  parseCalloutSpec,
  parseMarkdownTable,
  parseMetaLine,
  readOpeningLine,
  type AlignmentBlock,
  type OpeningLine,
  type TableMeta,
  type TableModel,
} from "../editor/parse";
import { translate } from "../i18n";
import { usePrintEnv, type PrintEnv } from "./env";
import { HighlightedCode } from "./HighlightedCode";
import { renderInline } from "./inline";
import { MathSpan } from "./MathSpan";

export interface PrintableMarkdownProps {
  source: string;
  notePath?: string | null;
  libraryRootPath?: string | null;
  titleMeta?: { timeLabel: string };
  preserveLineSpacing?: boolean;
}

interface Options {
  notePath: string | null;
  libraryRootPath: string | null;
  preserveLineSpacing: boolean;
  titleMeta?: { timeLabel: string };
  env: PrintEnv;
}

const blank = (line: string) => line.trim() === "";
const metaCommentLine = /^<!--\s*jq-table\s+.+?\s*-->\s*$/;
const isMetaComment = (line: string) => metaCommentLine.test(line.trim());
// Fence and rule lines are read as the editor reads them; the renderer knows no indented
// code, so an indented rule is a rule all the same.
const isRule = (line: string) => isRuleLine(line.trim());
const headingLine = /^(#{1,6})\s+(\S.*)$/;
const bulletItem = /^[-*+]\s/;
const numberedItem = /^(\d+[.)])\s/;
const quoteStart = /^\s*>/;
const calloutHead = /^\[!([A-Za-z]+)((?::[^\]]*)*)\](.*)$/;
const taskBox = /^\[([ xX])\]\s+/;

type ListKind = "bullet" | "ordered";
const listKind = (line: string): ListKind | null => (bulletItem.test(line) ? "bullet" : numberedItem.test(line) ? "ordered" : null);

/** The fence a line opens; a quoted fence stays quote text. */
export function openingFence(line: string): OpeningLine | null {
  const open = readOpeningLine(line);
  return open && open.depth === 0 ? open : null;
}

/** Where a paragraph stops: a line that another block rule would take. */
function startsOtherBlock(lines: string[], i: number, aligned: Map<number, AlignmentBlock>): boolean {
  const line = lines[i];
  const t = line.trim();
  return (
    blank(line) ||
    aligned.has(i) ||
    /^#{1,6}\s/.test(line) ||
    listKind(line) !== null ||
    line.startsWith(">") ||
    t.startsWith("```") ||
    t.startsWith("~~~") ||
    t.startsWith("$$") ||
    isRule(line) ||
    isMetaComment(line) ||
    isTableStart(line, lines[i + 1])
  );
}

function decodeMeta(line: string | undefined): TableMeta | null {
  if (line === undefined) return null;
  return parseMetaLine(line);
}

/** The blocks of `text`; `base` is its offset in the note, for the headings' outline offsets. */
function renderBlocks(text: string, base: number, o: Options): ReactNode[] {
  const lines = text.split("\n");
  const offsets: number[] = [];
  for (let i = 0, at = base; i < lines.length; i++) {
    offsets.push(at);
    at += lines[i].length + 1;
  }
  const aligned = new Map<number, AlignmentBlock>();
  if (text.includes("<")) for (const b of findAlignmentBlocksInText(text)) if (!aligned.has(b.openLine - 1)) aligned.set(b.openLine - 1, b);
  const inline = (s: string) => renderInline(s, o.notePath, o.libraryRootPath);
  const out: ReactNode[] = [];
  const push = (node: ReactNode) => out.push(node);
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const t = line.trim();
    const key = i;

    if (blank(line)) {
      if (o.preserveLineSpacing && i < lines.length - 1) push(<div key={key} className="jq-md-blank-line" aria-hidden="true" />);
      i++;
      continue;
    }
    if (isMetaComment(line)) {
      i++;
      continue;
    }
    if (isRule(line)) {
      push(<hr key={key} className="jq-md-hr" />);
      i++;
      continue;
    }
    const block = aligned.get(i);
    if (block) {
      const close = block.closeLine - 1;
      const innerLines = lines.slice(i + 1, close);
      const inner = innerLines.join("\n");
      push(
        <div key={key} className={`jq-md-align is-${block.align}`} style={{ textAlign: block.align }}>
          {/\S/.test(inner) ? <div className="jq-md">{renderBlocks(inner, offsets[i + 1] ?? base, { ...o, titleMeta: undefined })}</div> : <br />}
        </div>,
      );
      i = close + 1;
      continue;
    }
    if (isTableStart(line, lines[i + 1])) {
      let end = i + 1;
      while (end < lines.length && lines[end].includes("|")) end++;
      const raw = lines.slice(i, end);
      const model = parseMarkdownTable(raw.join("\n"));
      let meta: TableMeta | null = null;
      if (end < lines.length && isMetaComment(lines[end])) {
        meta = decodeMeta(lines[end]);
        end++;
      }
      push(model ? <PrintTable key={key} model={model} meta={meta} inline={inline} /> : <pre key={key} className="jq-md-codeblock"><code>{raw.join("\n")}</code></pre>);
      i = end;
      continue;
    }
    const fence = openingFence(line);
    if (fence) {
      let end = i + 1;
      while (end < lines.length && !closesFence(lines[end], fence)) end++;
      const code = lines.slice(i + 1, end).join("\n");
      push(
        <pre key={key} className="jq-md-codeblock" data-lang={fence.word || undefined}>
          <HighlightedCode code={code} language={fence.word} />
        </pre>,
      );
      i = Math.min(end + 1, lines.length);
      continue;
    }
    if (t.startsWith("$$")) {
      let tex: string | null = null;
      let next = i + 1;
      if (t === "$$") {
        let end = i + 1;
        while (end < lines.length && lines[end].trim() !== "$$") end++;
        tex = lines.slice(i + 1, end).join("\n");
        next = Math.min(end + 1, lines.length);
      } else if (t.length > 4 && t.endsWith("$$")) {
        tex = t.slice(2, -2);
      }
      if (tex !== null) {
        push(
          <div key={key} className="jq-md-math-block-wrap">
            <MathSpan tex={tex} display />
          </div>,
        );
        i = next;
        continue;
      }
    }
    const heading = headingLine.exec(line);
    if (heading) {
      const level = heading[1].length;
      const Tag = level === 1 ? "h2" : level === 2 ? "h3" : level === 3 ? "h4" : "h5";
      push(
        <Tag key={key} className={`jq-md-heading h${level}`} data-outline-offset={offsets[i]}>
          {inline(heading[2])}
        </Tag>,
      );
      if (o.titleMeta && level === 1 && i === 0 && base === 0) {
        push(
          <div key={`${key}-meta`} className="jq-md-title-meta">
            <span className="jq-md-title-meta__time">{o.titleMeta.timeLabel}</span>
          </div>,
        );
      }
      i++;
      continue;
    }
    const kind = listKind(line);
    if (kind) {
      let end = i;
      while (end < lines.length && listKind(lines[end]) === kind && !isRule(lines[end])) end++;
      push(<PrintList key={key} kind={kind} lines={lines.slice(i, end)} preserve={o.preserveLineSpacing} inline={inline} />);
      i = end;
      continue;
    }
    if (quoteStart.test(line)) {
      let end = i;
      while (end < lines.length && quoteStart.test(lines[end])) end++;
      const body = lines.slice(i, end).map((l) => l.replace(/^\s*>\s?/, ""));
      push(<PrintQuote key={key} lines={body} inline={inline} env={o.env} />);
      i = end;
      continue;
    }
    let end = i + 1;
    while (end < lines.length && !startsOtherBlock(lines, end, aligned)) end++;
    for (let j = i; j < end; j++) {
      push(
        <div key={j} className="jq-md-p">
          {inline(lines[j])}
        </div>,
      );
    }
    i = end;
  }
  return out;
}

type Inline = (s: string) => ReactNode[];

function PrintList({ kind, lines, preserve, inline }: { kind: ListKind; lines: string[]; preserve: boolean; inline: Inline }) {
  const items = lines.map((line) => {
    const marker = kind === "ordered" ? numberedItem.exec(line)![1] : "";
    const afterMarker = kind === "ordered" ? line.slice(marker.length) : line.slice(1);
    let content = preserve ? afterMarker.replace(/^[ \t]/, "") : afterMarker.replace(/^\s+/, "");
    const box = taskBox.exec(content);
    if (box) content = content.slice(box[0].length);
    return { marker, content, task: box ? (box[1] === " " ? "open" : "checked") : null };
  });
  const ordered = kind === "ordered";
  const style: CSSProperties | undefined =
    ordered && preserve ? ({ "--jq-pdf-marker-width": `${Math.max(1, ...items.map((x) => x.marker.length))}ch` } as CSSProperties) : undefined;
  const children = items.map((item, n) => (
    <li
      key={n}
      className={item.task ? (item.task === "checked" ? "jq-md-task is-checked" : "jq-md-task") : undefined}
      data-pdf-marker={ordered && preserve ? item.marker : undefined}
    >
      {item.task && <span className="jq-md-taskbox" aria-hidden="true" />}
      <span className="jq-md-list-content">{inline(item.content)}</span>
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

function PrintQuote({ lines, inline, env }: { lines: string[]; inline: Inline; env: PrintEnv }) {
  const head = calloutHead.exec(lines[0].trim());
  if (!head) {
    return (
      <blockquote className="jq-md-quote">
        <div className="jq-md-quote__body">
          {lines.map((l, n) => (
            <div key={n}>{inline(l)}</div>
          ))}
        </div>
      </blockquote>
    );
  }
  const callout = parseCalloutSpec(head[2]);
  const title = head[3].trim();
  const body = title && title !== "提示" ? [title, ...lines.slice(1)] : lines.slice(1);
  return (
    <aside className="jq-md-callout is-note" style={{ "--jq-callout-bg": callout.color } as CSSProperties}>
      <span className="jq-md-callout__icon" aria-hidden="true" dangerouslySetInnerHTML={{ __html: env.iconSvg(callout.icon) }} />
      <div className="jq-md-callout__body">
        {body.map((l, n) => (
          <div key={n}>{inline(l)}</div>
        ))}
      </div>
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

/** The printable document of a note's text; "暂无内容" when nothing in it prints. */
export function PrintableMarkdown({ source, notePath = null, libraryRootPath = null, titleMeta, preserveLineSpacing = false }: PrintableMarkdownProps) {
  const env = usePrintEnv();
  const blocks = renderBlocks(source.replace(/\r\n/g, "\n"), 0, { notePath, libraryRootPath, preserveLineSpacing, titleMeta, env });
  if (blocks.length === 0) return <p className="jq-muted">{translate("暂无内容")}</p>;
  return <div className="jq-md">{blocks}</div>;
}
