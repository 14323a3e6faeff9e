// What every pass of the live preview produces: positioned decorations that the
// build collects and assembles into one set. Shared by the passes of every construct.
import { Decoration } from "@codemirror/view";

export interface Entry {
  from: number;
  to: number;
  deco: Decoration;
}

/** Hidden and atomic: the cursor steps over it as over one character. */
export const hideMark = Decoration.replace({});

/** Heading marks are hidden but not atomic, so the cursor can stand inside them. */
export const headingMarkHide = Decoration.replace({});

const lineCache = new Map<string, Decoration>();
/** One shared line decoration per class text, so equal lines compare equal. */
export function lineClass(cls: string): Decoration {
  let d = lineCache.get(cls);
  if (!d) lineCache.set(cls, (d = Decoration.line({ class: cls })));
  return d;
}

const markCache = new Map<string, Decoration>();
export function markClass(cls: string, style?: string): Decoration {
  const key = style ? cls + "\u0000" + style : cls;
  let d = markCache.get(key);
  if (!d) {
    d = Decoration.mark(style ? { class: cls, attributes: { style } } : { class: cls });
    if (markCache.size > 2000) markCache.clear();
    markCache.set(key, d);
  }
  return d;
}

export function carriesWidget(d: Decoration): boolean {
  return !!d.spec.widget;
}
