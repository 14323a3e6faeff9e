// Images as the host hands them to the note editor: pass 7 of the live preview draws every
// image link as an `ImageWidget`, the selection pass draws the selected ones, and image files
// dropped on the editor are stored and linked where they fall.
import type { Extension } from "@codemirror/state";
import { previewHooks } from "../preview/hooks";
import { editorHooks } from "../editorHooks";
import { decorateImageSelection, decorateImages } from "./decorate";
import { imageDropHandlers } from "./drop";

export interface ImageConstructOptions {
  /** Shows a failed drop ("插入图片失败：…"); the page's alert by default. */
  alert?: (text: string) => void;
}

export function imageConstruct(options: ImageConstructOptions = {}): Extension {
  return [
    previewHooks.of({ decorateImages, decorateSelection: decorateImageSelection }),
    editorHooks.of({ dropHandlers: (notePath) => imageDropHandlers(notePath, options.alert) }),
  ];
}
