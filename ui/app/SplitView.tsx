// Two panes side by side or one above the other, each with its own tab bar.
import { useRef, type PointerEvent as ReactPointerEvent } from "react";
import { useAppState, useRenderCount, useStore } from "./context";
import { PageView } from "./PageView";
import { TabBar } from "./TabBar";
import { paneTab, type Pane } from "./tabs";

function SplitPane({ pane, share }: { pane: Pane; share: string }) {
  const store = useStore();
  const tab = useAppState((s) => paneTab(s, pane));
  const focused = useAppState((s) => s.split?.focusedPane === pane);
  return (
    <div className={"jq-split__pane" + (focused ? " is-focused" : "")} style={{ flexBasis: share }} onMouseDownCapture={() => store.focusSplitPane(pane)}>
      <TabBar pane={pane} />
      <div className="jq-split__body">{tab && <PageView page={tab.page} detached pane={pane} />}</div>
    </div>
  );
}

export function SplitView() {
  useRenderCount("SplitView");
  const store = useStore();
  const orientation = useAppState((s) => s.split?.orientation ?? "horizontal");
  const ratio = useAppState((s) => s.split?.ratio ?? 0.5);
  const ref = useRef<HTMLDivElement>(null);
  const drag = useRef<{ pointerId: number; start: number; ratio: number } | null>(null);
  const horizontal = orientation === "horizontal";

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { pointerId: e.pointerId, start: horizontal ? e.clientX : e.clientY, ratio };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    const box = ref.current?.getBoundingClientRect();
    if (!d || d.pointerId !== e.pointerId || !box) return;
    const size = horizontal ? box.width : box.height;
    if (size <= 0) return;
    store.setSplitRatio(d.ratio + ((horizontal ? e.clientX : e.clientY) - d.start) / size);
  };
  const onPointerEnd = () => {
    drag.current = null;
  };

  return (
    <div ref={ref} className={"jq-split " + (horizontal ? "is-horizontal" : "is-vertical")}>
      <SplitPane pane="primary" share={`${ratio * 100}%`} />
      <div
        className="jq-split__divider"
        role="separator"
        aria-orientation={horizontal ? "vertical" : "horizontal"}
        data-no-window-drag=""
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
      />
      <SplitPane pane="secondary" share={`${(1 - ratio) * 100}%`} />
    </div>
  );
}
