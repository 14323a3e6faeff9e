// The table widget: a block replacement of a table (and its metadata line) by an
// editable grid. Widgets are compared by their text only, never by position, so text
// typed above a table keeps its grid; the grid itself lives in its controller.
import type { Extension } from "@codemirror/state";
import { ViewPlugin, WidgetType, type EditorView, type ViewUpdate } from "@codemirror/view";
import type { TableMeta } from "./meta";
import { TableController, controllerOf, type TableRegistry, type TableSource } from "./controller";
import { cellPreview } from "./cellEditor";
import { previewHooks } from "../preview/hooks";
import { editorHost } from "../host";
import { tableTheme } from "./theme";
import { isolateGrids } from "./gridIsolation";
import { tableEdges } from "./edges";

export class TableWidget extends WidgetType {
  private readonly metaText: string;
  constructor(
    /** The note's text from the table's start to its end (its comment line included). */
    readonly raw: string,
    /** The table's own text length at the start of `raw`. */
    readonly tableLength: number,
    /** Where the table stood when this widget was made; live uses ask the view. */
    readonly start: number,
    readonly end: number,
    readonly meta: TableMeta,
  ) {
    super();
    this.metaText = JSON.stringify(meta);
  }

  private get source(): TableSource {
    return { raw: this.raw, tableLength: this.tableLength, start: this.start, meta: this.meta };
  }

  eq(other: TableWidget): boolean {
    return other.raw === this.raw && other.tableLength === this.tableLength && other.metaText === this.metaText;
  }

  toDOM(view: EditorView): HTMLElement {
    const preview = cellPreview(view.state.facet(previewHooks), view.state.facet(editorHost));
    return new TableController(view, this.source, preview, view.plugin(tableTracker)).dom;
  }

  /** Takes over the display after the table's own write (its pending text is the new text). */
  updateDOM(dom: HTMLElement): boolean {
    return controllerOf(dom)?.adopt(this.source) ?? false;
  }

  destroy(dom: HTMLElement): void {
    controllerOf(dom)?.destroy();
  }

  ignoreEvent(): boolean {
    return true;
  }

  private height = -1;
  /** Asked on every update of the note that touches the height map: counted once. */
  get estimatedHeight(): number {
    if (this.height < 0) {
      let rows = 0;
      for (let at = this.raw.indexOf("\n"); at >= 0 && at < this.tableLength; at = this.raw.indexOf("\n", at + 1)) rows++;
      this.height = 20 + rows * 42;
    }
    return this.height;
  }
}

/** Keeps the last known start of every live table mapped through the view's changes. */
class TableTracker implements TableRegistry {
  private readonly tables = new Set<TableController>();
  private restore: (() => void) | null = null;
  private destroyed = false;
  constructor(private readonly view: EditorView) {
    // The view makes its DOM observer after its plugins.
    queueMicrotask(() => this.hook());
  }
  private hook() {
    if (!this.restore && !this.destroyed) this.restore = isolateGrids(this.view);
  }
  destroy() {
    this.destroyed = true;
    this.restore?.();
  }
  add(table: TableController) {
    this.tables.add(table);
  }
  delete(table: TableController) {
    this.tables.delete(table);
  }
  update(update: ViewUpdate) {
    this.hook();
    if (update.docChanged) for (const t of this.tables) t.start = update.changes.mapPos(t.start, 1);
    // A cursor put inside a table's text (an insertion's, an undo's) goes into its cell once the
    // grid is drawn: the grid shows no caret of the note, and keys typed there would go nowhere.
    if (this.editing() && update.transactions.some((tr) => tr.selection)) queueMicrotask(() => this.takeCaret());
  }
  /** The note's own text has the focus (whether or not the window has it). */
  private editing() {
    return this.view.root.activeElement === this.view.contentDOM;
  }
  private takeCaret() {
    const { main } = this.view.state.selection;
    if (this.destroyed || !main.empty || !this.editing()) return;
    for (const t of this.tables) if (t.takeCaretAt(main.head)) return;
  }
  flush() {
    for (const t of [...this.tables]) t.flush();
  }
}

const tableTracker = ViewPlugin.fromClass(TableTracker);

/** The tables' part of the note editor (with the live preview). */
export const tableSupport = (): Extension => [tableTracker, tableTheme, tableEdges()];

/** Writes every table's pending cell edit into the note now. */
export function flushTableWrites(view: EditorView): void {
  view.plugin(tableTracker)?.flush();
}
