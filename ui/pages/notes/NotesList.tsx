// The notes of the home page (every note) or of one notebook (its own and its sub-notebooks'),
// in the sort shared by every window, with the notebook's import footer. Only the rows in view
// (and the focused one) are in the page, so a library of 10,000 notes draws and re-sorts quickly.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type FocusEvent } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { ChevronDown, ChevronRight, FileText, Plus, Star, Upload } from "lucide-react";
import type { NoteSummary } from "../../records/backend";
import { formatDateTime } from "../../i18n/dates";
import { translate } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";
import { LibraryIcon } from "../../components/LibraryIcon";
import { TransferLine } from "../../components/TransferLine";
import { useAppState, useRenderCount, useStore, type NotebookPageProps } from "../../app/context";
import { useTransferRunner } from "../../app/transfer";
import {
  NOTE_SORTS,
  NOTE_SORT_EVENT,
  NOTE_SORT_KEY,
  NOTE_SORT_LABELS,
  isNoteSort,
  noteCollator,
  notesOf,
  readNoteSort,
  sortNotes,
  storeNoteSort,
  type NoteSort,
} from "./noteSort";
import { isInputMethodKey } from "../../rules/keys";

/** The sort, following this window's other lists and the other windows. */
function useNoteSort(): [NoteSort, (sort: NoteSort) => void] {
  const [sort, setSort] = useState<NoteSort>(readNoteSort);
  useEffect(() => {
    const onEvent = (e: Event) => {
      const value = (e as CustomEvent<unknown>).detail;
      if (isNoteSort(value)) setSort(value);
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key === NOTE_SORT_KEY || e.key === null) setSort(readNoteSort());
    };
    window.addEventListener(NOTE_SORT_EVENT, onEvent);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(NOTE_SORT_EVENT, onEvent);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  const choose = (next: NoteSort) => {
    storeNoteSort(next);
    setSort(next);
    window.dispatchEvent(new CustomEvent(NOTE_SORT_EVENT, { detail: next }));
  };
  return [sort, choose];
}

interface RowPlace {
  index: number;
  count: number;
  start: number;
  measure: (row: HTMLLIElement | null) => void;
}

function NoteRow({ note, favourite, onOpen, place }: { note: NoteSummary; favourite: boolean; onOpen: (id: string) => void; place: RowPlace }) {
  return (
    <li
      ref={place.measure}
      data-index={place.index}
      aria-setsize={place.count}
      aria-posinset={place.index + 1}
      style={{ transform: `translateY(${place.start}px)` }}
    >
      <NoteRowButton note={note} favourite={favourite} onOpen={onOpen} />
    </li>
  );
}

// A row that only moves (its measured height placed the rows above it) keeps its contents.
const NoteRowButton = memo(function NoteRowButton({ note, favourite, onOpen }: { note: NoteSummary; favourite: boolean; onOpen: (id: string) => void }) {
  return (
    <button type="button" onClick={() => onOpen(note.id)}>
      <LibraryIcon id={note.icon} size={20} fallback="document" />
      <span className="jqv-note-main">
        <span>
          <span className="jqv-note-title">{note.title}</span>
          {favourite && <Star className="jqv-note-star" size={14} fill="currentColor" aria-label={translate("已收藏")} />}
        </span>
        <span className="jqv-note-path">{note.notebookPath}</span>
        <span className="jqv-notes-dates">
          <span>
            {translate("创建时间：")}
            <time dateTime={note.createdAt ?? undefined}>{formatDateTime(note.createdAt)}</time>
          </span>
          <span>
            {translate("更新时间：")}
            <time dateTime={note.modifiedAt ?? undefined}>{formatDateTime(note.modifiedAt)}</time>
          </span>
        </span>
      </span>
      <ChevronRight size={16} aria-hidden />
    </button>
  );
});

function ImportFooter({ notebookPath }: { notebookPath: string }) {
  const runner = useTransferRunner(null, notebookPath);
  const [open, setOpen] = useState(false);
  const footer = useRef<HTMLElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (!footer.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && !isInputMethodKey(e) && setOpen(false);
    document.addEventListener("mousedown", close);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", close);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  const start = (kind: "files" | "folder") => {
    setOpen(false);
    void runner.run(kind);
  };
  return (
    <footer className="jqv-notebook-footer" ref={footer}>
      <TransferLine className="jqv-notebook-import-status" busyText={translate("正在导入到「{0}」…", notebookPath)} {...runner} />
      <span />
      <button
        type="button"
        className="jq-toolbar-btn jqv-notebook-import"
        disabled={runner.busy}
        title={translate("导入 Markdown 到「{0}」", notebookPath)}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Upload size={14} aria-hidden />
        {runner.busy ? translate("导入中…") : translate("导入")}
        <ChevronDown size={14} aria-hidden />
      </button>
      {open && (
        <ul className="jqv-import-menu" role="menu">
          <li>
            <button type="button" role="menuitem" onClick={() => start("files")}>
              <span>{translate("Markdown 文件…")}</span>
              <small className="jq-muted">{translate("选择一个或多个文件，导入当前笔记本")}</small>
            </button>
          </li>
          <li>
            <button type="button" role="menuitem" onClick={() => start("folder")}>
              <span>{translate("文件夹中的 Markdown…")}</span>
              <small className="jq-muted">{translate("批量导入，并保留子文件夹层级")}</small>
            </button>
          </li>
        </ul>
      )}
    </footer>
  );
}

/** Rows drawn beyond the edges of the view, so scrolling and Tab find them in place. */
const OVERSCAN = 8;
const ROW_ESTIMATE = 72;

function NoteRows({ notes, favourites, onOpen }: { notes: readonly NoteSummary[]; favourites: ReadonlySet<string>; onOpen: (id: string) => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  // The focused row stays in the page while it scrolls out of view, so focus and Tab keep their place.
  const focused = useRef<number | null>(null);
  const rangeExtractor = useCallback((range: Range) => {
    const shown = defaultRangeExtractor(range);
    const f = focused.current;
    if (f === null || f >= range.count || shown.includes(f)) return shown;
    return [...shown, f].sort((a, b) => a - b);
  }, []);
  useRenderCount("NoteRows");
  const rows = useVirtualizer({
    count: notes.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    // The rows of a window's height are drawn in the first draw, not in a second one after the
    // list's size is read.
    initialRect: { width: 0, height: typeof window === "undefined" ? 800 : window.innerHeight },
    overscan: OVERSCAN,
    rangeExtractor,
    getItemKey: (index) => notes[index].id,
  });
  const onFocus = (e: FocusEvent<HTMLUListElement>) => {
    const index = Number(e.target.closest("li")?.dataset.index);
    focused.current = Number.isInteger(index) ? index : null;
  };
  const onBlur = (e: FocusEvent<HTMLUListElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) focused.current = null;
  };
  return (
    <div className="jqv-notes-scroll" ref={scroller}>
      <ul className="jqv-notes" style={{ height: rows.getTotalSize() }} onFocus={onFocus} onBlur={onBlur}>
        {rows.getVirtualItems().map((item) => {
          const n = notes[item.index];
          return (
            <NoteRow
              key={item.key}
              note={n}
              favourite={favourites.has("note:" + n.id)}
              onOpen={onOpen}
              place={{ index: item.index, count: notes.length, start: item.start, measure: rows.measureElement }}
            />
          );
        })}
      </ul>
    </div>
  );
}

export function NotesList({ notebookPath }: NotebookPageProps) {
  const language = useLanguage();
  const store = useStore();
  const tree = useAppState((s) => s.notebooks);
  const favoriteKeys = useAppState((s) => s.favoriteKeys);
  const [sort, setSort] = useNoteSort();
  const collator = useMemo(() => noteCollator(language), [language]);
  const listed = useMemo(() => notesOf(tree, notebookPath), [tree, notebookPath]);
  const notes = useMemo(() => sortNotes(listed, sort, favoriteKeys, collator), [listed, sort, favoriteKeys, collator]);
  const favourites = useMemo(() => new Set(favoriteKeys), [favoriteKeys]);
  const title = notebookPath === null ? translate("笔记") : notebookPath.slice(notebookPath.lastIndexOf("/") + 1);
  const open = useCallback((id: string) => void store.select({ note: id }), [store]);
  const create = () => void (notebookPath === null ? store.createQuickNote() : store.createNoteInNotebook(notebookPath)).catch(() => {});

  return (
    <section className="jq-page jqv-notebook-page" aria-label={title}>
      <header className="jq-panel-header jqv-notes-header">
        <div>
          <h1>{title}</h1>
          <p className="jq-muted">{translate("{0} 篇笔记", notes.length)}</p>
        </div>
        <div className="jqv-notes-actions">
          <label className="jqv-notes-sort">
            <span>{translate("排序")}</span>
            <select aria-label={translate("笔记排序")} value={sort} onChange={(e) => isNoteSort(e.target.value) && setSort(e.target.value)}>
              {NOTE_SORTS.map((s) => (
                <option key={s} value={s}>
                  {translate(NOTE_SORT_LABELS[s])}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="jq-toolbar-btn" onClick={create}>
            <Plus size={14} aria-hidden />
            {translate("新建笔记")}
          </button>
        </div>
      </header>
      {notes.length === 0 ? (
        <div className="jq-empty">
          <FileText size={36} aria-hidden />
          <p>{translate("暂无笔记")}</p>
        </div>
      ) : (
        <NoteRows notes={notes} favourites={favourites} onOpen={open} />
      )}
      {notebookPath !== null && <ImportFooter notebookPath={notebookPath} />}
    </section>
  );
}
