// The outline beside the note: its headings (collapsible), its count, and a resizer whose width
// is remembered.
import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { ChevronRight, X } from "lucide-react";
import { translate } from "../../i18n/translate";
import { clampOutlineWidth, hasChildren, visibleHeadings, OUTLINE_MAX, OUTLINE_MIN, type OutlineHeading } from "./outline";

export interface OutlineProps {
  headings: readonly OutlineHeading[];
  width: number;
  onWidth: (width: number) => void;
  onGoto: (offset: number) => void;
  onClose: () => void;
  onMenu: (x: number, y: number) => void;
}

export function Outline({ headings, width, onWidth, onGoto, onClose, onMenu }: OutlineProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [resizing, setResizing] = useState(false);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const visible = useMemo(() => visibleHeadings(headings, collapsed), [headings, collapsed]);
  const index = useMemo(() => new Map(headings.map((h, i) => [h.id, i])), [headings]);

  const toggle = (id: string) =>
    setCollapsed((old) => {
      const next = new Set(old);
      if (!next.delete(id)) next.add(id);
      return next;
    });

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
        <ul className="jq-note__outline-list">
          {visible.map((h) => {
            const parent = hasChildren(headings, index.get(h.id)!);
            const open = !collapsed.has(h.id);
            return (
              <li key={h.id} className={"jq-note__outline-item is-h" + h.level} style={{ paddingLeft: 8 + (h.level - 1) * 12 }}>
                {parent ? (
                  <button
                    type="button"
                    className={"jq-note__outline-caret" + (open ? " is-open" : "")}
                    title={translate(open ? "折叠" : "展开")}
                    aria-label={translate(open ? "折叠" : "展开")}
                    aria-expanded={open}
                    onClick={() => toggle(h.id)}
                  >
                    <ChevronRight size={12} />
                  </button>
                ) : (
                  <span className="jq-note__outline-caret-spacer" />
                )}
                <button type="button" className="jq-note__outline-link" title={h.text} onClick={() => onGoto(h.offset)}>
                  {h.text === "" ? translate("（空标题）") : h.text}
                </button>
              </li>
            );
          })}
        </ul>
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
}
