// Tables as the host hands them to the note editor: pass 5 of the live preview draws each
// table as a grid, and the grid's support (position tracker, look) joins the preview.
import type { Extension } from "@codemirror/state";
import { previewHooks } from "../preview/hooks";
import { editorHooks } from "../editorHooks";
import { decorateTable } from "./preview";
import { tableSupport } from "./widget";

export function tableConstruct(): Extension {
  return [previewHooks.of({ decorateTable }), editorHooks.of({ previewExtras: () => [tableSupport()] })];
}
