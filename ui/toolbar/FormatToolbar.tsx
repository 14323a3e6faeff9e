// The format toolbar above a note's editor. It keeps the editor's selection: no press on its
// controls takes the focus (except the colour inputs, whose picker needs it), and every action
// asks for the editor at the moment of the click. Items that do not fit move into the "more"
// menu, which a hidden row of every item measures.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { List, ListOrdered } from "lucide-react";
import type { FormatCommand, FormatMarks, NoteEditorHandle } from "../editor";
import type { FormatToolbarProps } from "../app/slots";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { translate } from "../i18n/translate";
import { useLanguage } from "../i18n/useLanguage";
import {
  ALIGN_ENTRIES,
  BUTTON_COMMANDS,
  CUSTOM_COLOUR_START,
  CUSTOM_HIGHLIGHT_START,
  HEADING_ENTRIES,
  HIGHLIGHT_COLOURS,
  INSERT_ENTRIES,
  TEXT_COLOURS,
  buttonActive,
  minimumToolsWidth,
  overflowItems,
  toolbarItems,
  visibleCount,
  type ButtonId,
  type MenuId,
  type ToolbarItem,
} from "./items";
import "./toolbar.css";

type Open = MenuId | "overflow" | null;

// The buttons that show a state.
const TOGGLES = new Set<string>(["bold", "italic", "underline", "strike", "history"]);

const keepFocus = (e: ReactMouseEvent) => {
  if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
};

const sameMarks = (a: FormatMarks, b: FormatMarks) => {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof FormatMarks>;
  for (const k of keys) if (a[k] !== b[k]) return false;
  return true;
};

/** How long the bar's state may wait for an idle moment while the page is busy. */
const MARKS_WAIT_MS = 100;
const idle = typeof requestIdleCallback === "function";

/** The format state of the editor's selection, followed through the editor's events. It is read
 *  anew when another editor stands behind the getter (the host hands a new getter every draw).
 *  A key's frame draws only the text: the bar takes the state after that frame, so it shows in
 *  the next one, and keys between two frames cost one update. */
function useFormatMarks(editor: () => NoteEditorHandle | null): FormatMarks {
  const [marks, setMarks] = useState<FormatMarks>({});
  const read = useRef(editor);
  read.current = editor;
  const current = editor();
  useEffect(() => {
    const take = (next: FormatMarks) => setMarks((old) => (sameMarks(old, next) ? old : next));
    const readNow = () => read.current()?.getFormatMarks() ?? {};
    take(readNow());
    // The marks announced last, and whether a selection the editor does not announce moved.
    let announced: FormatMarks | null = null;
    let reread = false;
    let waiting = 0;
    const apply = () => {
      waiting = 0;
      const next = reread ? readNow() : announced;
      announced = null;
      reread = false;
      if (next) take(next);
    };
    // After the frame: an idle callback runs once the frame is drawn, before the next one is due.
    const afterFrame = () => {
      if (waiting) return;
      waiting = idle ? requestIdleCallback(apply, { timeout: MARKS_WAIT_MS }) : window.setTimeout(apply, 0);
    };
    const changed = (e: Event) => {
      announced = (e as CustomEvent<FormatMarks | undefined>).detail ?? {};
      afterFrame();
    };
    // The main editor announces every selection of its own; others (a table cell's editor) are read.
    const selected = () => {
      const view = read.current()?.getView();
      const node = document.getSelection()?.focusNode ?? null;
      const el = node instanceof Element ? node : (node?.parentElement ?? null);
      if (view && el?.closest(".cm-editor") === view.dom) return;
      reread = true;
      afterFrame();
    };
    window.addEventListener("jq-editor-format-changed", changed);
    document.addEventListener("selectionchange", selected);
    return () => {
      if (idle) cancelIdleCallback(waiting);
      else window.clearTimeout(waiting);
      window.removeEventListener("jq-editor-format-changed", changed);
      document.removeEventListener("selectionchange", selected);
    };
  }, [current]);
  return marks;
}

