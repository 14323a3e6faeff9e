// The grid's look inside the note editor.
import { EditorView } from "@codemirror/view";
import { tint } from "../tint";

const mix = (colour: "text" | "accent" | "secondary", pct: number) => tint(colour, pct / 100);

const accent = "var(--jq-accent, #3375fa)";
const surface = "var(--jq-surface, #fff)";
const line = `1px solid ${mix("text", 10)}`;
const layer = (colour: string) => `linear-gradient(${colour}, ${colour})`;
const accentLayer = (pct: number) => layer(mix("accent", pct));
const headLayer = layer(mix("text", 4));
/** A cell control while its cell is hovered or holds the focus. */
const inUse = (control: string) =>
  [":hover", ":focus-within"].flatMap((state) => [`.cm-lp-table th${state} > ${control}`, `.cm-lp-table td${state} > ${control}`]).join(", ");

export const tableTheme = EditorView.baseTheme({
  ".cm-lp-table-wrap": {
    display: "block",
    width: "100%",
    boxSizing: "border-box",
    padding: "calc(10px + 0.95em) 10px calc(10px + 1.15em) 2px",
    fontFamily: "var(--jq-font-ui)",
    overflowAnchor: "none",
    whiteSpace: "normal",
    // The grid's layout and paint stay its own: a key typed in a cell or next to the table
    // neither lays out nor repaints the note around it (and the note's keys not the grid).
    contain: "layout paint style",
    // And its drawing is kept apart from the note's: a key typed next to the grid would
    // otherwise hand the whole grid's drawing to the compositor again.
    willChange: "transform",
  },
  // An open cell menu may reach past the grid's edge.
  ".cm-lp-table-wrap.has-open-menu": { contain: "none" },
  ".cm-lp-table-wrap--editable": { overflowX: "visible" },
  ".cm-lp-table-wrap.is-invalid": {
    whiteSpace: "pre-wrap",
    padding: "0.8em 0.9em",
    borderRadius: "8px",
    background: "rgba(128, 128, 128, 0.08)",
    border: `1px solid ${mix("text", 12)}`,
  },
  ".cm-lp-table": {
    width: "100%",
    tableLayout: "fixed",
    borderCollapse: "separate",
    borderSpacing: "0",
    fontSize: "0.96em",
    lineHeight: "1.42",
  },
  ".cm-lp-table--editable": { minWidth: "min(120px, 100%)" },
  ".cm-lp-table th, .cm-lp-table td": {
    borderRight: line,
    borderBottom: line,
    padding: "0.5em 0.72em",
    verticalAlign: "middle",
    background: surface,
    transition: "background 0.14s, box-shadow 0.14s",
    boxSizing: "border-box",
    overflowWrap: "anywhere",
  },
  // The cell in use (hovered, focused or with its menu open) rises above its neighbours
  // with its buttons; the others hold no layer and draw no buttons at all, since a grid of
  // hundreds of cells with hidden controls costs every frame of the note.
  // Every body row is a layer of its own: the browser then keeps the drawing of the rows a key
  // did not touch, where it would otherwise paint the whole grid again for each key in a cell.
  // The row in use rises above the next one, which its cell's buttons and handles reach into.
  ".cm-lp-table tbody tr": { position: "relative", zIndex: 0 },
  // While a cell is edited, the rows are drawn apart: a line break in the cell moves the rows
  // under it, and moving them would otherwise paint all of them again.
  ".cm-lp-table:focus-within tbody tr": { willChange: "transform" },
  // A body cell is positioned (for its buttons, and a layer of its own) only while in use:
  // hundreds of cell layers cost every frame of the note, typing next to the grid included.
  ".cm-lp-table td:hover, .cm-lp-table td:focus-within, .cm-lp-table td.is-selected, .cm-lp-table td.is-menu-open": {
    position: "relative",
  },
  ".cm-lp-table tbody tr:hover, .cm-lp-table tbody tr:focus-within": { zIndex: 2 },
  ".cm-lp-table tbody tr.has-open-menu": { zIndex: 5 },
  ".cm-lp-table td:hover, .cm-lp-table td:focus-within": { zIndex: 2 },
  ".cm-lp-table th:hover, .cm-lp-table th:focus-within": { zIndex: 3 },
  ".cm-lp-table .is-menu-open": { zIndex: 5 },
  ".cm-lp-table .is-first-column": { borderLeft: line },
  ".cm-lp-table thead th": {
    borderTop: line,
    // The text at 4 % over the surface, opaque so rows pass under the sticky head.
    backgroundColor: surface,
    backgroundImage: headLayer,
    fontWeight: 600,
    position: "sticky",
    top: "0",
    zIndex: 1,
  },
  ".cm-lp-table thead th.is-first-column": { borderTopLeftRadius: "6px" },
  ".cm-lp-table thead th.is-last-column": { borderTopRightRadius: "6px" },
  ".cm-lp-table .is-last-row.is-first-column": { borderBottomLeftRadius: "6px" },
  ".cm-lp-table .is-last-row.is-last-column": { borderBottomRightRadius: "6px" },
  ".cm-lp-table th:hover, .cm-lp-table td:hover": { backgroundImage: accentLayer(3) },
  ".cm-lp-table .is-selected": {
    backgroundImage: accentLayer(7),
    boxShadow: `inset 0 0 0 1px ${mix("accent", 30)}`,
  },
  ".cm-lp-table th:focus-within, .cm-lp-table td:focus-within": {
    backgroundImage: accentLayer(7),
    boxShadow: `inset 0 0 0 1px ${mix("accent", 34)}`,
  },
  // A head cell keeps its own tint under the accent's.
  ".cm-lp-table thead th:hover": { backgroundImage: `${accentLayer(3)}, ${headLayer}` },
  ".cm-lp-table thead th.is-selected, .cm-lp-table thead th:focus-within": { backgroundImage: `${accentLayer(7)}, ${headLayer}` },
  ".cm-lp-cell-editor": { display: "block", minHeight: "1.5em", textAlign: "inherit" },
  ".cm-lp-cell-editor.is-editing": { contain: "size layout style" },
  // The "⋯" button is 18 px wide at 3 px from the corner, more than the cell's own padding.
  ".cm-lp-table .is-align-right > .cm-lp-cell-editor": { paddingRight: "12px" },
  ".cm-lp-cell-static": {
    whiteSpace: "pre-wrap",
    wordBreak: "break-word",
    overflowWrap: "anywhere",
    lineHeight: "1.5",
    cursor: "text",
  },
  ".cm-lp-cell-line": { minHeight: "1.5em" },
  ".cm-lp-cell-editor .cm-editor": { background: "transparent", outline: "none" },
  ".cm-lp-cell-editor .cm-editor.cm-focused": { outline: "none" },
  ".cm-lp-cell-editor .cm-scroller": { lineHeight: "1.5", fontFamily: "inherit", overflow: "visible" },
  // The note editor's own line rules reach into the cells' editors: a cell's lines are plain.
  ".cm-lp-cell-editor .cm-content": { padding: "0", minHeight: "1.5em", textAlign: "inherit", fontWeight: "inherit" },
  ".cm-lp-cell-editor .cm-line": { padding: "0 !important", minHeight: "1.5em !important", textAlign: "inherit" },

  ".cm-lp-table-add": {
    position: "absolute",
    width: "16px",
    height: "16px",
    padding: "0",
    borderRadius: "50%",
    border: `1px solid ${mix("accent", 50)}`,
    background: surface,
    color: accent,
    cursor: "pointer",
    display: "none",
    zIndex: 3,
  },
  ".cm-lp-table-add::before, .cm-lp-table-add::after": {
    content: '""',
    position: "absolute",
    left: "50%",
    top: "50%",
    width: "7px",
    height: "1px",
    background: "currentColor",
    transform: "translate(-50%, -50%)",
  },
  ".cm-lp-table-add::after": { transform: "translate(-50%, -50%) rotate(90deg)" },
  ".cm-lp-table-add--col": { top: "-8px", right: "-8px" },
  ".cm-lp-table-add--row": { bottom: "-8px", right: "-8px" },
  [inUse(".cm-lp-table-add")]: { display: "block", opacity: "0.96", animation: "cm-lp-table-pop 0.14s ease-out" },
  "@keyframes cm-lp-table-pop": { from: { opacity: "0", transform: "scale(0.82)" }, to: { opacity: "0.96", transform: "scale(1)" } },

  ".cm-lp-table-resize": { position: "absolute", zIndex: 2, display: "none" },
  [inUse(".cm-lp-table-resize")]: { display: "block", opacity: "0.62" },
  ".cm-lp-table-resize--col": { top: "0", bottom: "0", right: "-4px", width: "8px", cursor: "col-resize" },
  ".cm-lp-table-resize--col::after": {
    content: '""',
    position: "absolute",
    left: "3.5px",
    top: "8px",
    bottom: "8px",
    width: "1px",
    background: accent,
  },
  ".cm-lp-table-resize--row": { left: "0", right: "0", bottom: "-4px", height: "8px", cursor: "row-resize" },

  ".cm-lp-table-cell-trigger": {
    position: "absolute",
    top: "3px",
    right: "3px",
    width: "18px",
    height: "18px",
    padding: "0",
    lineHeight: "14px",
    border: `1px solid ${mix("text", 16)}`,
    borderRadius: "4px",
    background: surface,
    color: "inherit",
    fontSize: "13px",
    cursor: "pointer",
    display: "none",
    zIndex: 3,
  },
  [inUse(".cm-lp-table-cell-trigger") + ", .cm-lp-table .is-selected > .cm-lp-table-cell-trigger, .cm-lp-table .is-menu-open > .cm-lp-table-cell-trigger"]: {
    display: "block",
    opacity: "0.9",
  },

  ".cm-lp-table-menu": {
    position: "absolute",
    top: "24px",
    right: "3px",
    minWidth: "112px",
    padding: "4px",
    borderRadius: "8px",
    border: `1px solid ${mix("text", 14)}`,
    background: surface,
    boxShadow: "0 8px 22px rgba(0, 0, 0, 0.13)",
    display: "flex",
    flexDirection: "column",
    zIndex: 10,
    fontWeight: "normal",
  },
  ".cm-lp-table-menu.is-above": { top: "auto", bottom: "100%" },
  ".cm-lp-table-menu__item": {
    height: "26px",
    fontSize: "12px",
    padding: "0 8px",
    borderRadius: "5px",
    border: "none",
    background: "transparent",
    color: "inherit",
    textAlign: "left",
    cursor: "pointer",
    whiteSpace: "nowrap",
    fontFamily: "inherit",
  },
  ".cm-lp-table-menu__item:hover:not(:disabled)": { background: mix("accent", 10) },
  ".cm-lp-table-menu__item:disabled": { color: mix("secondary", 56), cursor: "default" },
});
