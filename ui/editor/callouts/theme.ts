// The look of quotes, callouts and aligned lines.
import { EditorView } from "@codemirror/view";
import { tint } from "../tint";
import { DARK_TEXT, LIGHT_TEXT } from "./fillTone";

export const calloutTheme = EditorView.baseTheme({
  ".cm-line.cm-lp-callout": {
    background: "var(--jq-callout-bg, #fff6d6)",
    minHeight: "1.72em",
    lineHeight: "1.72",
    padding: "0.18em 0.9em 0.18em 2.8em",
    position: "relative",
  },
  // The fill is the marker's in both appearances; the text is the theme's that reads on it.
  ".cm-line.cm-lp-callout.is-light-fill": {
    "--jq-text": DARK_TEXT,
    "--jq-text-rgb": "29, 29, 31",
    "--jq-text-secondary": "#6e6e73",
    "--jq-text-secondary-rgb": "110, 110, 115",
    color: "var(--jq-text)",
  },
  ".cm-line.cm-lp-callout.is-dark-fill": {
    "--jq-text": LIGHT_TEXT,
    "--jq-text-rgb": "245, 245, 247",
    "--jq-text-secondary": "#a1a1a6",
    "--jq-text-secondary-rgb": "161, 161, 166",
    color: "var(--jq-text)",
  },
  ".cm-line.cm-lp-callout.cm-lp-callout-first": {
    paddingTop: "0.58em",
    borderTopLeftRadius: "6px",
    borderTopRightRadius: "6px",
  },
  ".cm-line.cm-lp-callout.cm-lp-callout-last": {
    paddingBottom: "0.82em",
    borderBottomLeftRadius: "6px",
    borderBottomRightRadius: "6px",
  },
  ".cm-lp-callout-head-widget": {
    position: "absolute",
    left: "0.9em",
    top: "0.18em",
    width: "1.34em",
    height: "1.72em",
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    padding: "0",
    border: "none",
    borderRadius: "4px",
    background: "transparent",
    color: tint("text", 0.72),
    cursor: "pointer",
  },
  ".cm-lp-callout-first .cm-lp-callout-head-widget": { top: "0.58em" },
  ".cm-lp-callout-head-widget svg": { width: "1.2em", height: "1.2em", display: "block" },
  ".cm-lp-callout-head-widget:hover:not(:disabled)": { color: "var(--jq-text, currentColor)", background: tint("text", 0.07) },
  ".cm-lp-callout-head-widget:disabled": { cursor: "default" },
  ".cm-line.cm-lp-quote": {
    borderLeft: `3px solid ${tint("text", 0.18)}`,
    background: tint("text", 0.025),
    paddingLeft: "0.85em",
    borderRadius: "8px",
  },
  ".cm-lp-align-center": { textAlign: "center" },
  ".cm-lp-align-right": { textAlign: "right" },
});
