// What the format toolbar holds, as data: its items in bar order, the entries of its menus and
// the split between the bar and the "more" menu.
import type { FormatCommand, FormatMarks } from "../editor";

export const TEXT_COLOURS = ["#1d1d1f", "#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#007aff", "#5856d6", "#af52de"];
export const HIGHLIGHT_COLOURS = ["#fff2a8", "#ffe1a6", "#ffd3d3", "#dff4c7", "#dbe8ff", "#eadcff", "#ffd8f0", "#cdeee7"];
export const CUSTOM_HIGHLIGHT_START = "#fff2a8";
export const CUSTOM_COLOUR_START = "#000000";

export type MenuId = "insert" | "heading" | "highlight" | "color" | "align";
export type ButtonId = "bold" | "italic" | "underline" | "strike" | "todo" | "callout" | "ul" | "ol" | "history" | "hide";

export type ToolbarItem = { kind: "separator"; id: string } | { kind: "menu"; id: MenuId; title: string } | { kind: "button"; id: ButtonId; title: string };

const sep = (id: string): ToolbarItem => ({ kind: "separator", id });
const menu = (id: MenuId, title: string): ToolbarItem => ({ kind: "menu", id, title });
const button = (id: ButtonId, title: string): ToolbarItem => ({ kind: "button", id, title });

/** The items in bar order; history and hide only when the host gives their actions. */
export function toolbarItems(withHistory: boolean, withHide: boolean): ToolbarItem[] {
  return [
    menu("insert", "插入"),
    sep("sep-fmt"),
    menu("heading", "标题"),
    button("bold", "加粗"),
    button("italic", "斜体"),
    button("underline", "下划线"),
    button("strike", "删除线"),
    menu("highlight", "高亮"),
    menu("color", "字体颜色"),
    menu("align", "文字位置"),
    sep("sep-list"),
    button("todo", "待办"),
    button("callout", "高亮块"),
    button("ul", "无序列表"),
    button("ol", "有序列表"),
    ...(withHistory ? [sep("sep-hist"), button("history", "历史版本")] : []),
    ...(withHide ? [button("hide", "隐藏工具栏")] : []),
  ];
}

/** The format commands of the plain buttons; the others act through the host or the editor. */
export const BUTTON_COMMANDS: Partial<Record<ButtonId, FormatCommand>> = {
  bold: { type: "bold" },
  italic: { type: "italic" },
  underline: { type: "underline" },
  strike: { type: "strike" },
  todo: { type: "todo" },
  ul: { type: "ul" },
  ol: { type: "ol" },
};

export function buttonActive(id: ButtonId, marks: FormatMarks, historyOpen: boolean): boolean {
  if (id === "bold" || id === "italic" || id === "underline" || id === "strike") return !!marks[id];
  return id === "history" && historyOpen;
}

/** Insert entries: the menu's label, the label in the "more" menu, and the kind. */
export const INSERT_ENTRIES = [
  ["链接", "插入链接", "link"],
  ["图片…", "插入图片", "image"],
  ["高亮块", "插入高亮块", "callout"],
  ["代码块", "插入代码块", "code"],
  ["表格", "插入表格", "table"],
  ["引用", "插入引用", "quote"],
  ["分割线", "插入分割线", "hr"],
  ["行内公式", "插入行内公式", "math"],
] as const;

export const HEADING_ENTRIES = [
  ["一级标题", 1],
  ["二级标题", 2],
  ["三级标题", 3],
  ["正文", 0],
] as const;

export const ALIGN_ENTRIES = [
  ["左对齐", "left"],
  ["居中", "center"],
  ["右对齐", "right"],
] as const;

const ITEM_GAP = 2;
const MORE_RESERVE = 78;

/** How many leading items the bar shows, given each item's width and the tools area's width. */
export function visibleCount(widths: readonly number[], available: number): number {
  const n = widths.length;
  const all = widths.reduce((sum, w) => sum + w, 0) + ITEM_GAP * Math.max(0, n - 1);
  if (all <= available) return n;
  let used = 0;
  let count = 0;
  for (const w of widths) {
    const next = count === 0 ? w : used + ITEM_GAP + w;
    if (next + ITEM_GAP + MORE_RESERVE > available) break;
    used = next;
    count++;
  }
  return Math.max(1, Math.min(n - 1, count));
}

/** The narrowest the tools area gets: its first item and the "more" button, which the bar always
 *  shows whole. */
export function minimumToolsWidth(widths: readonly number[]): number {
  return widths.length > 1 ? widths[0] + ITEM_GAP + MORE_RESERVE : (widths[0] ?? 0);
}

/** The items that go into the "more" menu, without a separator first, doubled or last. */
export function overflowItems(rest: readonly ToolbarItem[]): ToolbarItem[] {
  const out: ToolbarItem[] = [];
  for (const item of rest) {
    if (item.kind === "separator" && (out.length === 0 || out[out.length - 1].kind === "separator")) continue;
    out.push(item);
  }
  while (out.length > 0 && out[out.length - 1].kind === "separator") out.pop();
  return out;
}
