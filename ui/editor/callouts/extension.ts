// Quotes, callouts and alignment blocks as constructs of the note editor.
import type { Extension } from "@codemirror/state";
import { previewHooks } from "../preview/hooks";
import { decorateAlignedLine, decorateQuoteLine } from "./calloutPass";
import { calloutTheme } from "./theme";

export function calloutsAndAlignment(): Extension {
  return [previewHooks.of({ decorateQuoteLine, decorateAlignedLine }), calloutTheme];
}
