// The live side of a table widget: the drawn grid with one editor per cell, the working
// model and metadata, the delayed write-back into the note, the cell menu, resizing and
// the table's format target. The widget objects themselves are plain values that
// CodeMirror compares and swaps; the controller lives with the DOM and survives them.
//
// Positions: a widget is kept while text above it changes, so the table's start is
// always taken from the view (`posAtDOM`) when it is used; the tracker plugin maps the
// last known start through every change, for the moment the DOM is gone.
import type { Extension } from "@codemirror/state";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { isolateHistory, redo, undo } from "@codemirror/commands";
import { translate } from "../i18n";
import { runFormatCommand } from "../commands/format/runFormatCommand";
import { readFormatMarks, announceFormatMarks } from "../commands/format/marks";
import { activeFormatTarget, releaseActiveFormatTarget, setActiveFormatTarget, type FormatTarget } from "../commands/format/target";
import type { FormatCommand, FormatMarks } from "../commands/format/types";
import { cellAtOffset, parseMarkdownTable, type TableAlign, type TableModel } from "./markdown";
import { writeTableText, type TableMeta } from "./meta";
import {
  addColumnRight,
  addRowBelow,
  cellActions,
  cellKey,
  cellRecord,
  deleteColumn,
  deleteRow,
  headRowCount,
  mergeDown,
  mergeRight,
  parseCellKey,
  setCellAlign,
  spansOf,
  unmerge,
  type CellActions,
  type Grid,
} from "./grid";
import { takeCellStyles } from "./styles";
import { cellLook, createCellEditor } from "./cellEditor";
import { clearStaticCell, drawStaticCell } from "./cellStatic";
import { baseWidths, resizeTo, tableWidthLimits, widthsWithColumn, type ResizeStart } from "./resize";
import { remeasureAfterGrid } from "./gridIsolation";

const WRITE_DELAY_MS = 120;
const inlineFormats = new Set(["bold", "italic", "underline", "strike", "highlight", "color"]);
const toolbarAreas = ".jq-md-tb, .jq-md-tb__pop--portal";

const controllers = new WeakMap<HTMLElement, TableController>();

export function controllerOf(dom: Element | null): TableController | undefined {
  return dom instanceof HTMLElement ? controllers.get(dom) : undefined;
}

/** Live tables of a view, whose last known starts the view's tracker maps. */
export interface TableRegistry {
  add(table: TableController): void;
  delete(table: TableController): void;
}

export interface TableSource {
  /** The note's text of the table's range (the table and its comment line). */
  raw: string;
  /** Length of the table's own text at the start of `raw`. */
  tableLength: number;
  start: number;
  meta: TableMeta;
}

interface Caret {
  key: string;
  anchor: number;
  head: number;
}

type MenuAction = keyof CellActions;
const menuEntries: [MenuAction, string][] = [
  ["mergeRight", "向右合并"],
  ["mergeDown", "向下合并"],
  ["unmerge", "取消合并"],
  ["deleteRow", "删除行"],
  ["deleteColumn", "删除列"],
];

/** The part of the window where `el` can be seen: the window clipped by every scrolling or
 *  clipping ancestor. */
function visibleBand(el: HTMLElement): { top: number; bottom: number } {
  let top = 0;
  let bottom = window.innerHeight;
  for (let p = el.parentElement; p; p = p.parentElement) {
    if (getComputedStyle(p).overflowY === "visible") continue;
    const r = p.getBoundingClientRect();
    top = Math.max(top, r.top);
    bottom = Math.min(bottom, r.bottom);
  }
  return { top, bottom };
}

/** A cell's alignment; right-aligned text keeps clear of the cell's "⋯" button, which sits
 *  over the cell's top right corner. */
function alignCell(cell: HTMLElement, align: TableAlign): void {
  cell.style.textAlign = align;
  cell.classList.toggle("is-align-right", align === "right");
}

