// A tree row's icon: the drawing's own markup in the page, which costs less memory than a drawing
// painted from a style sheet's image (every such image is a document of its own). Memoised, so a
// row reused for a notebook or note with the same icon keeps it without drawing it again.
import { memo } from "react";
import { LibraryIcon } from "../components/LibraryIcon";

export const TreeIcon = memo(function TreeIcon({ id, fallback }: { id: string | null | undefined; fallback: string }) {
  return <LibraryIcon id={id} fallback={fallback} size={15} className="jq-tree-icon" />;
});
