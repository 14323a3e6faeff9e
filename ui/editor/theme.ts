// The editor's look: the container, the content column, the live-preview classes and
// the syntax colours for the light and the dark appearance.
import { EditorView } from "@codemirror/view";
import { overSurface, tint } from "./tint";
import { HighlightStyle } from "@codemirror/language";
import { chunkedHighlighting } from "./syntax/highlighting";
import { markdownMark } from "./syntax/markdownSyntax";
import { tags as t } from "@lezer/highlight";
import type { Extension } from "@codemirror/state";

const accent = "var(--jq-accent, #3375fa)";
const secondary = "var(--jq-text-secondary)";
const mono = "ui-monospace, SFMono-Regular, Menlo, monospace";

export function isDarkAppearance(): boolean {
  const attr = document.documentElement.getAttribute("data-theme");
  if (attr === "dark") return true;
  if (attr === "light") return false;
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

const plainLine =
  ".cm-line:not(.cm-lp-heading-line):not(.cm-lp-task-item):not(.cm-lp-codeblock-line):not(.cm-lp-quote)" +
  ":not(.cm-lp-callout):not(.cm-lp-table-meta-line):not(.cm-lp-align-boundary):not(.cm-lp-hr-line)";

const heading = (size: number, weight: number, above: number, below: number, min: number) => ({
  fontSize: `${size}em`,
  fontWeight: weight,
  lineHeight: "1.45",
  paddingTop: `${above}em`,
  paddingBottom: `${below}em`,
  minHeight: `${min}em`,
});

const previewStyles = {
  ".cm-lp-heading-line": { cursor: "text", width: "100%" },
  ".cm-lp-h1-line": heading(1.35, 650, 0.72, 0.78, 2.4),
  ".cm-lp-h2-line": heading(1.2, 650, 1.1, 0.7, 2.3),
  ".cm-lp-h3-line": heading(1.1, 650, 0.95, 0.62, 2.2),
  ".cm-lp-h4-line, .cm-lp-h5-line, .cm-lp-h6-line": heading(1.05, 600, 0.8, 0.56, 2.1),
  ".cm-lp-hash-plain": { color: "inherit", fontSize: "inherit", fontWeight: "inherit", lineHeight: "inherit" },
  ".cm-lp-strong": { fontWeight: 700 },
  ".cm-lp-heading-line .cm-lp-strong": { fontWeight: 800 },
  ".cm-lp-em": { fontStyle: "italic" },
  ".cm-lp-strike": { color: secondary, textDecoration: `line-through 1px solid ${tint("secondary", 0.78)}` },
  ".cm-lp-underline": { textDecoration: "underline 1px solid", textUnderlineOffset: "0.16em" },
  ".cm-lp-strike.cm-lp-underline, .cm-lp-strike .cm-lp-underline, .cm-lp-underline .cm-lp-strike": {
    textDecorationLine: "underline line-through",
  },
  ".cm-lp-sub": { fontSize: "0.78em", verticalAlign: "sub" },
  ".cm-lp-sup": { fontSize: "0.78em", verticalAlign: "super" },
  ".cm-lp-code": {
    fontFamily: mono,
    fontSize: "0.92em",
    padding: "0.1em 0.35em",
    borderRadius: "4px",
    background: tint("text", 0.06),
  },
  ".cm-lp-link": { color: accent, textDecoration: "underline", textUnderlineOffset: "2px" },
  ".cm-lp-bracket-text, .cm-lp-bracket-text *": { color: "inherit", textDecoration: "none" },
  // #fff2a8 at 78 %, written out: the program's web view has no color-mix().
  ".cm-lp-mark": { padding: "0 0.15em", borderRadius: "0.2em", backgroundColor: "rgba(255, 242, 168, 0.78)" },
  ".cm-lp-color": { font: "inherit" },
  ".cm-lp-list-item": { paddingLeft: "0" },
  ".cm-lp-list-depth-2": { paddingLeft: "0.9em" },
  ".cm-lp-list-depth-3": { paddingLeft: "1.8em" },
  ".cm-lp-list-depth-4": { paddingLeft: "2.7em" },
  ".cm-lp-list-bullet": {
    display: "inline-block",
    color: accent,
    fontWeight: 700,
    fontSize: "inherit",
    marginRight: "0.5em",
    position: "relative",
    top: "-0.05em",
    whiteSpace: "nowrap",
    userSelect: "none",
  },
  ".cm-lp-list-source-num": { color: accent, fontVariantNumeric: "tabular-nums" },
  ".cm-lp-task-marker": {
    display: "inline-block",
    width: "0.98em",
    height: "0.98em",
    margin: "0 0.58em 0 0.35em",
    verticalAlign: "-0.13em",
  },
  ".cm-lp-taskbox": {
    width: "100%",
    height: "100%",
    appearance: "none",
    padding: 0,
    margin: 0,
    display: "block",
    position: "relative",
    border: `1.5px solid ${tint("text", 0.36)}`,
    borderRadius: "0.22em",
    background: overSurface("white", 0.04),
    cursor: "pointer",
  },
  ".cm-lp-taskbox.is-checked": { borderColor: accent, background: accent },
  ".cm-lp-taskbox.is-checked::after": {
    content: '""',
    position: "absolute",
    left: "50%",
    top: "44%",
    width: "0.28em",
    height: "0.5em",
    borderRight: "1.8px solid #fff",
    borderBottom: "1.8px solid #fff",
    transform: "translate(-50%, -50%) rotate(40deg)",
  },
  ".cm-lp-task-item.is-checked": { color: tint("text", 0.58) },
  ".cm-lp-task-done-text": { textDecoration: `line-through 1px solid ${tint("text", 0.24)}` },
  // The line keeps the text's size: at size 0 its height came to 0 px, and the caret on it
  // had none either. Its text is hidden whole.
  ".cm-lp-hr-line": {
    lineHeight: "1.6",
    minHeight: "1.4em",
    position: "relative",
  },
  ".cm-lp-hr-line::after": {
    content: '""',
    position: "absolute",
    left: "2px",
    right: "2px",
    top: "50%",
    borderTop: "1px solid rgba(128, 128, 128, 0.55)",
  },
  ".cm-lp-table-meta-line, .cm-lp-align-boundary": {
    height: "0",
    minHeight: "0 !important",
    lineHeight: "0",
    paddingTop: "0 !important",
    paddingBottom: "0 !important",
    overflow: "hidden",
  },
  ".cm-lp-blank-hint": {
    display: "inline",
    paddingLeft: "4px",
    color: secondary,
    opacity: 0.58,
    fontWeight: 400,
    fontSize: "inherit",
    whiteSpace: "nowrap",
    pointerEvents: "none",
    userSelect: "none",
  },
  ".cm-lp-title-meta": {
    width: "100%",
    maxWidth: "var(--jq-note-content-max-width, 920px)",
    margin: "0 auto",
    padding: "0.04em 2px 2.05em",
    display: "flex",
    gap: "7px",
    color: secondary,
    fontSize: "12px",
    lineHeight: "22px",
    userSelect: "none",
    pointerEvents: "none",
  },
};

// One theme per look: every theme made is a style module the page keeps for good, so a new
// one per opened note would grow the page's style sheet (and each style recalculation) forever.
const themes = new Map<string, Extension>();

export function editorTheme(fontSize: number, sourceMode: boolean, dark: boolean): Extension {
  const key = `${fontSize}:${sourceMode}:${dark}`;
  let theme = themes.get(key);
  if (!theme) themes.set(key, (theme = makeTheme(fontSize, sourceMode, dark)));
  return theme;
}

function makeTheme(fontSize: number, sourceMode: boolean, dark: boolean): Extension {
  const theme = EditorView.theme(
    {
      // The theme's class also goes on the box the editor's lists hang in, in the document's
      // body: the size is the editor's alone, or that box would make the page a window taller.
      "&.cm-editor": { height: "100%", width: "100%" },
      "&": {
        fontSize: `${fontSize}px`,
        fontFamily: sourceMode ? "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace" : "var(--jq-font-ui)",
        color: "var(--jq-text)",
        background: "transparent",
      },
      "&.cm-focused": { outline: "none" },
      ".cm-scroller": { lineHeight: "1.84", overflow: "auto", fontFamily: "inherit" },
      ".cm-content": {
        paddingTop: "18px",
        paddingLeft: "max(var(--jq-note-gutter, 22px), calc((100% - var(--jq-note-content-max-width, 920px)) / 2 + var(--jq-note-gutter, 22px)))",
        paddingRight: "max(var(--jq-note-gutter, 22px), calc((100% - var(--jq-note-content-max-width, 920px)) / 2 + var(--jq-note-gutter, 22px)))",
        paddingBottom: "max(22vh, 120px)",
        minHeight: "calc(100% + 22vh)",
        caretColor: accent,
        fontWeight: 400,
        fontVariantLigatures: sourceMode ? "none" : "normal",
      },
      ".cm-line": { padding: "0 2px", minHeight: "1.84em" },
      [plainLine + ":not(:empty)"]: { paddingBottom: "0.34em" },
      ".cm-line:empty": { minHeight: "2.3em" },
      ".cm-cursor, .cm-dropCursor": { borderLeftColor: accent },
      ".cm-activeLine": { background: "transparent" },
      // Half the accent, half the grey rule, written out for each appearance.
      ".cm-lp-hr-line.is-active::after": { borderTopColor: dark ? "rgba(69, 130, 192, 0.55)" : "rgba(64, 125, 192, 0.55)" },
      ".cm-gutters": { display: "none" },
      ".cm-tooltip": {
        border: "1px solid var(--jq-border)",
        background: "var(--jq-surface)",
        color: "var(--jq-text)",
        borderRadius: "8px",
        boxShadow: "0 8px 24px rgba(0, 0, 0, 0.12)",
      },
      ".cm-tooltip.cm-tooltip-autocomplete > ul": { fontFamily: "var(--jq-font-ui)", fontSize: "13px", maxHeight: "280px" },
      // The program's web view has no color-mix(): the accent tint is a layer behind the entry's text.
      ".cm-tooltip.cm-tooltip-autocomplete > ul > li": { padding: "6px 10px", borderRadius: "4px", position: "relative", zIndex: 0 },
      ".cm-tooltip.cm-tooltip-autocomplete > ul > li:hover::before, .cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]::before": {
        content: '""',
        position: "absolute",
        inset: 0,
        zIndex: -1,
        borderRadius: "inherit",
        background: accent,
        opacity: 0.11,
        pointerEvents: "none",
      },
      ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]": { background: "transparent", color: "inherit" },
      ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]::before": { opacity: 0.16 },
      ".cm-completionLabel": { fontWeight: 500 },
      ".cm-completionDetail": { marginLeft: "8px", color: secondary, fontStyle: "normal" },
      ...previewStyles,
      // Every highlight colour is a light one, so on the dark page the marked text takes a dark ink.
      ...(dark ? { ".cm-content .cm-lp-mark": { color: "#1f2328" } } : {}),
    },
    { dark },
  );
  const style = sourceMode ? (dark ? darkHighlight : lightHighlight) : dark ? darkPreviewHighlight : lightPreviewHighlight;
  return [theme, chunkedHighlighting(style)];
}

