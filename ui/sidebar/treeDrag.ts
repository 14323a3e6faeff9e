// Dragging rows of the tree with pointer events (the browser's own drag and drop is off on every
// row). A press only records the row; the drag starts once the pointer has moved 5 px, so a
// shaky click stays a click. Idle → pending (pressed) → active (moved) → idle on release or cancel.
import type { NotebookNode } from "../records/backend";
import { dropAction, dropPosition, isValidDrop, type DropAction, type DropState, type TreeDragItem, type TreeDropTarget } from "./treeRules";

const DRAG_START_DISTANCE = 5;
const DRAGGING_BODY_CLASS = "jq-tree-dragging";

interface DragView {
  /** The dragged row's path and the drop shown; null when no drag is active. */
  show(state: { path: string; drop: DropState | null } | null): void;
  /** The tree as it stands now, unfiltered. */
  tree(): readonly NotebookNode[];
  /** The row at a node of the page (the one under the pointer) and its element; null for none. */
  targetAt(node: Element | null): { element: Element; target: TreeDropTarget } | null;
  drop(action: DropAction): void;
}

interface Hit {
  target: TreeDropTarget;
  drop: DropState;
}

interface Pending {
  item: TreeDragItem;
  x: number;
  y: number;
  active: boolean;
  drop: DropState | null;
}

type PointerLike = Pick<PointerEvent, "clientX" | "clientY" | "preventDefault">;

export class TreeDrag {
  private pending: Pending | null = null;
  private swallowClick = false;

  constructor(
    private readonly view: DragView,
    private readonly win: Window = window,
  ) {}

  /** A primary-button press on a row. */
  press(item: TreeDragItem, event: Pick<PointerEvent, "button" | "clientX" | "clientY">): void {
    if (event.button !== 0) return;
    this.stop();
    this.pending = { item, x: event.clientX, y: event.clientY, active: false, drop: null };
    this.win.addEventListener("pointermove", this.onMove);
    this.win.addEventListener("pointerup", this.onEnd);
    this.win.addEventListener("pointercancel", this.onEnd);
  }

  /** True for the click that a drag's release produces: the row under it must not act on it. */
  consumeClick(): boolean {
    return this.swallowClick;
  }

  dispose(): void {
    this.stop();
  }

  private hit(x: number, y: number, item: TreeDragItem): Hit | null {
    const found = this.view.targetAt(this.win.document.elementFromPoint(x, y));
    if (!found) return null;
    const { element, target } = found;
    const box = element.getBoundingClientRect();
    const position = dropPosition(y, box.top, box.height);
    if (!isValidDrop(item, target, position)) return null;
    return { target, drop: { path: target.path, position } };
  }

  private onMove = (e: PointerLike) => {
    const p = this.pending;
    if (!p) return;
    if (!p.active) {
      if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_START_DISTANCE) return;
      p.active = true;
      this.win.document.body.classList.add(DRAGGING_BODY_CLASS);
      this.view.show({ path: p.item.path, drop: null });
    }
    e.preventDefault();
    const drop = this.hit(e.clientX, e.clientY, p.item)?.drop ?? null;
    if (drop?.path !== p.drop?.path || drop?.position !== p.drop?.position) {
      p.drop = drop;
      this.view.show({ path: p.item.path, drop });
    }
  };

  private onEnd = (e: PointerLike) => {
    const p = this.pending;
    this.stop();
    if (!p || !p.active) return;
    e.preventDefault();
    // The click that follows this release, in the same turn, is the drag's own.
    this.swallowClick = true;
    setTimeout(() => (this.swallowClick = false), 0);
    const hit = this.hit(e.clientX, e.clientY, p.item);
    if (hit) this.view.drop(dropAction(p.item, hit.target, hit.drop.position, this.view.tree()));
  };

  private stop(): void {
    const wasActive = this.pending?.active ?? false;
    this.pending = null;
    this.win.removeEventListener("pointermove", this.onMove);
    this.win.removeEventListener("pointerup", this.onEnd);
    this.win.removeEventListener("pointercancel", this.onEnd);
    if (wasActive) {
      this.win.document.body.classList.remove(DRAGGING_BODY_CLASS);
      this.view.show(null);
    }
  }
}
