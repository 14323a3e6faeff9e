// The strip over the sidebar's right edge that sets its width; the width is stored on every move.
import { useRef } from "react";
import { translate } from "../i18n/translate";
import { useStore } from "../app/context";

// The store clamps the width to this range.
const SIDEBAR_MIN_WIDTH = 200;
const SIDEBAR_MAX_WIDTH = 360;

export function SidebarResizer({ width, onResizing }: { width: number; onResizing: (on: boolean) => void }) {
  const store = useStore();
  const start = useRef<{ x: number; width: number } | null>(null);
  const end = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    start.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    onResizing(false);
  };
  return (
    <div
      className="jq-sidebar__resizer"
      role="separator"
      aria-orientation="vertical"
      aria-valuemin={SIDEBAR_MIN_WIDTH}
      aria-valuemax={SIDEBAR_MAX_WIDTH}
      aria-valuenow={width}
      aria-label={translate("调整侧栏宽度")}
      data-no-window-drag=""
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        start.current = { x: e.clientX, width };
        onResizing(true);
      }}
      onPointerMove={(e) => {
        if (start.current) store.setSidebarWidth(start.current.width + (e.clientX - start.current.x));
      }}
      onPointerUp={end}
      onPointerCancel={end}
    />
  );
}