const shared = [
  { tag: t.heading, fontWeight: "700" },
  { tag: t.heading1, fontSize: "1.35em" },
  { tag: t.heading2, fontSize: "1.2em" },
  { tag: t.heading3, fontSize: "1.1em" },
  { tag: t.url, color: "#007aff" },
  { tag: t.quote, fontStyle: "normal", opacity: "0.92" },
];

// Looks the live preview gives itself where the Markdown makes the format: from the grammar's
// tags alone, a bracketed text with no definition would look like a link, "1." and a "#" in a
// quote like grey marks, and a formula's "*" and "`" like emphasis and code.
const sourceOnly = [
  { tag: t.strong, fontWeight: "700" },
  { tag: t.emphasis, fontStyle: "italic" },
  { tag: t.link, color: "#007aff" },
  { tag: t.monospace, fontFamily: mono },
];

function colours(c: Record<string, string>, source = true) {
  return HighlightStyle.define([
    ...shared,
    ...(source ? sourceOnly : [{ tag: markdownMark, color: "inherit" }]),
    { tag: t.processingInstruction, color: c.comment },
    { tag: [t.meta, t.comment, t.lineComment, t.blockComment], color: c.comment, fontStyle: "italic" },
    {
      tag: [t.keyword, t.definitionKeyword, t.operatorKeyword, t.modifier, t.controlKeyword, t.operator],
      color: c.keyword,
    },
    { tag: [t.string, t.special(t.string), t.regexp], color: c.string },
    { tag: [t.number, t.bool, t.null, t.atom, t.literal, t.propertyName], color: c.number },
    { tag: [t.function(t.variableName), t.function(t.propertyName)], color: c.fn },
    { tag: [t.variableName, t.definition(t.variableName), t.typeName, t.className, t.namespace], color: c.variable },
    { tag: [t.punctuation, t.bracket, t.paren, t.separator], color: c.punct },
    { tag: t.invalid, color: c.invalid },
  ]);
}

const lightColours = {
  comment: "#6a737d",
  keyword: "#cf222e",
  string: "#0a3069",
  number: "#0550ae",
  fn: "#8250df",
  variable: "#953800",
  punct: "#24292f",
  invalid: "#b31d28",
};
const darkColours = {
  comment: "#8b949e",
  keyword: "#ff7b72",
  string: "#a5d6ff",
  number: "#79c0ff",
  fn: "#d2a8ff",
  variable: "#ffa657",
  punct: "#c9d1d9",
  invalid: "#ffa198",
};
const lightHighlight = colours(lightColours);
const darkHighlight = colours(darkColours);
const lightPreviewHighlight = colours(lightColours, false);
const darkPreviewHighlight = colours(darkColours, false);
