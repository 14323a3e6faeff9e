// The image pass of the live preview: every image link on a line becomes an `ImageWidget`,
// and the selection pass marks the images that the main selection covers whole.
import { Decoration } from "@codemirror/view";
import type { PreviewContext } from "../preview/hooks";
import { editorHost } from "../host";
import { findImageLinks, resolveImageSource } from "./link";
import { ImageWidget } from "./widget";

export function decorateImages(cx: PreviewContext, lineFrom: number, text: string): void {
  const links = findImageLinks(text);
  if (!links.length) return;
  const { localFileUrl } = cx.state.facet(editorHost);
  for (const link of links) {
    const src = resolveImageSource(link.rawDest, cx.notePath, cx.libraryRoot, localFileUrl);
    cx.add({
      from: lineFrom + link.from,
      to: lineFrom + link.to,
      deco: Decoration.replace({ widget: new ImageWidget(link.rawAlt, src, link.rawDest) }),
    });
  }
}

// Inclusive, so that it opens before the (non-inclusive) widget at the same place and wraps it.
const selectedImage = Decoration.mark({ class: "cm-lp-image-selected", inclusive: true });

export function decorateImageSelection(cx: PreviewContext): void {
  const { from, to } = cx.state.selection.main;
  if (from === to) return;
  const doc = cx.doc;
  let lineFrom = doc.lineAt(from).from;
  for (const iter = doc.iterRange(lineFrom, doc.lineAt(to).to); !iter.next().done;) {
    if (iter.lineBreak) {
      lineFrom++;
      continue;
    }
    const text = iter.value;
    for (const link of text.includes("![") ? findImageLinks(text) : []) {
      const a = lineFrom + link.from;
      const b = lineFrom + link.to;
      if (a >= from && b <= to) cx.add({ from: a, to: b, deco: selectedImage });
    }
    lineFrom += text.length;
  }
}