export class TableController {
  readonly dom: HTMLDivElement;
  /** The note text this display stands for; the table's range is its length from `start`. */
  raw: string;
  start: number;
  /** Length of the table's own text at the start of `raw` (the comment line follows). */
  private tableLength: number;
  /** Text of this controller's last write while it keeps its display, until adopted. */
  pendingText: string | null = null;
  private meta: TableMeta = {};
  private model: TableModel | null = null;
  private table: HTMLTableElement | null = null;
  /** Cell editors made so far; the other cells show their text drawn without one. */
  private readonly editors = new Map<string, EditorView>();
  private readonly hosts = new Map<string, HTMLElement>();
  private readonly cells = new Map<string, HTMLTableCellElement>();
  private readonly withControls = new Set<string>();
  private pinned: { host: HTMLElement; observer: ResizeObserver } | null = null;
  /** The note editor does not watch the grid's DOM (see gridIsolation): it is told when the
   *  grid's height changes, so its height map follows. */
  private readonly sizeWatch: ResizeObserver;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private selected: string | null = null;
  private menu: { key: string; el: HTMLElement } | null = null;
  private outside: ((event: MouseEvent) => void) | null = null;
  private destroyed = false;
  private readonly readOnly: boolean;
  readonly target: FormatTarget;

  constructor(
    readonly view: EditorView,
    source: TableSource,
    private readonly cellPreview: Extension,
    private readonly registry: TableRegistry | null,
  ) {
    this.raw = source.raw;
    this.start = source.start;
    this.tableLength = source.tableLength;
    this.readOnly = view.state.readOnly;
    this.dom = document.createElement("div");
    this.dom.className = "cm-lp-table-wrap cm-lp-table-wrap--editable";
    this.dom.contentEditable = "false";
    controllers.set(this.dom, this);
    this.target = {
      applyFormat: (command) => this.applyFormat(command),
      insertImage: () => {},
      insertCallout: () => {},
      getFormatMarks: () => this.formatMarks(),
    };
    registry?.add(this);
    this.draw(source);
    let height = -1;
    this.sizeWatch = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].borderBoxSize?.[0];
      const now = box ? box.blockSize : this.dom.offsetHeight;
      if (now !== height && !this.destroyed) remeasureAfterGrid(this.view);
      height = now;
    });
    this.sizeWatch.observe(this.dom);
  }

  // --- drawing ---------------------------------------------------------------------

  private draw(source: TableSource): void {
    const model = parseMarkdownTable(source.raw.slice(0, source.tableLength));
    if (!model) {
      this.dom.classList.add("is-invalid");
      this.dom.textContent = source.raw;
      return;
    }
    this.model = model;
    this.meta = JSON.parse(JSON.stringify(source.meta ?? {})) as TableMeta;
    const table = document.createElement("table");
    table.className = "cm-lp-table cm-lp-table--editable";
    this.table = table;
    // A row span cannot leave its row group: the body rows a header cell spans stand in the head.
    const headRows = headRowCount({ model, meta: this.meta });
    const head = table.createTHead();
    const body = table.createTBody();
    const rows = [model.header, ...model.rows];
    rows.forEach((cells, r) => {
      const tr = (r < headRows ? head : body).insertRow();
      cells.slice(0, model.header.length).forEach((_text, c) => {
        if (cellRecord(this.meta, r, c)?.hidden) return;
        tr.appendChild(this.drawCell(r, c, r === 0 ? "th" : "td"));
      });
    });
    this.applySizes();
    this.dom.appendChild(table);
    this.dom.addEventListener("mouseleave", () => {
      for (const cell of this.cells.values()) cell.classList.remove("is-selected");
    });
    this.listenOutside();
  }

  private drawCell(r: number, c: number, tag: "th" | "td"): HTMLTableCellElement {
    const key = cellKey(r, c);
    const cell = document.createElement(tag);
    cell.dataset.cell = key;
    const spans = spansOf(this.meta, r, c);
    // Edge classes by column, not by place in the row: a row under a row span starts later.
    if (c === 0) cell.classList.add("is-first-column");
    if (c + spans.cols >= this.model!.header.length) cell.classList.add("is-last-column");
    if (r + spans.rows > this.model!.rows.length) cell.classList.add("is-last-row");
    if (spans.cols > 1) cell.colSpan = spans.cols;
    if (spans.rows > 1) cell.rowSpan = spans.rows;
    alignCell(cell, this.alignOf(r, c));
    const record = cellRecord(this.meta, r, c);
    let text = this.textAt(r, c);
    if (record) {
      const styled = takeCellStyles(text, record);
      if (styled.text !== text) this.setText(r, c, (text = styled.text));
      this.meta.cells![key] = styled.record;
    }
    const host = document.createElement("div");
    host.className = "cm-lp-cell-editor";
    cell.appendChild(host);
    this.hosts.set(key, host);
    if (!drawStaticCell(host, text, cellLook(this.cellPreview))) this.editorOf(key);
    this.cells.set(key, cell);
    cell.addEventListener("mousedown", (e) => this.press(e, key));
    if (!this.readOnly) {
      // A cell's buttons and handles are made when it is first hovered or used: hundreds of
      // hidden controls would cost every key typed in the note or in a cell.
      const controls = () => this.controlsOf(key);
      cell.addEventListener("mouseenter", controls);
      cell.addEventListener("focusin", controls);
    }
    return cell;
  }

  /** The cell's editor, made on first use in place of its drawn text. */
  private editorOf(key: string): EditorView | undefined {
    const made = this.editors.get(key);
    if (made || this.destroyed || !this.model) return made;
    const host = this.hosts.get(key);
    const at = parseCellKey(key);
    if (!host || !at) return undefined;
    const [r, c] = at;
    clearStaticCell(host);
    const editor = createCellEditor(
      host,
      this.textAt(r, c),
      this.readOnly,
      {
        onDocChange: (value) => {
          this.setText(r, c, value);
          this.schedule();
        },
        onFocusOrSelection: () => this.select(key),
        onCompositionEnd: () => this.schedule(),
        onLeave: () => this.leave(),
        onMove: (step) => this.move(key, step),
        onHistory: (kind) => this.history(key, kind),
      },
      this.cellPreview,
    );
    this.editors.set(key, editor);
    host.addEventListener("focusin", () => this.pin(host, editor));
    host.addEventListener("focusout", () => this.unpin());
    return editor;
  }

  /** While a cell is edited, its box keeps the height of its text and lays out on its own:
   *  a key then lays out that cell only, not the whole grid. When the text's height changes
   *  (a new line), the box follows before the frame is drawn. */
  private pin(host: HTMLElement, editor: EditorView): void {
    if (this.pinned?.host === host || this.destroyed) return;
    this.unpin();
    const fit = (height: number) => void (host.style.height = `${height}px`);
    fit(editor.dom.getBoundingClientRect().height);
    host.classList.add("is-editing");
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].borderBoxSize?.[0];
      fit(box ? box.blockSize : editor.dom.getBoundingClientRect().height);
    });
    observer.observe(editor.dom);
    this.pinned = { host, observer };
  }

  private unpin(): void {
    if (!this.pinned) return;
    const { host, observer } = this.pinned;
    this.pinned = null;
    observer.disconnect();
    host.classList.remove("is-editing");
    host.style.height = "";
  }

  /** A press on a cell selects it; on its text it also puts the caret there. */
  private press(event: MouseEvent, key: string): void {
    const target = event.target instanceof Element ? event.target : null;
    const onControl = !!target?.closest("button, .cm-lp-table-resize, .cm-lp-table-menu");
    if (!onControl && event.button === 0 && !this.editors.has(key)) {
      const editor = this.editorOf(key);
      if (editor) {
        event.preventDefault();
        const point = { x: event.clientX, y: event.clientY };
        // Focus taken inside the press is lost again when it ends; and the new editor has
        // measured itself by then, so the press point finds its place in the text.
        setTimeout(() => {
          if (this.destroyed) return;
          const pos = editor.posAtCoords(point) ?? editor.state.doc.length;
          editor.dispatch({ selection: EditorSelection.single(pos) });
          editor.contentDOM.focus({ preventScroll: true });
        });
      }
    }
    this.select(key);
  }

  private controlsOf(key: string): void {
    const cell = this.cells.get(key);
    const at = parseCellKey(key);
    if (this.readOnly || !cell || !at || this.withControls.has(key)) return;
    this.withControls.add(key);
    this.drawControls(cell, at[0], at[1]);
  }

  private drawControls(cell: HTMLTableCellElement, r: number, c: number): void {
    const key = cellKey(r, c);
    const colHandle = document.createElement("span");
    colHandle.className = "cm-lp-table-resize cm-lp-table-resize--col";
    colHandle.addEventListener("mousedown", (e) => this.startResize(e, key, "column"));
    const rowHandle = document.createElement("span");
    rowHandle.className = "cm-lp-table-resize cm-lp-table-resize--row";
    rowHandle.addEventListener("mousedown", (e) => this.startResize(e, key, "row"));
    cell.append(colHandle, rowHandle);

    const trigger = button("cm-lp-table-cell-trigger", "⋯", "单元格操作");
    trigger.addEventListener("click", () => this.toggleMenu(key));
    cell.appendChild(trigger);

    const last = this.lastShownColumn(r);
    if (r === 0) {
      const add = button("cm-lp-table-add cm-lp-table-add--col", "", "在右侧新增一列");
      add.addEventListener("click", () => this.addColumn(c + spansOf(this.meta, r, c).cols - 1));
      cell.appendChild(add);
    }
    if (c === last) {
      const add = button("cm-lp-table-add cm-lp-table-add--row", "", "在下方新增一行");
      add.addEventListener("click", () => this.change((g) => addRowBelow(g, r)));
      cell.appendChild(add);
    }
  }

  /** The row's last column when its cell there is shown (a hidden one gets no add button). */
  private lastShownColumn(r: number): number {
    const last = (this.model?.header.length ?? 0) - 1;
    return cellRecord(this.meta, r, last)?.hidden ? -1 : last;
  }

  private textAt(r: number, c: number): string {
    return (r === 0 ? this.model!.header : this.model!.rows[r - 1])[c] ?? "";
  }
  private setText(r: number, c: number, text: string): void {
    const row = r === 0 ? this.model!.header : this.model!.rows[r - 1];
    row[c] = text;
  }

  private alignOf(r: number, c: number): TableAlign {
    return cellRecord(this.meta, r, c)?.align ?? this.model?.aligns[c] ?? "left";
  }

  private applySizes(): void {
    if (!this.table) return;
    this.table.style.width = this.meta.width ? `${this.meta.width}px` : "100%";
    for (const [key, cell] of this.cells) {
      const [r, c] = parseCellKey(key)!;
      const w = this.meta.cols?.[c];
      const h = this.meta.rows?.[r];
      cell.style.width = typeof w === "number" && w > 0 ? `${w}px` : "";
      cell.style.height = typeof h === "number" && h > 0 ? `${h}px` : "";
    }
  }

  // --- selection and the format target ---------------------------------------------

  private select(key: string): void {
    if (this.destroyed || !this.cells.has(key)) return;
    this.controlsOf(key);
    if (this.selected !== key || !this.cells.get(key)!.classList.contains("is-selected")) {
      for (const [k, cell] of this.cells) cell.classList.toggle("is-selected", k === key);
    }
    this.selected = key;
    setActiveFormatTarget(this.target);
    announceFormatMarks(this.formatMarks());
  }

  private deselect(): void {
    for (const cell of this.cells.values()) cell.classList.remove("is-selected");
    this.selected = null;
    if (activeFormatTarget() === this.target) {
      releaseActiveFormatTarget(this.target);
      announceFormatMarks({});
    }
  }

  private formatMarks(): FormatMarks {
    if (!this.selected || !this.model) return {};
    const [r, c] = parseCellKey(this.selected)!;
    // A cell without its editor yet is read from a state of its text: reading makes no editor.
    const state = this.editors.get(this.selected)?.state ?? EditorState.create({ doc: this.textAt(r, c), extensions: cellLook(this.cellPreview) });
    return { ...readFormatMarks(state), align: this.alignOf(r, c) };
  }

  private applyFormat(command: FormatCommand): void {
    const key = this.selected;
    const editor = key && !this.readOnly ? this.editorOf(key) : undefined;
    if (!key || !editor) return;
    const [r, c] = parseCellKey(key)!;
    if (command.type === "align") {
      if (command.align !== "left" && command.align !== "center" && command.align !== "right") return;
      this.meta = setCellAlign({ model: this.model!, meta: this.meta }, r, c, command.align).meta;
      alignCell(this.cells.get(key)!, command.align);
    } else if (inlineFormats.has(command.type) || (command.type === "insert" && command.kind === "link")) {
      // As in the note: with nothing selected the format starts at the caret, and a link is
      // written there, its address selected. Its "|" is escaped when the table is written.
      runFormatCommand(editor, command);
    } else return;
    this.cancelWrites();
    this.write(true, true);
    announceFormatMarks(this.formatMarks());
  }

  // --- writing back ----------------------------------------------------------------

  private schedule(): void {
    this.cancelWrites();
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      this.write(true, true);
    }, WRITE_DELAY_MS);
    this.timers.add(timer);
  }

  private cancelWrites(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
  }

  private composing(): boolean {
    for (const editor of this.editors.values()) if (editor.composing) return true;
    return false;
  }

  /** The table's range in the note now, or null when the note no longer holds the text
   *  this display was drawn from. */
  private range(): { from: number; to: number } | null {
    if (this.dom.isConnected) {
      try {
        this.start = this.view.posAtDOM(this.dom);
      } catch {
        // Not in the view's document any more: keep the mapped start.
      }
    }
    const from = this.start;
    const to = from + this.raw.length;
    return this.view.state.sliceDoc(from, to) === this.raw ? { from, to } : null;
  }

  /** The note's text for the working table. */
  private text(): string | null {
    return this.model ? writeTableText(this.model, this.meta) : null;
  }

  write(keepCaret: boolean, keepDisplay: boolean, moved?: Caret): void {
    if (this.destroyed || this.readOnly || this.composing()) return;
    const text = this.text();
    const range = this.range();
    if (text === null || !range || text === this.raw) return;
    const editor = keepCaret && this.selected ? this.editors.get(this.selected) : undefined;
    const caret: Caret | null =
      moved ?? (editor ? { key: this.selected!, anchor: editor.state.selection.main.anchor, head: editor.state.selection.main.head } : null);
    this.pendingText = keepDisplay ? text : null;
    this.view.dispatch({
      changes: changeBetween(range.from, this.raw, text),
      effects: this.view.scrollSnapshot(),
      annotations: isolateHistory.of("full"),
      userEvent: "input.table",
    });
    if (caret)
      queueMicrotask(() => {
        // The display was kept and its cell still holds the caret: nothing to restore.
        if (keepDisplay && this.pendingText === null && !this.destroyed && editor?.hasFocus) return;
        restoreCaret(this.view, range.from, caret);
      });
  }

  /** A pending write goes out now (the host needs the note's text). */
  flush(): void {
    if (!this.timers.size) return;
    this.cancelWrites();
    this.write(false, true);
  }

  /** A newer widget of the same display takes over after this controller's own write. */
  adopt(source: TableSource): boolean {
    if (this.destroyed || this.pendingText === null || this.pendingText !== source.raw) return false;
    this.raw = source.raw;
    this.start = source.start;
    this.tableLength = source.tableLength;
    this.pendingText = null;
    return true;
  }

  /** Enter in a cell: the table is written and the cursor goes to a new paragraph line
   *  under it, one blank line below, so what is typed there is not read as a table row. */
  private leave(): void {
    this.cancelWrites();
    const text = this.text();
    const range = this.range();
    if (text === null || !range) return;
    const insert = text + "\n\n";
    this.pendingText = text;
    this.deselect();
    this.view.dispatch({
      changes: changeBetween(range.from, this.raw, insert),
      selection: EditorSelection.single(range.from + insert.length),
      scrollIntoView: true,
      annotations: isolateHistory.of("full"),
      userEvent: "input.table",
    });
    this.view.focus();
  }

  /** A structural change: applied to the working table and written at once, redrawn. */
  /** A structural change, written at once; `caret` is where the caret goes when the change
   *  took away the cell that held it. */
  private change(op: (grid: Grid) => Grid | null, caret?: Caret): void {
    if (!this.model || this.readOnly) return;
    const next = op({ model: this.model, meta: this.meta });
    this.closeMenus();
    if (!next) return;
    this.model = next.model;
    this.meta = next.meta;
    this.cancelWrites();
    this.write(true, false, caret);
  }

  /** A new column right of `col`. Where every column has a stored width the new one gets one
   *  too, out of the table's width. */
  private addColumn(col: number): void {
    const bases = this.storedColumnWidths();
    this.change((grid) => {
      const next = addColumnRight(grid, col);
      if (bases) next.meta.cols = widthsWithColumn(bases, col + 1);
      return next;
    });
  }

  /** The columns' drawn widths, adding up to the table's, when every column has a stored
   *  width; else null. */
  private storedColumnWidths(): number[] | null {
    const count = this.model?.header.length ?? 0;
    const stored = (Array.isArray(this.meta.cols) ? this.meta.cols : []).slice(0, count);
    const given = (w: unknown): w is number => typeof w === "number" && Number.isFinite(w) && w > 0;
    if (!count || stored.length < count || !stored.every(given)) return null;
    const total = this.table?.getBoundingClientRect().width || stored.reduce((a, b) => a + b, 0);
    return baseWidths(total, this.headerWidths(), stored);
  }

  /** Each column's drawn width from its header cell (a merged one shared out); null where the
   *  header cell is hidden. */
  private headerWidths(): (number | null)[] {
    return this.model!.header.map((_t, c) => {
      const head = this.cells.get(cellKey(0, c));
      return head ? head.getBoundingClientRect().width / Math.max(1, head.colSpan) : null;
    });
  }

  // --- keys that leave a cell ---------------------------------------------------------------

  /** Tab and Shift-Tab: the caret goes to the end of the next or previous shown cell, row by
   *  row; in the last (first) cell it stays. */
  private move(from: string, step: 1 | -1): void {
    const order = [...this.cells.keys()].map((k) => parseCellKey(k)!).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    const i = order.findIndex(([r, c]) => cellKey(r, c) === from);
    const to = order[i + step];
    if (i < 0 || !to) return;
    const key = cellKey(to[0], to[1]);
    const end = Number.MAX_SAFE_INTEGER;
    if (this.focusCell({ key, anchor: end, head: end })) this.cells.get(key)!.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  /** Undo and redo in a cell act on the note's history; the caret stays in the cell, in the
   *  grid drawn anew when the step changed the table, or goes to the note when the table went. */
  private history(key: string, kind: "undo" | "redo"): void {
    const editor = this.editors.get(key);
    if (!editor || this.readOnly) return;
    const caret: Caret = { key, anchor: editor.state.selection.main.anchor, head: editor.state.selection.main.head };
    // What was typed and not yet written is the step to undo first. Nothing else is written:
    // a table not laid out as the grid writes it would be rewritten, and the undo would take
    // back only that rewrite, every time.
    this.flush();
    (kind === "undo" ? undo : redo)(this.view);
    if (!this.destroyed) return;
    if (!restoreCaret(this.view, this.start, caret)) this.view.focus();
  }

  /** The note's cursor set at `pos` inside this table's text (an insertion put it there): the
   *  cell at that place takes it, since the grid draws no caret of the note. */
  takeCaretAt(pos: number): boolean {
    // Asked after every cursor move of the note: the mapped start rules out most tables at once.
    if (pos <= this.start || pos >= this.start + this.tableLength) return false;
    const range = this.range();
    if (!range || !this.model || this.readOnly) return false;
    const offset = pos - range.from;
    if (offset <= 0 || offset >= this.tableLength) return false;
    const at = cellAtOffset(this.raw.slice(0, this.tableLength), offset);
    return this.focusCell({ key: cellKey(at.row, at.col), anchor: at.offset, head: at.offset });
  }

  /** The shown cell at a place of the grid (clamped to it): the cell itself, or the merged cell
   *  that covers it. */
  private shownCellAt(row: number, col: number): string | null {
    if (!this.model) return null;
    const r = Math.max(0, Math.min(row, this.model.rows.length));
    const c = Math.max(0, Math.min(col, this.model.header.length - 1));
    for (const key of this.cells.keys()) {
      const [r0, c0] = parseCellKey(key)!;
      const s = spansOf(this.meta, r0, c0);
      if (r >= r0 && r < r0 + s.rows && c >= c0 && c < c0 + s.cols) return key;
    }
    return null;
  }

  // --- cell menu -----------------------------------------------------------------------

  private toggleMenu(key: string): void {
    this.select(key);
    const wasOpen = this.menu?.key === key;
    this.closeMenus();
    if (!wasOpen) this.openMenu(key);
  }

  private openMenu(key: string): void {
    const cell = this.cells.get(key);
    if (!cell || !this.model) return;
    const [r, c] = parseCellKey(key)!;
    const enabled = cellActions({ model: this.model, meta: this.meta }, r, c);
    const menu = document.createElement("div");
    menu.className = "cm-lp-table-menu";
    menu.setAttribute("role", "menu");
    menu.addEventListener("mousedown", (e) => e.preventDefault());
    // After a row or column is deleted the caret stays in the cell it was in, wherever that
    // cell moved; when it went, the caret goes to the end of the cell now in its place (the
    // one before, when it was the last). The menu's own cell is not where the caret was.
    const end = Number.MAX_SAFE_INTEGER;
    const caretAfter = (action: MenuAction): Caret | undefined => {
      const focused = [...this.editors].find(([, e]) => e.hasFocus);
      const [fr, fc] = focused ? parseCellKey(focused[0])! : [r, c];
      const at = focused?.[1].state.selection.main;
      const keep = (row: number, col: number): Caret => ({ key: cellKey(row, col), anchor: at?.anchor ?? end, head: at?.head ?? end });
      const gone = (row: number, col: number): Caret => ({ key: cellKey(row, col), anchor: end, head: end });
      if (action === "deleteRow") return fr === r ? gone(Math.min(r, this.model!.rows.length - 1), fc) : keep(fr > r ? fr - 1 : fr, fc);
      if (action === "deleteColumn") return fc === c ? gone(fr, Math.min(c, this.model!.header.length - 2)) : keep(fr, fc > c ? fc - 1 : fc);
      return undefined;
    };
    const ops: Record<MenuAction, (g: Grid) => Grid | null> = {
      mergeRight: (g) => mergeRight(g, r, c),
      mergeDown: (g) => mergeDown(g, r, c),
      unmerge: (g) => unmerge(g, r, c),
      deleteRow: (g) => deleteRow(g, r),
      deleteColumn: (g) => deleteColumn(g, c),
    };
    for (const [action, label] of menuEntries) {
      const item = document.createElement("button");
      item.type = "button";
      item.className = "cm-lp-table-menu__item";
      item.setAttribute("role", "menuitem");
      item.dataset.action = action;
      item.textContent = translate(label);
      item.disabled = !enabled[action];
      item.addEventListener("click", () => {
        if (!item.disabled) this.change(ops[action], caretAfter(action));
      });
      menu.appendChild(item);
    }
    cell.appendChild(menu);
    cell.classList.add("is-menu-open");
    cell.parentElement?.classList.add("has-open-menu");
    this.dom.classList.add("has-open-menu");
    this.menu = { key, el: menu };
    // A cell near the bottom of the visible note opens its menu upward, else the last entries
    // would sit under the pane's edge.
    const band = visibleBand(this.dom);
    const box = menu.getBoundingClientRect();
    if (box.bottom > band.bottom && cell.getBoundingClientRect().top - box.height >= band.top) menu.classList.add("is-above");
  }

  private closeMenus(): void {
    if (!this.menu) return;
    this.menu.el.remove();
    const cell = this.cells.get(this.menu.key);
    cell?.classList.remove("is-menu-open");
    cell?.parentElement?.classList.remove("has-open-menu");
    this.dom.classList.remove("has-open-menu");
    this.menu = null;
  }

  private listenOutside(): void {
    if (this.outside) window.removeEventListener("mousedown", this.outside, true);
    this.outside = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target && this.dom.contains(target) && target.closest(".cm-lp-table-menu, .cm-lp-table-cell-trigger")) return;
      this.closeMenus();
      if (target && (target.closest(toolbarAreas) || this.dom.contains(target))) return;
      this.deselect();
    };
    window.addEventListener("mousedown", this.outside, true);
  }

  // --- resizing ------------------------------------------------------------------------

  private startResize(event: MouseEvent, key: string, kind: "column" | "row"): void {
    if (event.button !== 0 || !this.table || !this.model) return;
    event.preventDefault();
    event.stopPropagation();
    this.cancelWrites();
    const cell = this.cells.get(key)!;
    const [r, c] = parseCellKey(key)!;
    const spans = spansOf(this.meta, r, c);
    const start = this.measure(cell, r + spans.rows - 1, c + spans.cols - 1, kind);
    const x0 = event.clientX;
    const y0 = event.clientY;
    const scroller = this.view.scrollDOM;
    const scroll = { top: scroller.scrollTop, left: scroller.scrollLeft, x: window.scrollX, y: window.scrollY };
    const root = document.documentElement;
    const saved = { cursor: root.style.cursor, userSelect: root.style.userSelect };
    root.style.cursor = kind === "column" ? "col-resize" : "row-resize";
    root.style.userSelect = "none";
    const base = this.meta;
    const move = (e: MouseEvent) => {
      this.meta = resizeTo(base, start, e.clientX - x0, e.clientY - y0);
      this.applySizes();
      scroller.scrollTop = scroll.top;
      scroller.scrollLeft = scroll.left;
      window.scrollTo(scroll.x, scroll.y);
    };
    const up = () => {
      window.removeEventListener("mousemove", move, true);
      window.removeEventListener("mouseup", up, true);
      root.style.cursor = saved.cursor;
      root.style.userSelect = saved.userSelect;
      this.write(false, true);
    };
    window.addEventListener("mousemove", move, true);
    window.addEventListener("mouseup", up, true);
  }

  private measure(cell: HTMLTableCellElement, row: number, col: number, kind: "column" | "row"): ResizeStart {
    const box = cell.getBoundingClientRect();
    const tableBox = this.table!.getBoundingClientRect();
    if (kind === "row") {
      const height = (cell.rowSpan > 1 ? this.rowElement(row)?.getBoundingClientRect().height : box.height) || 42;
      return { mode: "row", row, height };
    }
    const next = cell.nextElementSibling instanceof HTMLTableCellElement ? cell.nextElementSibling : null;
    const width = box.width || 120;
    if (Math.abs(tableBox.right - box.right) <= 2 || !next) {
      const style = getComputedStyle(this.dom);
      const inner = this.dom.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const columns = this.model!.header.length;
      const limits = tableWidthLimits(inner, columns);
      const total = tableBox.width || limits.max;
      return { mode: "table", width: total, maxWidth: limits.max, minWidth: limits.min, bases: baseWidths(total, this.headerWidths(), this.meta.cols) };
    }
    return { mode: "column", col, width, next: next.getBoundingClientRect().width };
  }

  private rowElement(row: number): HTMLTableRowElement | null {
    return this.table?.rows.item(row) ?? null;
  }

  // --- the end ---------------------------------------------------------------------------

  /** Focuses a cell's editor with a selection clamped to its text; a cell that is gone (its row
   *  or column deleted, merged away) hands the caret to the shown cell nearest its place. */
  focusCell(caret: Caret): boolean {
    const at = parseCellKey(caret.key);
    const key = this.cells.has(caret.key) ? caret.key : at && this.shownCellAt(at[0], at[1]);
    const editor = key ? this.editorOf(key) : undefined;
    if (!editor || this.destroyed) return false;
    const len = editor.state.doc.length;
    editor.dispatch({ selection: EditorSelection.single(Math.min(caret.anchor, len), Math.min(caret.head, len)) });
    editor.contentDOM.focus({ preventScroll: true });
    return true;
  }

  destroy(): void {
    if (this.destroyed) return;
    // A cell edit still waiting for its write goes out right after the update that is
    // removing this display, as long as the note still holds the table it was drawn from.
    const pending = this.timers.size ? this.text() : null;
    this.cancelWrites();
    this.destroyed = true;
    this.unpin();
    this.sizeWatch.disconnect();
    for (const editor of this.editors.values()) editor.destroy();
    this.editors.clear();
    if (this.outside) window.removeEventListener("mousedown", this.outside, true);
    this.outside = null;
    if (activeFormatTarget() === this.target) releaseActiveFormatTarget(this.target);
    if (pending === null || pending === this.raw) {
      this.registry?.delete(this);
      return;
    }
    queueMicrotask(() => {
      this.registry?.delete(this);
      const from = this.start;
      const to = from + this.raw.length;
      if (this.view.state.sliceDoc(from, to) !== this.raw) return;
      this.view.dispatch({
        changes: changeBetween(from, this.raw, pending),
        annotations: isolateHistory.of("full"),
        userEvent: "input.table",
      });
    });
  }
}

/** The change that turns `before` (at `from` in the note) into `after`: only the part between
 *  their common start and end, so the parser, the preview and the history see a cell's edit
 *  and not a whole new table. */
function changeBetween(from: number, before: string, after: string): { from: number; to: number; insert: string } {
  const max = Math.min(before.length, after.length);
  let head = 0;
  while (head < max && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < max - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return { from: from + head, to: from + before.length - tail, insert: after.slice(head, after.length - tail) };
}

function button(className: string, text: string, label: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = text;
  b.setAttribute("aria-label", translate(label));
  b.title = translate(label);
  b.setAttribute("data-no-window-drag", "");
  // Presses on the table's buttons never take the focus from the cell.
  b.addEventListener("mousedown", (e) => e.preventDefault());
  return b;
}

/** After a write: the cell editor of the table now drawn at `from` gets the caret back. */
function restoreCaret(view: EditorView, from: number, caret: Caret): boolean {
  for (const el of view.contentDOM.querySelectorAll(".cm-lp-table-wrap")) {
    const table = controllerOf(el);
    if (!table) continue;
    let at: number;
    try {
      at = view.posAtDOM(el);
    } catch {
      continue;
    }
    if (at === from) return table.focusCell(caret);
  }
  return false;
}