function Face({ item }: { item: ToolbarItem }): ReactNode {
  switch (item.id) {
    case "insert":
      return (
        <>
          <InterfaceIcon name="plus" size={13} />
          <span className="jq-md-tb__label">{translate("插入")}</span>
          <InterfaceIcon name="chevron-down" size={10} />
        </>
      );
    case "heading":
      return (
        <>
          <span className="jq-md-tb__label">{translate("标题")}</span>
          <InterfaceIcon name="chevron-down" size={10} />
        </>
      );
    case "bold":
      return <span className="jq-md-tb__glyph">B</span>;
    case "italic":
      return <span className="jq-md-tb__glyph is-italic">I</span>;
    case "underline":
      return <span className="jq-md-tb__glyph is-underline">U</span>;
    case "strike":
      return <span className="jq-md-tb__glyph is-strike">S</span>;
    case "highlight":
      return <span className="jq-md-tb__glyph is-highlight">A</span>;
    case "color":
      return <span className="jq-md-tb__glyph is-color">A</span>;
    case "align":
      return <InterfaceIcon name="bars-3" size={13} />;
    case "todo":
      return <InterfaceIcon name="check-circle" size={13} />;
    case "callout":
      return <InterfaceIcon name="light-bulb" size={13} />;
    case "ul":
      return <List size={15} strokeWidth={2} aria-hidden />;
    case "ol":
      return <ListOrdered size={15} strokeWidth={2} aria-hidden />;
    case "history":
      return (
        <>
          <InterfaceIcon name="arrow-path" size={13} />
          <span className="jq-md-tb__label">{translate("历史")}</span>
        </>
      );
    case "hide":
      return (
        <>
          <InterfaceIcon name="chevron-left" size={12} />
          <span className="jq-md-tb__label">{translate("隐藏")}</span>
        </>
      );
  }
  return null;
}

/** A control of the bar, as the bar shows it and as the measuring row lays it out. */
function Control({ item, active, onClick }: { item: ToolbarItem; active?: boolean; onClick?: () => void }) {
  if (item.kind === "separator") return <span className="jq-md-tb__sep" aria-hidden />;
  const title = translate(item.title);
  return (
    <button
      type="button"
      className={"jq-md-tb__btn" + (active ? " is-active" : "")}
      title={title}
      aria-label={title}
      aria-haspopup={item.kind === "menu" ? "menu" : undefined}
      aria-expanded={item.kind === "menu" ? !!active : undefined}
      aria-pressed={item.kind === "button" && TOGGLES.has(item.id) ? !!active : undefined}
      tabIndex={onClick ? undefined : -1}
      onClick={onClick}
    >
      <Face item={item} />
    </button>
  );
}

/** A colour input over a swatch: it sends its value once, on the native "change" (when the user has chosen). */
function CustomColour({ title, start, onPick, onPicking }: { title: string; start: string; onPick: (c: string) => void; onPicking: (on: boolean) => void }) {
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef({ onPick, onPicking });
  latest.current = { onPick, onPicking };
  useEffect(() => {
    const el = input.current!;
    const change = () => {
      latest.current.onPicking(false);
      latest.current.onPick(el.value);
    };
    el.addEventListener("change", change);
    return () => {
      el.removeEventListener("change", change);
      latest.current.onPicking(false);
    };
  }, []);
  return (
    <label className="jq-md-tb__swatch is-custom" title={translate(title)}>
      <input
        ref={input}
        type="color"
        className="jq-md-tb__colour-input"
        defaultValue={start}
        aria-label={translate(title)}
        onClick={() => onPicking(true)}
        onBlur={() => onPicking(false)}
      />
    </label>
  );
}

