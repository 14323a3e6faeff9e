// A tree row's icon as one element painted from the built-in drawing, instead of its markup: a row
// reused for another notebook or note then changes one attribute, not a parsed and laid-out drawing.
import { memo } from "react";
import { BuiltinIconSet, findBuiltinIcon, isIconImageSource } from "../icons";
import { translate } from "../i18n/translate";
import { LibraryIcon } from "../components/LibraryIcon";

/** How a drawing is painted: itself, or, when it is in the surrounding colour only, as a mask over
 *  that colour. null for one that mixes the two, which only its markup draws right. */
function paintOf(svg: string): "image" | "mask" | null {
  const own = svg.includes("currentColor");
  const coloured = /#[0-9a-f]{3,8}\b|rgba?\(|hsla?\(/i.test(svg);
  return own ? (coloured ? null : "mask") : "image";
}

const painted = new Map(BuiltinIconSet.map((icon) => [icon.id, paintOf(icon.svg)]));

let rules: string | null = null;
/** One rule per built-in drawing, parsed once: a row changes its icon by its data-icon attribute. */
export function treeIconRules(): string {
  rules ??= BuiltinIconSet.map((icon) => {
    const url = `url("data:image/svg+xml,${encodeURIComponent(icon.svg)}")`;
    const paint = painted.get(icon.id);
    const body = paint === "mask" ? `background-color:currentColor;-webkit-mask-image:${url}` : paint === "image" ? `background-image:${url}` : "";
    return body && `.jq-tree-icon[data-icon="${icon.id}"]{${body}}`;
  }).join("\n");
  return rules;
}

export const TreeIcon = memo(function TreeIcon({ id, fallback }: { id: string | null | undefined; fallback: string }) {
  const icon = isIconImageSource(id) ? null : findBuiltinIcon(id, fallback);
  if (!icon || !painted.get(icon.id)) return <LibraryIcon id={id} fallback={fallback} size={15} />;
  return <span className="jq-lib-icon jq-tree-icon" data-icon={icon.id} title={translate(icon.label)} aria-hidden />;
});
