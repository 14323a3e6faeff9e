// The interface's line icons: 36 fixed names, each drawn with one Lucide icon.
import type { CSSProperties } from "react";
import {
  BookOpen,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronsLeft,
  ChevronsRight,
  CircleCheck,
  Columns2,
  Cpu,
  Ellipsis,
  FileText,
  Folder,
  House,
  Image,
  LayoutGrid,
  Lightbulb,
  List,
  Menu,
  MessagesSquare,
  Minus,
  PanelLeft,
  PanelRight,
  PanelsTopLeft,
  Pin,
  Plus,
  RotateCw,
  Search,
  Send,
  Server,
  Settings,
  Share2,
  Sparkles,
  SquarePen,
  Trash2,
  Undo2,
  X,
  type LucideIcon,
} from "lucide-react";

export const InterfaceIconTable = {
  "arrow-path": RotateCw,
  "arrow-uturn-left": Undo2,
  "bars-3": Menu,
  "book-open": BookOpen,
  "chat-bubble-left-right": MessagesSquare,
  "check-circle": CircleCheck,
  "chevron-double-left": ChevronsLeft,
  "chevron-double-right": ChevronsRight,
  "chevron-down": ChevronDown,
  "chevron-left": ChevronLeft,
  "chevron-right": ChevronRight,
  "cog-6-tooth": Settings,
  "cpu-chip": Cpu,
  "document-text": FileText,
  "ellipsis-horizontal": Ellipsis,
  folder: Folder,
  home: House,
  "view-columns": Columns2,
  "light-bulb": Lightbulb,
  "magnifying-glass": Search,
  minus: Minus,
  "paper-airplane": Send,
  "pencil-square": SquarePen,
  photo: Image,
  pin: Pin,
  plus: Plus,
  "queue-list": List,
  "rectangle-group": PanelsTopLeft,
  "server-stack": Server,
  share: Share2,
  "sidebar-left": PanelLeft,
  "sidebar-right": PanelRight,
  sparkles: Sparkles,
  "squares-2x2": LayoutGrid,
  trash: Trash2,
  "x-mark": X,
} satisfies Record<string, LucideIcon>;

type InterfaceIconName = keyof typeof InterfaceIconTable;

export const INTERFACE_ICON_STROKE = 1.8;

interface InterfaceIconProps {
  name: InterfaceIconName;
  size?: number;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

export function InterfaceIcon({ name, size = 16, className, style, title }: InterfaceIconProps) {
  const Icon = InterfaceIconTable[name];
  return (
    <span
      className={className ? `jq-icon ${className}` : "jq-icon"}
      style={{ width: size, height: size, ...style }}
      {...(title ? { role: "img", "aria-label": title, title } : { "aria-hidden": true })}
    >
      <Icon size={size} strokeWidth={INTERFACE_ICON_STROKE} aria-hidden />
    </span>
  );
}