function Swatch({ colour, title, onPick, highlight }: { colour: string | null; title: string; onPick: () => void; highlight?: boolean }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={"jq-md-tb__swatch" + (colour === null ? " is-default" : "")}
      style={colour === null ? undefined : { background: colour }}
      title={title}
      aria-label={title}
      data-colour={colour ?? (highlight ? "default" : undefined)}
      onClick={onPick}
    >
      {colour === null ? "A" : null}
    </button>
  );
}

// The image dialog inserts into the editor's own note, so `notePath` needs no use here.
export function FormatToolbar({ editor, historyOpen, onToggleHistory, trailing, onHide }: FormatToolbarProps) {
  const language = useLanguage();
  const marks = useFormatMarks(editor);
  const [open, setOpen] = useState<Open>(null);
  const [shown, setShown] = useState(99);
  const [overflowAt, setOverflowAt] = useState<{ top: number; right: number } | null>(null);

  const tools = useRef<HTMLDivElement>(null);
  const measureRow = useRef<HTMLDivElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  const overflowMenu = useRef<HTMLDivElement>(null);
  const menuBoxes = useRef(new Map<MenuId, HTMLElement>());
  // While a colour picker is open, a press elsewhere must not unmount its input before "change".
  const picking = useRef(false);

  const withHistory = !!onToggleHistory;
  const withHide = !!onHide;
  const items = toolbarItems(withHistory, withHide);

  // ---- actions ------------------------------------------------------------------------
  const closeAll = useCallback(() => setOpen(null), []);
  const act = (run: (ed: NoteEditorHandle) => void) => {
    const ed = editor();
    if (ed) run(ed);
  };
  const format = (command: FormatCommand) => act((ed) => ed.applyFormat(command));
  const runButton = (id: ButtonId) => {
    const command = BUTTON_COMMANDS[id];
    if (command) format(command);
    else if (id === "callout") act((ed) => ed.insertCallout());
    else if (id === "history") onToggleHistory?.();
    else if (id === "hide") onHide?.();
  };
  const insert = (kind: string) => {
    closeAll();
    if (kind === "image") act((ed) => ed.openImageDialog());
    else if (kind === "callout") act((ed) => ed.insertCallout());
    else format({ type: "insert", kind });
  };
  const heading = (level: number) => {
    closeAll();
    format({ type: "heading", level });
  };
  const highlight = (colour: string | null) => {
    closeAll();
    format(colour === null ? { type: "highlight" } : { type: "highlight", color: colour });
  };
  const colour = (c: string) => {
    closeAll();
    format({ type: "color", color: c });
  };
  const align = (a: "left" | "center" | "right") => {
    closeAll();
    format({ type: "align", align: a });
  };
  const toggle = (which: Exclude<Open, null>) => setOpen((o) => (o === which ? null : which));
  const setPicking = (on: boolean) => {
    picking.current = on;
  };

  // ---- layout ---------------------------------------------------------------------------
  const frame = useRef(0);
  const measure = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(function run() {
      const area = tools.current;
      const row = measureRow.current;
      if (!area || !row) return;
      const available = area.clientWidth;
      if (available === 0) return;
      const widths = [...row.children].map((cell) => Math.ceil(cell.getBoundingClientRect().width));
      if (widths.some((w) => w === 0)) {
        frame.current = requestAnimationFrame(run);
        return;
      }
      // A pane narrower than these and the trailing buttons puts those on a row of their own.
      area.style.minWidth = `${minimumToolsWidth(widths)}px`;
      setShown(visibleCount(widths, available));
    });
  }, []);
  useLayoutEffect(() => {
    measure();
  }, [measure, items.length, historyOpen, withHistory, withHide, language]);
  useEffect(() => {
    const observer = new ResizeObserver(measure);
    if (tools.current) observer.observe(tools.current);
    if (measureRow.current) observer.observe(measureRow.current);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
      cancelAnimationFrame(frame.current);
    };
  }, [measure]);

  const count = Math.min(shown, items.length);
  const inBar = items.slice(0, count);
  const overflow = overflowItems(items.slice(count));
  const hasMore = overflow.some((i) => i.kind !== "separator");

  // ---- the open menu --------------------------------------------------------------------
  // A layout effect, so the listener is there when the menu is committed.
  useLayoutEffect(() => {
    if (open === null) return;
    const press = (e: MouseEvent) => {
      const target = e.target instanceof Node ? e.target : null;
      if (picking.current) return;
      if (open === "overflow") {
        if (target && (moreButton.current?.contains(target) || overflowMenu.current?.contains(target))) return;
      } else if (target && menuBoxes.current.get(open)?.contains(target)) return;
      setOpen(null);
    };
    // At once: menus open on click, so the press that opened this one is already over, and a
    // listener put off to a timer would miss a press that the browser's input queue runs first.
    document.addEventListener("mousedown", press, true);
    return () => document.removeEventListener("mousedown", press, true);
  }, [open]);
  // A menu that moved into the "more" menu (or out of it) closes.
  useEffect(() => {
    if (open !== null && open !== "overflow" && !inBar.some((i) => i.id === open)) setOpen(null);
    if (open === "overflow" && !hasMore) setOpen(null);
  }, [open, inBar, hasMore]);

  // The "more" menu hangs under its button as the bar is drawn now. A resize moves the button
  // only once the bar is measured again, a frame later, so the menu is placed again after every
  // drawing of the bar, as well as on a resize of the bar or the window and on scrolling.
  const placeOverflow = useCallback(() => {
    const r = moreButton.current?.getBoundingClientRect();
    if (!r) return;
    const at = { top: r.bottom + 4, right: Math.max(8, window.innerWidth - r.right) };
    setOverflowAt((old) => (old && old.top === at.top && old.right === at.right ? old : at));
  }, []);
  useLayoutEffect(() => {
    if (open === "overflow") placeOverflow();
  });
  useEffect(() => {
    if (open !== "overflow") return;
    const observer = new ResizeObserver(placeOverflow);
    if (tools.current) observer.observe(tools.current);
    window.addEventListener("resize", placeOverflow);
    window.addEventListener("scroll", placeOverflow, true);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", placeOverflow);
      window.removeEventListener("scroll", placeOverflow, true);
    };
  }, [open, placeOverflow]);

  // ---- drawing ----------------------------------------------------------------------------
  const entry = (key: string, label: string, onClick: () => void, active?: boolean, radio?: boolean) => (
    <button
      key={key}
      type="button"
      role={radio ? "menuitemradio" : "menuitem"}
      aria-checked={radio ? !!active : undefined}
      className={"jq-md-tb__entry" + (active ? " is-active" : "")}
      onClick={onClick}
    >
      {translate(label)}
    </button>
  );
  const insertEntries = (overflowLabels: boolean) =>
    INSERT_ENTRIES.map(([label, long, kind]) => entry(kind, overflowLabels ? long : label, () => insert(kind)));
  const headingEntries = () => HEADING_ENTRIES.map(([label, level]) => entry(String(level), label, () => heading(level), marks.heading === level, true));
  const alignEntries = () => ALIGN_ENTRIES.map(([label, a]) => entry(a, label, () => align(a), marks.align === a));
  const highlightSwatches = () => [
    <Swatch key="default" colour={null} highlight title={translate("默认高亮")} onPick={() => highlight(null)} />,
    ...HIGHLIGHT_COLOURS.map((c) => <Swatch key={c} colour={c} title={c} onPick={() => highlight(c)} />),
  ];
  const colourSwatches = () => TEXT_COLOURS.map((c) => <Swatch key={c} colour={c} title={c} onPick={() => colour(c)} />);

  const panel = (id: MenuId): ReactNode => {
    switch (id) {
      case "insert":
        return insertEntries(false);
      case "heading":
        return headingEntries();
      case "align":
        return alignEntries();
      case "highlight":
        return (
          <div className="jq-md-tb__swatches">
            {highlightSwatches()}
            <CustomColour title="自定义高亮颜色" start={CUSTOM_HIGHLIGHT_START} onPick={highlight} onPicking={setPicking} />
          </div>
        );
      case "color":
        return (
          <div className="jq-md-tb__swatches">
            {colourSwatches()}
            <CustomColour title="自定义字体颜色" start={CUSTOM_COLOUR_START} onPick={colour} onPicking={setPicking} />
          </div>
        );
    }
  };

  const barItem = (item: ToolbarItem) => {
    if (item.kind === "separator") return <Control key={item.id} item={item} />;
    if (item.kind === "button")
      return <Control key={item.id} item={item} active={buttonActive(item.id, marks, historyOpen)} onClick={() => runButton(item.id)} />;
    const id = item.id;
    return (
      <div
        key={id}
        className="jq-md-tb__menu"
        ref={(el) => {
          if (el) menuBoxes.current.set(id, el);
          else menuBoxes.current.delete(id);
        }}
      >
        <Control item={item} active={open === id} onClick={() => toggle(id)} />
        {open === id && (
          <div className={"jq-md-tb__pop" + (id === "highlight" || id === "color" ? " is-swatches" : "")} role="menu" aria-label={translate(item.title)}>
            {panel(id)}
          </div>
        )}
      </div>
    );
  };

  const overflowEntry = (item: ToolbarItem): ReactNode => {
    if (item.kind === "separator") return <div key={item.id} className="jq-md-tb__divider" role="separator" />;
    if (item.kind === "button")
      return entry(
        item.id,
        item.title,
        () => {
          setOpen(null);
          runButton(item.id);
        },
        buttonActive(item.id, marks, historyOpen),
      );
    const block = (children: ReactNode, swatches = false) => (
      <div key={item.id} className="jq-md-tb__block" role="group" aria-label={translate(item.title)}>
        <div className="jq-md-tb__block-title">{translate(item.title)}</div>
        {swatches ? <div className="jq-md-tb__swatches is-inline">{children}</div> : children}
      </div>
    );
    switch (item.id) {
      case "insert":
        return block(insertEntries(true));
      case "heading":
        return block(headingEntries());
      case "align":
        return block(alignEntries());
      case "highlight":
        return block(highlightSwatches(), true);
      case "color":
        return block(colourSwatches(), true);
    }
  };

  return (
    <div className="jq-md-tb">
      <div className="jq-md-tb__tools" ref={tools} onMouseDown={keepFocus}>
        {inBar.map(barItem)}
        {hasMore && (
          <button
            ref={moreButton}
            type="button"
            className={"jq-md-tb__btn jq-md-tb__more" + (open === "overflow" ? " is-active" : "")}
            title={translate("更多")}
            aria-label={translate("更多")}
            aria-haspopup="menu"
            aria-expanded={open === "overflow"}
            onClick={() => toggle("overflow")}
          >
            <InterfaceIcon name="ellipsis-horizontal" size={14} />
            <span className="jq-md-tb__label">{translate("更多")}</span>
          </button>
        )}
      </div>
      <div className="jq-md-tb__trail">{trailing}</div>
      <div className="jq-md-tb__measure" ref={measureRow} aria-hidden>
        {items.map((item) => (
          <span key={item.id} className="jq-md-tb__cell">
            <Control item={item} />
          </span>
        ))}
      </div>
      {open === "overflow" &&
        overflowAt &&
        createPortal(
          <div
            ref={overflowMenu}
            className="jq-md-tb__pop jq-md-tb__pop--portal"
            role="menu"
            aria-label={translate("更多")}
            style={{ top: overflowAt.top, right: overflowAt.right }}
            onMouseDown={keepFocus}
          >
            {overflow.map(overflowEntry)}
          </div>,
          document.body,
        )}
    </div>
  );
}
