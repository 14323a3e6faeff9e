// The outline beside the note: its headings (collapsible), its count, and a resizer whose width
// is remembered. A long note has thousands of headings: only the rows in view are drawn, each
// of one fixed height, inside a list as tall as all of them.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { ChevronRight, X } from "lucide-react";
import { translate } from "../../i18n/translate";
import { clampOutlineWidth, hasChildren, visibleHeadings, OUTLINE_MAX, OUTLINE_MIN, type OutlineHeading } from "./outline";

interface OutlineProps {
  headings: readonly OutlineHeading[];
  width: number;
  onWidth: (width: number) => void;
  onGoto: (offset: number) => void;
  onClose: () => void;
  onMenu: (x: number, y: number) => void;
}

/** The height of a row, as note.css sets it. */
const ROW_PX = 26;
/** Rows drawn beyond each edge of the view, so a scroll shows no gap before the next draw. */
const OVERSCAN = 12;
/** The list's bottom padding (note.css). */
const LIST_END_PX = 12;

/** The rows in view of a list scrolled to `top` and `height` tall: [first, end). */
function rowsInView(count: number, top: number, height: number): [number, number] {
  const first = Math.max(0, Math.floor(top / ROW_PX) - OVERSCAN);
  return [Math.min(first, count), Math.min(count, Math.ceil((top + height) / ROW_PX) + OVERSCAN)];
}

interface RowProps {
  index: number;
  level: number;
  text: string;
  parent: boolean;
  open: boolean;
  onToggle: (index: number) => void;
  onGoto: (index: number) => void;
}

/** One heading. Rows are kept by their place in the list and get no offsets, so that an edit,
 *  which moves the offsets of every heading after it, draws only the rows whose text changed. */
const OutlineRow = memo(function OutlineRow({ index, level, text, parent, open, onToggle, onGoto }: RowProps) {
  return (
    <li className={"jq-note__outline-item is-h" + level} style={{ paddingLeft: 8 + (level - 1) * 12 }}>
      {parent ? (
        <button
          type="button"
          className={"jq-note__outline-caret" + (open ? " is-open" : "")}
          title={translate(open ? "折叠" : "展开")}
          aria-label={translate(open ? "折叠" : "展开")}
          aria-expanded={open}
          onClick={() => onToggle(index)}
        >
          <ChevronRight size={12} />
        </button>
      ) : (
        <span className="jq-note__outline-caret-spacer" />
      )}
      <button type="button" className="jq-note__outline-link" title={text} onClick={() => onGoto(index)}>
        {text === "" ? translate("（空标题）") : text}
      </button>
    </li>
  );
});

export const Outline = memo(function Outline({ headings, width, onWidth, onGoto, onClose, onMenu }: OutlineProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [resizing, setResizing] = useState(false);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const visible = useMemo(() => visibleHeadings(headings, collapsed), [headings, collapsed]);
  const index = useMemo(() => new Map(headings.map((h, i) => [h.id, i])), [headings]);
  const latest = useRef({ headings, onGoto });
  latest.current = { headings, onGoto };

  const toggle = useCallback((at: number) => {
    const id = latest.current.headings[at]?.id;
    if (id === undefined) return;
    setCollapsed((old) => {
      const next = new Set(old);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);
  const gotoAt = useCallback((at: number) => {
    const h = latest.current.headings[at];
    if (h) latest.current.onGoto(h.offset);
  }, []);

  const list = useRef<HTMLDivElement | null>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  const measure = useCallback(() => {
    const el = list.current;
    if (!el) return;
    const next = { top: el.scrollTop, height: el.clientHeight };
    setView((old) => {
      const [a, b] = rowsInView(Number.MAX_SAFE_INTEGER, old.top, old.height);
      const [c, d] = rowsInView(Number.MAX_SAFE_INTEGER, next.top, next.height);
      return a === c && b === d ? old : next;
    });
  }, []);
  const hasList = headings.length > 0;
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [hasList, measure]);
  const [first, end] = rowsInView(visible.length, view.top, view.height);

  const startDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, width };
    setResizing(true);
  };
  const moveDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d) onWidth(clampOutlineWidth(d.width + e.clientX - d.x));
  };
  const endDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    drag.current = null;
    setResizing(false);
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };

  return (
    <aside
      className={"jq-note__outline" + (resizing ? " is-resizing" : "")}
      style={{ width }}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e.clientX, e.clientY);
      }}
    >
      <div className="jq-note__outline-head">
        <span>{translate("标题")}</span>
        <span className="jq-note__outline-actions">
          <span className="jq-note__outline-count">{headings.length}</span>
          <button type="button" className="jq-note__outline-close" title={translate("关闭标题大纲")} aria-label={translate("关闭标题大纲")} onClick={onClose}>
            <X size={14} />
          </button>
        </span>
      </div>
      {headings.length === 0 ? (
        <p className="jq-note__outline-empty">{translate("正文中还没有 Markdown 标题（# / ## …）")}</p>
      ) : (
        <div ref={list} className="jq-note__outline-scroll" onScroll={measure}>
          <ul className="jq-note__outline-list" style={{ paddingTop: first * ROW_PX, paddingBottom: LIST_END_PX + (visible.length - end) * ROW_PX }}>
            {visible.slice(first, end).map((h) => {
              const at = index.get(h.id)!;
              return (
                <OutlineRow
                  key={at}
                  index={at}
                  level={h.level}
                  text={h.text}
                  parent={hasChildren(headings, at)}
                  open={!collapsed.has(h.id)}
                  onToggle={toggle}
                  onGoto={gotoAt}
                />
              );
            })}
          </ul>
        </div>
      )}
      <div
        className="jq-note__outline-resizer"
        role="separator"
        aria-orientation="vertical"
        aria-label={translate("调整标题大纲宽度")}
        aria-valuenow={width}
        aria-valuemin={OUTLINE_MIN}
        aria-valuemax={OUTLINE_MAX}
        data-no-window-drag=""
        onPointerDown={startDrag}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
    </aside>
  );
});
