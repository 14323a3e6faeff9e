// One row of the sidebar: the home, trash and settings rows and every row of the tree.
import type { HTMLAttributes, ReactNode } from "react";

interface SidebarRowProps extends Omit<HTMLAttributes<HTMLButtonElement>, "title"> {
  icon: ReactNode;
  title?: string;
  count?: number;
  selected?: boolean;
  compact?: boolean;
  /** Indentation in px, added to the row's own padding. */
  indent?: number;
  extraClass?: string;
  label?: string;
}

const noNativeDrag = (e: { preventDefault(): void }) => e.preventDefault();

export function SidebarRow({ icon, title, count, selected, compact, indent, extraClass, label, style, ...rest }: SidebarRowProps) {
  const iconOnly = title === undefined;
  const className =
    "jq-sidebar-row" +
    (selected ? " is-selected" : "") +
    (compact ? " is-compact" : "") +
    (iconOnly ? " is-icon-only" : "") +
    (extraClass ? " " + extraClass : "");
  // Set as the padding itself: an inherited custom property would restyle the row's whole subtree
  // each time a tree row is reused at another depth.
  const rowStyle = indent ? { ...style, paddingLeft: `calc(var(--jq-row-pad-x) + ${indent}px)` } : style;
  return (
    <button
      type="button"
      className={className}
      style={rowStyle}
      draggable={false}
      onDragStart={noNativeDrag}
      aria-label={iconOnly ? label : undefined}
      title={iconOnly ? label : title}
      aria-current={selected ? "page" : undefined}
      {...rest}
    >
      <span className="jq-sidebar-row__icon">{icon}</span>
      {!iconOnly && <span className="jq-sidebar-row__title">{title}</span>}
      {count !== undefined && count > 0 && <span className="jq-sidebar-row__badge">{count}</span>}
    </button>
  );
}
