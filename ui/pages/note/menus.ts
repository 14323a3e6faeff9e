// The entries of the note's menu and of the editor's context menu.
import type { ContextMenuItem } from "../../components/ContextMenu";
import { translate } from "../../i18n/translate";

export type NoteMode = "live" | "reading" | "source";
export type InsertKind = "link" | "image" | "callout" | "code" | "table" | "quote" | "hr" | "math";
type ClipboardKind = "cut" | "copy" | "paste";

interface ViewToggles {
  mode: NoteMode;
  outlineOpen: boolean;
  historyOpen: boolean;
  toggleOutline(): void;
  toggleReading(): void;
  toggleSource(): void;
  toggleHistory(): void;
}

interface ExportEntries {
  busy: boolean;
  canExportPdf: boolean;
  run(kind: "export-note" | "pdf"): void;
}

const separator = (id: string): ContextMenuItem => ({ id, separator: true });

function viewItems(t: ViewToggles): ContextMenuItem[] {
  return [
    separator("sep-outline"),
    { id: "outline", label: translate("标题大纲"), checked: t.outlineOpen, onSelect: t.toggleOutline },
    separator("sep-mode"),
    { id: "reading", label: translate("阅读模式"), checked: t.mode === "reading", onSelect: t.toggleReading },
    { id: "source", label: translate("源码模式"), checked: t.mode === "source", onSelect: t.toggleSource },
    separator("sep-history"),
    { id: "history", label: translate("历史版本"), checked: t.historyOpen, onSelect: t.toggleHistory },
  ];
}

export function noteMenuItems(t: ViewToggles, exports: ExportEntries): ContextMenuItem[] {
  return [
    {
      id: "export",
      label: translate("导出"),
      disabled: exports.busy,
      submenu: [
        {
          id: "export-note",
          label: translate("当前笔记（Markdown）…"),
          description: translate("保存正文和图片到文件夹，可继续编辑"),
          onSelect: () => exports.run("export-note"),
        },
        {
          id: "export-pdf",
          label: translate("当前笔记（PDF）…"),
          description: translate(exports.canExportPdf ? "保存排版后的文档，适合分享和打印" : "保存排版后的文档，仅 macOS 和 Windows 支持"),
          disabled: !exports.canExportPdf,
          onSelect: () => exports.run("pdf"),
        },
      ],
    },
    ...viewItems(t),
  ];
}

const INSERTS: [InsertKind, string][] = [
  ["link", "链接"],
  ["image", "图片…"],
  ["callout", "高亮块"],
  ["code", "代码块"],
  ["table", "表格"],
  ["quote", "引用"],
  ["hr", "分割线"],
  ["math", "行内公式"],
];

export function contextMenuItems(
  t: ViewToggles,
  selection: string,
  run: { insert(kind: InsertKind): void; clipboard(kind: ClipboardKind): void },
): ContextMenuItem[] {
  const blank = selection.trim() === "";
  return [
    {
      id: "insert",
      label: translate("插入"),
      submenu: INSERTS.map(([kind, label]) => ({ id: "insert-" + kind, label: translate(label), onSelect: () => run.insert(kind) })),
    },
    ...viewItems(t),
    { id: "cut", label: translate("剪切"), disabled: blank, onSelect: () => run.clipboard("cut") },
    { id: "copy", label: translate("复制"), disabled: blank, onSelect: () => run.clipboard("copy") },
    { id: "paste", label: translate("粘贴"), onSelect: () => run.clipboard("paste") },
  ];
}
