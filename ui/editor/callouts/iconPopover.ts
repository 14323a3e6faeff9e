// The page's one callout icon pop-over: a grid of the built-in icons below (or above) the
// head button that opened it. It closes on a press outside, Escape, a scroll of the page,
// a second click on its button, when another one opens and when its widget goes away.
import { BuiltinIconSet } from "../../icons";
import { translate } from "../../i18n";
import "./callouts.css";
import { isInputMethodKey } from "../../rules/keys";

interface IconPopoverRequest {
  /** The head button that opened it. */
  anchor: HTMLElement;
  /** The current icon, resolved. */
  icon: string;
  onPick(id: string): void;
}

interface OpenPopover {
  anchor: HTMLElement;
  close(): void;
}

// At most one exists in the page.
let current: OpenPopover | null = null;

export function closeCalloutIconPopover(anchor?: HTMLElement): void {
  if (current && (!anchor || current.anchor === anchor)) current.close();
}

export function calloutIconPopoverOpenFor(anchor: HTMLElement): boolean {
  return current?.anchor === anchor;
}

/** Where the pop-over goes: below the button when it fits there, else above it. */
function placePopover(
  button: { left: number; top: number; bottom: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.min(viewport.width - size.width - 8, Math.max(8, button.left));
  const below = viewport.height - button.bottom - 8 >= size.height;
  const top = below ? button.bottom + 6 : Math.max(8, button.top - size.height - 6);
  return { left, top };
}

export function openCalloutIconPopover(request: IconPopoverRequest): void {
  current?.close();
  const doc = request.anchor.ownerDocument;
  const win = doc.defaultView ?? window;
  const box = doc.createElement("div");
  box.className = "cm-lp-callout-icon-popover";
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-label", translate("选择高亮块图标"));
  box.setAttribute("data-no-window-drag", "");
  const title = doc.createElement("div");
  title.className = "cm-lp-callout-icon-popover__title";
  title.textContent = translate("选择图标");
  const grid = doc.createElement("div");
  grid.className = "cm-lp-callout-icon-popover__grid";
  for (const icon of BuiltinIconSet) {
    const label = translate(icon.label);
    const option = doc.createElement("button");
    option.type = "button";
    option.className = "cm-lp-callout-icon-option" + (icon.id === request.icon ? " is-selected" : "");
    option.title = label;
    option.setAttribute("aria-label", label);
    option.dataset.icon = icon.id;
    const art = doc.createElement("span");
    art.className = "cm-lp-callout-icon-option__icon";
    art.innerHTML = icon.svg; // our own constant drawings
    const text = doc.createElement("span");
    text.className = "cm-lp-callout-icon-option__label";
    text.textContent = label;
    option.append(art, text);
    option.addEventListener("mousedown", (e) => e.preventDefault());
    option.addEventListener("click", (e) => {
      e.preventDefault();
      close();
      request.onPick(icon.id);
    });
    grid.appendChild(option);
  }
  box.append(title, grid);
  box.style.visibility = "hidden";
  doc.body.appendChild(box);
  const r = request.anchor.getBoundingClientRect();
  const place = placePopover(r, { width: box.offsetWidth, height: box.offsetHeight }, { width: win.innerWidth, height: win.innerHeight });
  box.style.left = place.left + "px";
  box.style.top = place.top + "px";
  box.style.visibility = "";

  const outside = (e: Event) => {
    const t = e.target as Node | null;
    if (t && (box.contains(t) || request.anchor.contains(t))) return;
    close();
  };
  const key = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || isInputMethodKey(e)) return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
  // Scrolling the grid itself is no reason to close it.
  const scroll = (e: Event) => {
    if (e.target instanceof Node && box.contains(e.target)) return;
    close();
  };
  win.addEventListener("mousedown", outside, true);
  win.addEventListener("keydown", key, true);
  win.addEventListener("scroll", scroll, true);
  const entry: OpenPopover = { anchor: request.anchor, close };
  function close() {
    if (current !== entry) return;
    current = null;
    win.removeEventListener("mousedown", outside, true);
    win.removeEventListener("keydown", key, true);
    win.removeEventListener("scroll", scroll, true);
    box.remove();
    request.anchor.setAttribute("aria-expanded", "false");
  }
  current = entry;
  request.anchor.setAttribute("aria-expanded", "true");
}
