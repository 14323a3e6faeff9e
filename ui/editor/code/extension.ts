// Code blocks and inline math as constructs of the note editor.
import type { Extension } from "@codemirror/state";
import { previewHooks } from "../preview/hooks";
import { editorHooks } from "../editorHooks";
import { decorateFencedBlock, fencedBlockField, fencedBlocksOf } from "./codeBlocks";
import { mathPreview, mathSpansOf } from "./mathPreview";
import { codeTheme } from "./theme";
import { fenceEdges } from "./fenceEdges";

/** Pass 1 of the preview, and the math field, both only while the preview is on. */
export function codeBlocksAndMath(): Extension {
  return [
    previewHooks.of({ findFencedBlocks: fencedBlocksOf, decorateFencedBlock, mathSpans: mathSpansOf }),
    editorHooks.of({ previewExtras: () => [fencedBlockField, mathPreview, fenceEdges()] }),
    codeTheme,
  ];
}
